#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "standins/facilities/control.h"
#include "velalink/services/facilities/facilities.hxx"
#include "velalink/services/test_support/service_fixture.hxx"

namespace {

using namespace service_test;

constexpr uint32_t kSubscribe = 0xF0000041, kUnsubscribe = 0xF0000042, kList = 0xF0000043;

template <typename T>
T read(const Sent& s, size_t offset) {
    T v{};
    std::memcpy(&v, s.bytes.data() + offset, sizeof v);
    return v;
}

FACILITY_AIRPORT_ID airport(int i) {
    FACILITY_AIRPORT_ID a{};
    std::memcpy(a.ident, "KSEA1234", 8);  // all eight characters used: no NUL of its own
    a.latitude = 47.0 + i;
    a.longitude = -122.5;
    a.altitude = 132.0;
    return a;
}

class FacilitiesTest : public ServiceTest {
protected:
    void SetUp() override {
        SetUpFamily(velalink::facilities::fill);
        standin_facilities_reset();
        open_session(1);
    }
    void TearDown() override {
        ServiceTest::TearDown();
        standin_facilities_reset();
    }
    static Message typed(uint32_t id, uint32_t type, uint32_t request_id = 9) {
        Message m = request(id == kUnsubscribe ? 20 : 24, id);
        m.put(16, type);
        if (id != kUnsubscribe) m.put(20, request_id);
        return m;
    }
};

TEST_F(FacilitiesTest, LongListGoesOutInPartsThatEachStateTheWhole) {
    std::vector<FACILITY_AIRPORT_ID> airports;
    for (int i = 0; i < 2500; ++i) airports.push_back(airport(i));
    ASSERT_TRUE(standin_facilities_set_list(FACILITY_KIND_AIRPORT, airports.data(), 2500));
    dispatch(1, typed(kList, FACILITY_KIND_AIRPORT, 44));
    const std::vector<Sent> sent = replies();
    ASSERT_EQ(3u, sent.size());
    const uint32_t counts[] = {1243, 1243, 14};
    for (uint32_t part = 0; part < 3; ++part) {
        SCOPED_TRACE(part);
        const Sent& s = sent[part];
        EXPECT_EQ(28 + (counts[part] + 1) * 33, s.bytes.size());
        EXPECT_EQ(s.bytes.size(), s.word(0));
        EXPECT_EQ(21u, s.word(4));
        EXPECT_EQ(18u, s.word(8));
        EXPECT_EQ(44u, s.word(12));
        EXPECT_EQ(counts[part], s.word(16));
        EXPECT_EQ(part, s.word(20));
        EXPECT_EQ(3u, s.word(24));
        // The entry after the last is all zero.
        const size_t tail = 28 + counts[part] * 33;
        EXPECT_EQ(std::vector<uint8_t>(33, 0), std::vector<uint8_t>(s.bytes.begin() + tail, s.bytes.end()));
    }
    EXPECT_EQ(41080u, sent[0].bytes.size());
    // Entry 1243 (the first of the second message): the ident terminated, then the position unaligned.
    const Sent& second = sent[1];
    EXPECT_EQ("KSEA1234", std::string(reinterpret_cast<const char*>(second.bytes.data() + 28)));
    EXPECT_DOUBLE_EQ(47.0 + 1243, read<double>(second, 28 + 9));
    EXPECT_DOUBLE_EQ(-122.5, read<double>(second, 28 + 17));
    EXPECT_DOUBLE_EQ(132.0, read<double>(second, 28 + 25));
    EXPECT_TRUE(exceptions().empty());
}

TEST_F(FacilitiesTest, EmptyListStillSendsOneMessage) {
    dispatch(1, typed(kList, FACILITY_KIND_VOR));
    const std::vector<Sent> sent = replies();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(105u, sent[0].bytes.size());
    EXPECT_EQ(19u, sent[0].word(8));
    EXPECT_EQ(0u, sent[0].word(16));
    EXPECT_EQ(0u, sent[0].word(20));
    EXPECT_EQ(0u, sent[0].word(24));
}

TEST_F(FacilitiesTest, EachKindPacksItsFieldsAfterThePosition) {
    FACILITY_WAYPOINT_ID waypoint{{'W', 'P', '1'}, 1, 2, 3, 0x11};
    FACILITY_NDB_ID ndb{{'N', 'D', 'B'}, 1, 2, 3, 0x21, 0x22};
    FACILITY_TACAN_ID tacan{{'T', 'C', 'N'}, 1, 2, 3, 0x41, 0x42, 0x43};
    FACILITY_VOR_ID vor{{'V', 'O', 'R'}, 1, 2, 3, 0x31, 0x35, 0x33, 0x34, 4.5, 5.5, 6.5, 0x36};
    standin_facilities_set_list(FACILITY_KIND_WAYPOINT, &waypoint, 1);
    standin_facilities_set_list(FACILITY_KIND_NDB, &ndb, 1);
    standin_facilities_set_list(FACILITY_KIND_TACAN, &tacan, 1);
    standin_facilities_set_list(FACILITY_KIND_VOR, &vor, 1);
    struct Case {
        uint32_t kind, reply_id, entry_size;
        std::vector<std::pair<size_t, uint32_t>> words;  // entry offset, value
    };
    const Case cases[] = {
        {FACILITY_KIND_WAYPOINT, 21, 37, {{33, 0x11}}},
        {FACILITY_KIND_NDB, 20, 41, {{33, 0x21}, {37, 0x22}}},
        {FACILITY_KIND_TACAN, 41, 45, {{33, 0x41}, {37, 0x42}, {41, 0x43}}},
        // W1, W3, the four low bits of the flags, W4, ..., W5
        {FACILITY_KIND_VOR, 19, 77, {{33, 0x31}, {37, 0x33}, {41, 0x5}, {45, 0x34}, {73, 0x36}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g.sent.clear();
        dispatch(1, typed(kList, c.kind, 5));
        ASSERT_EQ(1u, replies().size());
        const Sent s = replies()[0];
        EXPECT_EQ(c.reply_id, s.word(8));
        EXPECT_EQ(28 + 2 * c.entry_size, s.bytes.size());
        EXPECT_EQ(1u, s.word(16));
        EXPECT_EQ(1u, s.word(24));
        EXPECT_DOUBLE_EQ(3.0, read<double>(s, 28 + 25));
        for (const auto& [offset, value] : c.words) EXPECT_EQ(value, s.word(28 + offset)) << offset;
    }
    const Sent v = replies()[0];
    EXPECT_DOUBLE_EQ(4.5, read<double>(v, 28 + 49));
    EXPECT_DOUBLE_EQ(5.5, read<double>(v, 28 + 57));
    EXPECT_DOUBLE_EQ(6.5, read<double>(v, 28 + 65));
}

TEST_F(FacilitiesTest, UnknownKindsAreRefusedByEveryRequest) {
    for (uint32_t type : {5u, 0xFFFFFFFFu}) {
        dispatch(1, typed(kList, type));
        dispatch(1, typed(kSubscribe, type));
        dispatch(1, typed(kUnsubscribe, type));
    }
    EXPECT_EQ(std::vector<std::string>(6, "27/7/1"), exceptions());
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(0, standin_facilities_subscription_count());
}

TEST_F(FacilitiesTest, SubscriptionDeliversAddedFacilitiesUntilUnsubscribed) {
    dispatch(1, typed(kSubscribe, FACILITY_KIND_AIRPORT, 61));
    dispatch(1, typed(kSubscribe, FACILITY_KIND_AIRPORT, 62));
    EXPECT_EQ(std::vector<std::string>{"26/7/1"}, exceptions());
    const FACILITY_AIRPORT_ID added[2] = {airport(0), airport(1)};
    EXPECT_EQ(1, standin_facilities_add(FACILITY_KIND_AIRPORT, added, 2));
    standin_facilities_add(FACILITY_KIND_AIRPORT, added, 0);  // an empty report sends nothing
    standin_facilities_add(FACILITY_KIND_VOR, added, 1);      // no subscription of that kind
    ASSERT_EQ(1u, replies().size());
    EXPECT_EQ(61u, replies()[0].word(12));  // the first subscription's RequestID
    EXPECT_EQ(2u, replies()[0].word(16));

    g.sent.clear();
    dispatch(1, typed(kUnsubscribe, FACILITY_KIND_AIRPORT));
    dispatch(1, typed(kUnsubscribe, FACILITY_KIND_AIRPORT));
    EXPECT_EQ(std::vector<std::string>{"1/7/1"}, exceptions());
    EXPECT_EQ(0, standin_facilities_add(FACILITY_KIND_AIRPORT, added, 2));
    dispatch(1, typed(kSubscribe, FACILITY_KIND_AIRPORT, 63));
    EXPECT_EQ(1u, exceptions().size());
    EXPECT_EQ(1, standin_facilities_subscription_count());
}

TEST_F(FacilitiesTest, SubscriptionsAreEachClientsOwnAndEndWithItsSession) {
    open_session(2);
    dispatch(1, typed(kSubscribe, FACILITY_KIND_NDB, 70));
    dispatch(2, typed(kSubscribe, FACILITY_KIND_NDB, 80));
    dispatch(2, typed(kSubscribe, FACILITY_KIND_TACAN, 81));
    EXPECT_TRUE(exceptions().empty());
    const FACILITY_NDB_ID ndb{};
    EXPECT_EQ(2, standin_facilities_add(FACILITY_KIND_NDB, &ndb, 1));
    ASSERT_EQ(2u, replies().size());
    EXPECT_EQ(1, replies()[0].connection);
    EXPECT_EQ(70u, replies()[0].word(12));
    EXPECT_EQ(2, replies()[1].connection);
    EXPECT_EQ(80u, replies()[1].word(12));

    close_session(2);
    EXPECT_EQ(1, standin_facilities_subscription_count());
    g.sent.clear();
    EXPECT_EQ(1, standin_facilities_add(FACILITY_KIND_NDB, &ndb, 1));
    ASSERT_EQ(1u, replies().size());
    EXPECT_EQ(1, replies()[0].connection);
}

}  // namespace

namespace {

TEST_F(FacilitiesTest, EachSentPartIsTraced) {
    std::vector<FACILITY_AIRPORT_ID> airports(1300, airport(0));
    standin_facilities_set_list(FACILITY_KIND_AIRPORT, airports.data(), 1300);
    velalink::trace_level = velalink::TRACE_LEVEL_VERBOSE;
    dispatch(1, typed(kList, FACILITY_KIND_AIRPORT, 12));
    velalink::trace_level = velalink::TRACE_LEVEL_OFF;
    for (const char* text : {"[1] Facilities Request:  RequestID=12  count=1243", "[1] Facilities Request:  RequestID=12  count=57"})
        EXPECT_EQ(0u, trace_line(text).rfind("< ", 0)) << g.trace;
}

}  // namespace
