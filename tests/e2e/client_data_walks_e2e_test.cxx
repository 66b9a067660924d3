// End to end: a reader with many requests on each write of an area is answered for every write by every
// request, in the order of the writes and of the request ids, each answer with the values of its own write,
// however the host cuts the walks across its turns; a reader that ends with writes still owed to it leaves
// nothing behind for one that comes after it with the same ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/test_support/client_data_requests.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kReplyClientData = 16;
// Near a session's most requests: their walk for one write takes more than a session's share of a frame.
constexpr uint32_t kRequests = 900;
constexpr int kWrites = 4;

// The writer's area of two 32-bit values, created, with its definition 1.
void make_writer(Session& w, const std::string& area) {
    ASSERT_TRUE(w.write(map_client_data_name(w, 1, area)));
    ASSERT_TRUE(w.write(create_client_data(w, 1, 8)));
    ASSERT_TRUE(w.write(add_client_data_piece(w, 1, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(w.write(add_client_data_piece(w, 1, 0xFFFFFFFF, -3)));
    ASSERT_FALSE(answers_to(w, request_client_data(w, 1, 1, 1, 1)).empty()) << "the area is made";
}

// Whether a request answered once is all that comes before a Test's echo (every request before it was served).
bool only_once_answer(Session& r, uint32_t id) {
    const std::vector<Message> seen = answers_to(r, request_client_data(r, 7, id, 3, 1));
    for (const Message& m : seen)
        if (m.id() != kReplyClientData || m.u32(12) != id) ADD_FAILURE() << "before the echo: " << describe(m);
    return seen.size() == 1 && seen[0].id() == kReplyClientData && seen[0].u32(12) == id;
}

// Requests 1..kRequests of the area on each write; true once all are registered.
bool make_reader(Session& r, const std::string& area) {
    bool ok = r.write(map_client_data_name(r, 7, area)) && r.write(add_client_data_piece(r, 3, 0xFFFFFFFF, -3)) &&
              r.write(add_client_data_piece(r, 3, 0xFFFFFFFF, -3));
    for (uint32_t id = 1; ok && id <= kRequests; ++id) ok = r.write(request_client_data(r, 7, id, 3, 3));
    return ok && only_once_answer(r, kRequests + 1);
}

// Reads the answers of `writes` writes that wrote (base + k, -k) for k = 0, 1, ...: every request once per
// write, in id order, with its own write's values, and nothing else; the first difference as a failure.
void expect_every_answer(Session& r, int base, int writes) {
    for (int k = 0; k < writes; ++k)
        for (uint32_t id = 1; id <= kRequests; ++id) {
            auto m = r.connection->read(kReplyWaitMs);
            ASSERT_TRUE(m) << "write " << k << ": no answer of request " << id;
            ASSERT_EQ(kReplyClientData, m->id()) << describe(*m);
            ASSERT_EQ(id, m->u32(12)) << "write " << k << ": out of order";
            ASSERT_EQ(48u, m->size());
            ASSERT_EQ(base + k, int32_t(m->u32(40))) << "write " << k << ", request " << id;
            ASSERT_EQ(-k, int32_t(m->u32(44))) << "write " << k << ", request " << id;
        }
}

TEST(EndToEndClientDataWalks, EveryOnSetRequestAnswersEachWriteInOrderAndAnEndedReaderLeavesNothing) {
    ASSERT_TRUE(shared_host());
    const std::string area = "E2E.Walks";
    Session w = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(w.connection);
    make_writer(w, area);
    {
        Session r = open_session_or_fail(Channel::kIPv4);
        ASSERT_TRUE(r.connection);
        ASSERT_TRUE(make_reader(r, area));
        // Writes back to back: the later ones come while the walks of the earlier ones are under way.
        for (int k = 0; k < kWrites; ++k) ASSERT_TRUE(w.write(set_client_data_pair(w, 1, 1, 100 + k, -k)));
        expect_every_answer(r, 100, kWrites);
        // More writes, then the reader ends before it has read them (owed in part, its walks cut).
        for (int k = 0; k < kWrites; ++k) ASSERT_TRUE(w.write(set_client_data_pair(w, 1, 1, 200 + k, -k)));
        // Made before the next reader comes (connections are served in no fixed order).
        ASSERT_FALSE(answers_to(w, request_client_data(w, 1, 1, 1, 1)).empty());
    }
    // A reader after it with the same ids, mapping the area by the same name: its own answers alone.
    Session next = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(next.connection);
    ASSERT_TRUE(make_reader(next, area));
    for (int k = 0; k < kWrites; ++k) ASSERT_TRUE(w.write(set_client_data_pair(w, 1, 1, 300 + k, -k)));
    ASSERT_FALSE(answers_to(w, request_client_data(w, 1, 1, 1, 1)).empty());
    expect_every_answer(next, 300, kWrites);
    EXPECT_TRUE(only_once_answer(next, kRequests + 2)) << "answers beyond the writes' own";
}

}  // namespace
}  // namespace e2e
