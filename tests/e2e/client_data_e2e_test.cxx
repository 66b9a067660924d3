// End to end: two clients of the host, over the named pipe and TCP, share one
// client-data area by name: one creates it read-only and writes it, the other
// is answered on each write and may not write itself; changed-only requests on
// each write hold every piece type to its epsilon, and a tagged write reaches
// only its piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "tests/e2e/test_support/client_data_requests.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kReplyException = 1;
constexpr uint32_t kReplyClientData = 16;

TEST(EndToEndClientData, TwoClientsShareAnAreaByNameAndTheReaderIsAnsweredOnEachWrite) {
    ASSERT_TRUE(shared_host());
    Message reply;
    std::string error;
    auto writer = open_session(Channel::kPipe, &reply, &error);
    ASSERT_TRUE(writer) << error;
    auto reader = open_session(Channel::kIPv4, &reply, &error);
    ASSERT_TRUE(reader) << error;
    Session& w = *writer;
    Session& r = *reader;

    ASSERT_TRUE(w.write(map_client_data_name(w, 1, "E2E.Shared")));
    ASSERT_TRUE(w.write(create_client_data(w, 1, 16, 1)));  // read-only
    ASSERT_TRUE(w.write(add_client_data_piece(w, 1, 0, 8)));
    // The two connections are served in no fixed order: the area exists once the writer is answered.
    ASSERT_TRUE(w.write(request_client_data(w, 1, 10, 1, 1)));
    auto created = w.wait_for(kReplyClientData);
    ASSERT_TRUE(created) << "the writer's area was not answered";
    EXPECT_EQ(created->size(), 48u);
    ASSERT_TRUE(r.write(map_client_data_name(r, 5, "e2e.shared")));
    ASSERT_TRUE(r.write(add_client_data_piece(r, 9, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(r.write(add_client_data_piece(r, 9, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(r.write(request_client_data(r, 5, 77, 9, 3)));  // on each write of the area
    // Answered once: the reader's requests before it have been served.
    ASSERT_TRUE(r.write(request_client_data(r, 5, 78, 9, 1)));
    auto once = r.wait_for(kReplyClientData);
    ASSERT_TRUE(once) << "no answer once";
    EXPECT_EQ(once->u32(12), 78u) << describe(*once);

    ASSERT_TRUE(w.write(set_client_data_pair(w, 1, 1, -77, 5)));
    auto answered = r.wait_for(kReplyClientData);
    ASSERT_TRUE(answered) << "no answer to the write";
    EXPECT_EQ(answered->size(), 48u);
    EXPECT_EQ(answered->u32(12), 77u);
    EXPECT_EQ(answered->u32(36), 2u);
    EXPECT_EQ(int32_t(answered->u32(40)), -77);
    EXPECT_EQ(answered->u32(44), 5u);

    const uint32_t refused_send_id = r.send_id + 1;
    ASSERT_TRUE(r.write(set_client_data_pair(r, 5, 9, 1, 2)));
    auto exception = r.wait_for(kReplyException);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->u32(12), 25u) << describe(*exception);  // read-only for the others
    EXPECT_EQ(exception->u32(16), refused_send_id);
    EXPECT_EQ(exception->u32(20), 1u);
}


// Requests on each write of an area, changed-only: each piece's type holds it to its epsilon (10), so a write that
// moves every value by 5 answers none of them and one that moves them by 100 answers each; a tagged write reaches
// only its piece.
TEST(EndToEndClientData, ChangedOnlyPiecesAreHeldToTheirEpsilonAndATaggedWriteReachesItsPiece) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    constexpr uint32_t kArea = 11, kWhole = 30, kTagged = 31, kEachWrite = 0x10000, kChangedOnly = 1;
    ASSERT_TRUE(s.write(map_client_data_name(s, kArea, "E2E.Epsilon")));
    ASSERT_TRUE(s.write(create_client_data(s, kArea, 48)));
    ASSERT_TRUE(s.write(vlwire::RequestBuilder(0xF0000039, s.next()).u32(kWhole).u32(0).u32(48).f32(0).u32(0xFFFFFFFF)
                            .finish()));
    ASSERT_TRUE(s.write(vlwire::RequestBuilder(0xF0000039, s.next()).u32(kTagged).u32(40).u32(8).f32(0).u32(7)
                            .finish()));
    for (int32_t code = -1; code >= -6; --code) {  // int8, int16, int32, int64, float32, float64, 8 bytes apart
        const uint32_t define_id = uint32_t(20 - code);
        ASSERT_TRUE(s.write(vlwire::RequestBuilder(0xF0000039, s.next()).u32(define_id).u32(uint32_t(-code - 1) * 8)
                                .u32(uint32_t(code)).f32(10.0f).u32(0xFFFFFFFF).finish()));
        ASSERT_TRUE(s.write(request_client_data(s, kArea, define_id, define_id, kEachWrite, kChangedOnly)));
    }
    auto write_all = [&](int step) {
        uint8_t area[48] = {};
        const int8_t i8 = int8_t(step);
        const int16_t i16 = int16_t(1000 + step);
        const int32_t i32 = -100000 + step;
        const int64_t i64 = 5000000000LL + step;
        const float f32 = 250.0f + float(step);
        const double f64 = 1e6 + step;
        std::memcpy(area + 0, &i8, 1);
        std::memcpy(area + 8, &i16, 2);
        std::memcpy(area + 16, &i32, 4);
        std::memcpy(area + 24, &i64, 8);
        std::memcpy(area + 32, &f32, 4);
        std::memcpy(area + 40, &f64, 8);
        return vlwire::RequestBuilder(0xF000003C, s.next()).u32(kArea).u32(kWhole).u32(0).u32(0).u32(48)
            .raw(area, sizeof area).finish();
    };
    // A write's on-set requests answer in the order of their ids, those past the server's time for them in the
    // frames after the write (and after a Test echo behind it): the last request, answered on every write, says
    // that the write's answers are all in.
    constexpr uint32_t kLast = 90;
    ASSERT_TRUE(s.write(request_client_data(s, kArea, kLast, kWhole, kEachWrite)));
    auto answers_of_write = [&](const vlwire::Bytes& write) {
        std::vector<uint32_t> heard;  // the request ids answered, 0 for other messages
        EXPECT_TRUE(s.write(write));
        while (auto m = s.connection->read(kReplyWaitMs)) {
            if (m->id() == kReplyClientData && m->u32(12) == kLast) return heard;
            heard.push_back(m->id() == kReplyClientData ? m->u32(12) : 0);
        }
        ADD_FAILURE() << "the write's last request was not answered";
        return heard;
    };
    std::map<uint32_t, int> answers;
    for (int step : {1, 6, 106}) {  // the first answer always comes; then within 10; then beyond it
        for (uint32_t id : answers_of_write(write_all(step))) ++answers[id];
    }
    for (uint32_t define_id = 21; define_id <= 26; ++define_id)
        EXPECT_EQ(answers[define_id], 2) << "piece of definition " << define_id;
    EXPECT_EQ(answers.size(), 6u) << "answers of nothing the writes asked for";
    // Tagged: datum 7 and its 8 bytes, the rest of the area as it was.
    const double tagged = -42.5;
    const uint32_t datum = 7;
    // The float64 piece's request hears of its change, and nothing else comes.
    EXPECT_EQ(answers_of_write(vlwire::RequestBuilder(0xF000003C, s.next()).u32(kArea).u32(kTagged).u32(1).u32(0)
                                   .u32(12).raw(&datum, 4).raw(&tagged, 8).finish()),
              std::vector<uint32_t>{26});
    ASSERT_TRUE(s.write(request_client_data(s, kArea, 99, kWhole, 1)));
    std::optional<vlwire::Message> whole;
    while ((whole = s.wait_for(kReplyClientData)) && whole->u32(12) != 99) {
    }
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->f64(40 + 40), tagged);
    EXPECT_EQ(int32_t(whole->u32(40 + 16)), -100000 + 106);
}

}  // namespace
}  // namespace e2e
