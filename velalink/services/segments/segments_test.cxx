#include <winsock2.h>  // before windows.h, as the transport's headers want
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "standins/graphics3d/control.h"
#include "velalink/services/segments/segments.hxx"
#include "velalink/services/test_support/service_fixture.hxx"

namespace {

using namespace service_test;
using velalink::segments::truncate_to_int32;

constexpr uint32_t kSegmentCount = 0xF00000A4, kSegmentByGuid = 0xF00000A5, kSegmentByIndex = 0xF00000A6,
                   kRangeData = 0xF00000A7, kDiagrams = 0xF00000A9, kLandingCount = 0xF00000AA,
                   kLandingInfoCount = 0xF00000AB, kLandingInfo = 0xF00000AC;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

GUID guid(uint32_t n) { return GUID{n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }
const GUID kSegment = guid(1), kEmptySegment = guid(2), kGoal = guid(3), kSecond = guid(9);
const GUID kLanded = guid(11), kNoLandings = guid(12), kNotAnInstance = guid(13), kOnlyByTest = guid(14);

Message with_guid(uint32_t size, uint32_t id, uint32_t request_id, const GUID& g) {
    Message m(size, kVersion, id, 7);
    m.put(16, request_id).put(20, g);
    return m;
}
Message range_data(const GUID& segment, int32_t index) { return with_guid(40, kRangeData, 5, segment).put(36, index); }
Message two_words(uint32_t id, uint32_t request_id, uint32_t value) {
    return Message(24, kVersion, id, 7).put(16, request_id).put(20, value);
}
GUID guid_at(const Sent& s, size_t offset) {
    GUID g;
    std::memcpy(&g, s.bytes.data() + offset, sizeof g);
    return g;
}
std::string text_at(const Sent& s, size_t offset) { return reinterpret_cast<const char*>(s.bytes.data() + offset); }
int32_t int_at(const Sent& s, size_t offset) { return static_cast<int32_t>(s.word(offset)); }

void add_range(const GUID& segment, int group, DWORD r1, double r2, double r3, const char* text,
               std::initializer_list<float> vector, BOOL missing = FALSE) {
    STANDIN_SCENARIO_RANGE range{r1, r2, r3, text, {}, missing};
    std::copy(vector.begin(), vector.end(), range.vector);
    standin_graphics3d_segment_add_range(&segment, group, &range);
}

class SegmentsTest : public ServiceTest {
protected:
    void SetUp() override {
        SetUpFamily(velalink::segments::segments_fill);
        standin_graphics3d_set_world_present(1);
        standin_graphics3d_scenario_clear();
        // Two groups of 3 and 2 ranges.
        standin_graphics3d_scenario_add(&kSegment, STANDIN_SCENARIO_FLIGHT_SEGMENT, nullptr, nullptr);
        standin_graphics3d_segment_set_second_guid(&kSegment, &kSecond);
        standin_graphics3d_segment_add_group(&kSegment, "Approach", "Final", FALSE);
        add_range(kSegment, 0, 10, 1.5, 2.5, "speed", {1.9f, -1.9f, kNaN});
        add_range(kSegment, 0, 11, -2.7, 3e10, "altitude 100%", {3e9f, -3e9f, 0.5f});
        add_range(kSegment, 0, 12, 0, 0, nullptr, {});
        standin_graphics3d_segment_add_group(&kSegment, "Flare", nullptr, FALSE);
        add_range(kSegment, 1, 20, 7, 8, "sink rate", {});
        add_range(kSegment, 1, 21, -9.99, std::nan(""), std::string(300, 'x').c_str(), {4, 5, 6});
        // A group whose only range is not yielded, and a group the segment does not yield.
        standin_graphics3d_scenario_add(&kEmptySegment, STANDIN_SCENARIO_FLIGHT_SEGMENT, nullptr, nullptr);
        standin_graphics3d_segment_add_group(&kEmptySegment, nullptr, nullptr, FALSE);
        add_range(kEmptySegment, 0, 40, 0, 0, "gone", {}, TRUE);
        standin_graphics3d_segment_add_group(&kEmptySegment, "never", "yielded", TRUE);
        add_range(kEmptySegment, 1, 30, 0, 0, "hidden", {});
        standin_graphics3d_scenario_add(&kGoal, STANDIN_SCENARIO_GOAL, nullptr, nullptr);
        // Landing triggers: with landings, without, not a scenario instance, and one that answers
        // only its is-a test.
        standin_graphics3d_scenario_add(&kLanded, STANDIN_SCENARIO_LANDING_TRIGGER, nullptr, nullptr);
        standin_graphics3d_scenario_add(&kNoLandings, STANDIN_SCENARIO_LANDING_TRIGGER, nullptr, nullptr);
        standin_graphics3d_scenario_add(&kNotAnInstance, STANDIN_SCENARIO_LANDING_TRIGGER | STANDIN_SCENARIO_NO_INSTANCE,
                                        nullptr, nullptr);
        standin_graphics3d_scenario_add(&kOnlyByTest, STANDIN_SCENARIO_LANDING_TRIGGER | STANDIN_SCENARIO_NO_QUERY,
                                        nullptr, nullptr);
        for (BYTE n = 0; n < 2; ++n) {
            BYTE record[24];
            for (BYTE i = 0; i < 24; ++i) record[i] = BYTE(0x10 * (n + 1) + i);
            standin_graphics3d_landing_add(&kLanded, record, 700 + n);
        }
        open_session(1);
    }
    void TearDown() override {
        // Every reference and enumerator taken from the world was given back.
        EXPECT_EQ(0, standin_graphics3d_scenario_references());
        EXPECT_EQ(0, standin_graphics3d_scenario_enumerators());
        ServiceTest::TearDown();
        standin_graphics3d_scenario_clear();
        standin_graphics3d_set_world_present(1);
    }
    // The one reply sent, checked for its id and size.
    static Sent only_reply(uint32_t reply_id, size_t size) {
        const std::vector<Sent> sent = replies();
        EXPECT_TRUE(exceptions().empty());
        EXPECT_EQ(1u, sent.size());
        if (sent.size() != 1) return Sent{};
        EXPECT_EQ(reply_id, sent[0].word(8));
        EXPECT_EQ(size, sent[0].bytes.size());
        g.sent.clear();
        return sent[0];
    }
};

TEST_F(SegmentsTest, TruncationTowardZeroSaturatesAndNaNGivesZero) {
    const struct {
        double value;
        int32_t expected;
    } cases[] = {{-2.7, -2}, {2.7, 2}, {-0.5, 0}, {2147483647.9, INT32_MAX}, {3e10, INT32_MAX},
                 {-2147483648.9, INT32_MIN}, {-INFINITY, INT32_MIN}, {INFINITY, INT32_MAX}, {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, truncate_to_int32(c.value)) << c.value;
}

TEST_F(SegmentsTest, CountsTakeSegmentsAndOnlyTheScenarioInstancesThatAreLandingTriggers) {
    dispatch(1, Message(20, kVersion, kSegmentCount, 7).put(16, 31u));
    Sent s = only_reply(47, 24);
    EXPECT_EQ((std::vector<uint32_t>{31, 2, 2}), (std::vector<uint32_t>{s.word(12), s.word(16), s.word(20)}));
    dispatch(1, Message(20, kVersion, kLandingCount, 7).put(16, 32u));
    s = only_reply(47, 24);
    EXPECT_EQ((std::vector<uint32_t>{32, 3, 3}), (std::vector<uint32_t>{s.word(12), s.word(16), s.word(20)}));
}

TEST_F(SegmentsTest, SegmentDataCountsItsGroupsAndTheRangesOfTheGroupsItYields) {
    dispatch(1, with_guid(36, kSegmentByGuid, 8, kSegment));
    Sent s = only_reply(50, 56);
    EXPECT_EQ(8u, s.word(12));
    EXPECT_TRUE(IsEqualGUID(kSegment, guid_at(s, 16)));
    EXPECT_TRUE(IsEqualGUID(kSecond, guid_at(s, 32)));
    EXPECT_EQ((std::vector<uint32_t>{2, 5}), (std::vector<uint32_t>{s.word(48), s.word(52)}));
    dispatch(1, two_words(kSegmentByIndex, 9, 1));
    s = only_reply(50, 56);
    EXPECT_TRUE(IsEqualGUID(kEmptySegment, guid_at(s, 16)));
    // The group not yielded counts no range.
    EXPECT_EQ((std::vector<uint32_t>{9, 2, 1}), (std::vector<uint32_t>{s.word(12), s.word(48), s.word(52)}));
    // Unknown, not a segment, nothing at that position.
    dispatch(1, with_guid(36, kSegmentByGuid, 8, guid(77)));
    dispatch(1, with_guid(36, kSegmentByGuid, 8, kGoal));
    dispatch(1, two_words(kSegmentByIndex, 9, 2));
    EXPECT_EQ(std::vector<std::string>(3, "3/7/2"), exceptions());
    EXPECT_TRUE(replies().empty());
}

TEST_F(SegmentsTest, ARangeIndexRunsOverTheGroupsInOrder) {
    struct Case {
        int32_t index;
        uint32_t r1;
        const char* rg1;
    };
    const Case found[] = {{0, 10, "Approach"}, {2, 12, "Approach"}, {3, 20, "Flare"}, {4, 21, "Flare"}};
    for (const Case& c : found) {
        SCOPED_TRACE(c.index);
        dispatch(1, range_data(kSegment, c.index));
        const Sent s = only_reply(51, 836);
        EXPECT_EQ((std::vector<uint32_t>{5, c.r1}), (std::vector<uint32_t>{s.word(12), s.word(16)}));
        EXPECT_TRUE(IsEqualGUID(kSegment, guid_at(s, 28)));
        EXPECT_EQ(c.rg1, text_at(s, 316));
    }
    // Past the ranges, negative, a range its group does not yield, past the ranges when the group
    // not yielded holds none: one exception each and no reply.
    dispatch(1, range_data(kSegment, 5));
    dispatch(1, range_data(kSegment, -1));
    dispatch(1, range_data(kSegment, INT32_MIN));
    dispatch(1, range_data(kEmptySegment, 0));
    dispatch(1, range_data(kEmptySegment, 1));
    // Unknown or not a segment.
    dispatch(1, range_data(guid(77), 0));
    dispatch(1, range_data(kGoal, 0));
    EXPECT_EQ((std::vector<std::string>{"3/7/3", "3/7/3", "3/7/3", "3/7/3", "3/7/3", "3/7/2", "3/7/2"}),
              exceptions());
    EXPECT_TRUE(replies().empty());
}

TEST_F(SegmentsTest, RangeValuesAreTruncatedAndTextsCopiedAsTheyAre) {
    dispatch(1, range_data(kSegment, 0));
    Sent s = only_reply(51, 836);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 1, -1, 0}),
              (std::vector<int32_t>{int_at(s, 20), int_at(s, 24), int_at(s, 44), int_at(s, 48), int_at(s, 52)}));
    EXPECT_EQ((std::vector<std::string>{"speed", "Approach", "Final"}),
              (std::vector<std::string>{text_at(s, 56), text_at(s, 316), text_at(s, 576)}));
    dispatch(1, range_data(kSegment, 1));
    s = only_reply(51, 836);
    EXPECT_EQ((std::vector<int32_t>{-2, INT32_MAX, INT32_MAX, INT32_MIN, 0}),
              (std::vector<int32_t>{int_at(s, 20), int_at(s, 24), int_at(s, 44), int_at(s, 48), int_at(s, 52)}));
    EXPECT_EQ("altitude 100%", text_at(s, 56));
    dispatch(1, range_data(kSegment, 4));
    s = only_reply(51, 836);
    EXPECT_EQ((std::vector<int32_t>{-9, 0, 4, 5, 6}),
              (std::vector<int32_t>{int_at(s, 20), int_at(s, 24), int_at(s, 44), int_at(s, 48), int_at(s, 52)}));
    EXPECT_EQ(std::string(259, 'x'), text_at(s, 56));
    EXPECT_EQ("", text_at(s, 576));  // the group has no RG2
    dispatch(1, range_data(kSegment, 2));
    s = only_reply(51, 836);
    EXPECT_EQ("", text_at(s, 56));  // a range without text
}

