// Every request's unpacker with the client's message placed at the edge of
// inaccessible memory: the message's last byte is the last before a no-access
// page, at every size its rule allows (both ends of a variable part), with
// strings that end on the last byte, strings without any NUL, and zeros.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "page_edge.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/unpack/request_table.hxx"

using dispatch_test::DispatchTest;
using dispatch_test::g;
using test_support::EdgeRun;
using test_support::PageEdgeBuffer;
using test_support::run_at_edge;

namespace {

class UnpackPageEdge : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        g.sessions[1] = {4};
        velalink::trace_level = velalink::TRACE_LEVEL_NORMAL;  // the trace reads every field too
    }
};

std::vector<uint32_t> sizes_of(const velalink::SizeRule& rule) {
    std::vector<uint32_t> sizes{rule.minimum};
    if (!rule.exact)
        for (uint32_t more : {1u, 2u, 3u, 7u, 255u, rule.extra - 1, rule.extra})
            if (more <= rule.extra) sizes.push_back(rule.minimum + more);
    return sizes;
}

}  // namespace

TEST_F(UnpackPageEdge, EveryUnpackerReadsWithinTheMessage) {
    uint32_t count = 0;
    const velalink::RequestCase* rows = velalink::request_cases(&count);
    ASSERT_GT(count, 100u);
    velalink::ClientSession* session = dispatch_test::session_of(g.sessions[1]);
    for (uint32_t r = 0; r < count; ++r) {
        const velalink::RequestCase& row = rows[r];
        for (uint32_t size : sizes_of(row.rule)) {
            for (int fill : {0, int{'A'}, -1}) {  // -1: 'A' with a NUL as the last byte
                PageEdgeBuffer message(size);
                std::memset(message.data(), fill < 0 ? 'A' : fill, size);
                if (fill < 0) message.data()[size - 1] = '\0';
                const uint32_t header[4] = {size, 4, row.id, 77};
                std::memcpy(message.data(), header, sizeof header);
                g.message = message.bytes();
                const uint32_t variable = row.rule.exact ? 0 : size - (row.rule.minimum - 1);
                const EdgeRun run = run_at_edge([&] {
                    velalink::dispatch_context_set(1, 77);
                    row.handler(1, session, message.bytes(), variable);
                });
                ASSERT_FALSE(run.faulted) << run.describe() << " unpacking " << row.name << " of " << size
                                          << " bytes, fill " << fill;
            }
        }
    }
    EXPECT_FALSE(g.calls.empty());  // some records reached their session method
}

// The dispatcher reads a message's header within the message, whatever its size.
TEST_F(UnpackPageEdge, TheDispatcherReadsTheHeaderWithinTheMessage) {
    for (uint32_t size = 0; size < 40; ++size) {
        for (uint32_t id : {0u, 1u, 2u, 3u, 0x7Fu, 0xFFFFFFFFu}) {
            for (int32_t connection : {1, 2}) {  // with a session and without one
                PageEdgeBuffer message(size);
                std::memset(message.data(), 'A', size);
                const uint32_t header[4] = {size, 4, id, 5};
                std::memcpy(message.data(), header, std::min<size_t>(size, sizeof header));
                const EdgeRun run =
                    run_at_edge([&] { velalink::dispatch_request(connection, message.data(), size); });
                ASSERT_FALSE(run.faulted) << run.describe() << " dispatching id " << id << " of " << size << " bytes";
            }
        }
    }
}