TEST_F(SegmentsTest, LandingsAreCountedAndReadOfTheTriggersThatAnswerForTheirKind) {
    dispatch(1, two_words(kLandingInfoCount, 6, 0));
    Sent s = only_reply(55, 36);
    EXPECT_TRUE(IsEqualGUID(kLanded, guid_at(s, 16)));
    EXPECT_EQ((std::vector<uint32_t>{6, 2}), (std::vector<uint32_t>{s.word(12), s.word(32)}));
    dispatch(1, two_words(kLandingInfoCount, 6, 1));
    s = only_reply(55, 36);
    EXPECT_TRUE(IsEqualGUID(kNoLandings, guid_at(s, 16)));
    EXPECT_EQ(0u, s.word(32));

    dispatch(1, with_guid(40, kLandingInfo, 4, kLanded).put(36, 1u));
    s = only_reply(56, 60);
    EXPECT_TRUE(IsEqualGUID(kLanded, guid_at(s, 16)));
    EXPECT_EQ((std::vector<uint32_t>{4, 701}), (std::vector<uint32_t>{s.word(12), s.word(32)}));
    for (BYTE i = 0; i < 24; ++i) EXPECT_EQ(BYTE(0x20 + i), s.bytes[36 + i]) << int(i);

    // The trigger answering only its is-a test is counted but cannot be read.
    dispatch(1, two_words(kLandingInfoCount, 6, 2));
    dispatch(1, with_guid(40, kLandingInfo, 4, kOnlyByTest).put(36, 0u));
    dispatch(1, with_guid(40, kLandingInfo, 4, kNotAnInstance).put(36, 0u));
    dispatch(1, with_guid(40, kLandingInfo, 4, kLanded).put(36, 2u));
    EXPECT_EQ((std::vector<std::string>{"3/7/2", "3/7/2", "3/7/2", "3/7/3"}), exceptions());
    EXPECT_TRUE(replies().empty());
}

TEST_F(SegmentsTest, WithoutASceneWorldEveryRequestIsAnErrorAndTheDiagramsSendNothing) {
    standin_graphics3d_set_world_present(0);
    dispatch(1, Message(20, kVersion, kSegmentCount, 7).put(16, 1u));
    dispatch(1, with_guid(36, kSegmentByGuid, 1, kSegment));
    dispatch(1, two_words(kSegmentByIndex, 1, 0));
    dispatch(1, range_data(kSegment, 0));
    dispatch(1, Message(20, kVersion, kLandingCount, 7).put(16, 1u));
    dispatch(1, two_words(kLandingInfoCount, 1, 0));
    dispatch(1, with_guid(40, kLandingInfo, 1, kLanded).put(36, 0u));
    EXPECT_EQ(std::vector<std::string>(7, "1/7/-1"), exceptions());
    EXPECT_TRUE(replies().empty());
    g.sent.clear();
    dispatch(1, Message(16, kVersion, kDiagrams, 7));
    EXPECT_TRUE(g.sent.empty());
}

}  // namespace
