// Cutting received bytes into messages, read by read, without a socket.
#include <gtest/gtest.h>

#include "velalink/transport/connections/test_support/connection_fixture.hxx"

using namespace connection_test;
using velalink::ExtractResult;

namespace {

struct Fed {
    std::vector<Bytes> messages;
    ExtractResult last = velalink::EXTRACT_MORE;
    DWORD max_capacity = 0;
};

// Feeds the bytes as reads of at most chunk bytes into the free tail of the
// receive buffer, extracting after each read as a read completion does.
Fed feed(RecordingConnection& c, const Bytes& bytes, size_t chunk) {
    Fed fed;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t room = c.receive_buffer + c.receive_capacity - c.write_position;
        const size_t n = std::min({chunk, room, bytes.size() - at});
        if (n == 0) {
            ADD_FAILURE() << "no room in the receive buffer after " << at << " bytes";
            break;
        }
        memcpy(c.write_position, bytes.data() + at, n);
        c.write_position += n;
        at += n;
        for (;;) {
            fed.last = c.ExtractMessage(c.pending);
            fed.max_capacity = std::max(fed.max_capacity, c.receive_capacity);
            if (fed.last != velalink::EXTRACT_COMPLETE) break;
            fed.messages.emplace_back(reinterpret_cast<char*>(c.pending->data), c.pending->size);
        }
        if (fed.last != velalink::EXTRACT_MORE) break;
    }
    return fed;
}

struct FramingCase {
    const char* name;
    DWORD limit;
    std::vector<Bytes> messages;  // expected out, in order
    Bytes trailing;                // bytes after the messages
    size_t chunk;
    ExtractResult last;
    DWORD max_capacity;
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, CutsMessagesAsTheyComplete) {
    const FramingCase& t = GetParam();
    RecordingConnection c(velalink::CONNECTION_SOCKET);
    c.Init(true, INVALID_HANDLE_VALUE, AF_INET, t.limit, false);
    Bytes stream;
    for (const Bytes& m : t.messages) stream += m;
    stream += t.trailing;
    const Fed fed = feed(c, stream, t.chunk);
    EXPECT_EQ(fed.messages, t.messages);
    EXPECT_EQ(fed.last, t.last);
    EXPECT_EQ(fed.max_capacity, t.max_capacity);
    if (t.last == velalink::EXTRACT_TOO_LARGE) {
        DWORD largest = 0;
        for (const Bytes& m : t.messages) largest = std::max(largest, static_cast<DWORD>(m.size()));
        EXPECT_EQ(c.pending->capacity, largest) << "allocated for a refused size";
    }
}

std::vector<Bytes> many(int count, DWORD size) {
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) out.push_back(message(size + i % 7, i));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Framing,
    testing::Values(
        FramingCase{"TwoInOneRead", 1024, {message(8, 1), message(12, 2)}, "", 4096, velalink::EXTRACT_MORE, 2048},
        FramingCase{"SplitOverReads", 1024, {message(20, 3)}, "", 3, velalink::EXTRACT_MORE, 2048},
        FramingCase{"OnlyASizeWord", 1024, {message(4)}, "", 1, velalink::EXTRACT_MORE, 2048},
        FramingCase{"PartialSizeWordWaits", 1024, {}, Bytes("\x10\0", 2), 1, velalink::EXTRACT_MORE, 2048},
        // Reads that straddle the buffer's end move the rest to the front instead of growing.
        FramingCase{"CompactsBeforeGrowing", 1024, many(300, 40), "", 7, velalink::EXTRACT_MORE, 2048},
        FramingCase{"GrowsInSteps", 65535, {message(5000, 4), message(30, 5)}, "", 1000, velalink::EXTRACT_MORE,
                    6144},
        FramingCase{"SizeAtTheLimit", 100, {message(100, 6)}, "", 64, velalink::EXTRACT_MORE, 2048},
        FramingCase{"SizeAboveTheLimit", 100, {message(8)}, size_word(101), 64, velalink::EXTRACT_TOO_LARGE, 2048},
        FramingCase{"SizeBelowFour", 1024, {}, size_word(3), 64, velalink::EXTRACT_TOO_SMALL, 2048},
        FramingCase{"SizeZero", 1024, {}, size_word(0), 64, velalink::EXTRACT_TOO_SMALL, 2048},
        // Whatever the configured limit, no message can outgrow the 1 MiB buffer.
        FramingCase{"LargerThanAnyBuffer", 0xFFFFFFFF, {}, size_word(0x100001), 64, velalink::EXTRACT_TOO_LARGE,
                    2048},
        FramingCase{"HugeSizeWord", 0xFFFFFFFF, {}, size_word(0xFFFFFFFF), 64, velalink::EXTRACT_TOO_LARGE, 2048}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(CloseReasonForStatus, AcceptsBothFormsOfEveryFailure) {
    struct Case {
        DWORD status;
        velalink::ConnectionCloseReason reason;
    };
    const Case cases[] = {
        {0xC0000120, velalink::CLOSE_CANCELLED}, {0x3E3, velalink::CLOSE_CANCELLED},
        {0xC000020D, velalink::CLOSE_RESET},     {0x40, velalink::CLOSE_RESET},
        {0xC000013C, velalink::CLOSE_RESET},     {0xC000014B, velalink::CLOSE_RESET},
        {0x6D, velalink::CLOSE_RESET},           {0xE9, velalink::CLOSE_RESET},
        {WSAECONNRESET, velalink::CLOSE_RESET},  {0xC0000001, velalink::CLOSE_FAILED},
        {ERROR_ACCESS_DENIED, velalink::CLOSE_FAILED},
    };
    for (const Case& c : cases) EXPECT_EQ(velalink::close_reason_for_status(c.status), c.reason) << std::hex << c.status;
}

TEST(GenerationTable, KeepsGenerationsSortedAndUnique) {
    velalink::GenerationTable table;
    auto* a = reinterpret_cast<velalink::CommConnection*>(0x1000);
    auto* b = reinterpret_cast<velalink::CommConnection*>(0x2000);
    table.Add(7, a);
    table.Add(0x80000001, b);  // unsigned order: after 7
    table.Add(3, b);
    table.Add(7, b);  // present: refused
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Lookup(7), a);
    EXPECT_EQ(table.Lookup(0x80000001), b);
    EXPECT_EQ(table.Lookup(3), b);
    EXPECT_EQ(table.Lookup(5), nullptr);
    table.Remove(7);
    table.Remove(9);
    EXPECT_EQ(table.Lookup(7), nullptr);
    EXPECT_EQ(table.Count(), 2);
}

TEST(Generations, EachRearmGivesANewValueAndCloseGivesZero) {
    RecordingConnection c(velalink::CONNECTION_SOCKET);
    c.Init(true, INVALID_HANDLE_VALUE, AF_INET, 1024, false);
    const int index = c.connection_index;
    RecordingConnection d(velalink::CONNECTION_SOCKET);
    d.Init(true, INVALID_HANDLE_VALUE, AF_INET, 1024, false);
    EXPECT_EQ(d.connection_index, index + 1);
    EXPECT_EQ(c.current_generation(), 0u);
    c.Rearm();
    const DWORD first = c.current_generation();
    c.Rearm();
    EXPECT_NE(first, 0u);
    EXPECT_NE(c.current_generation(), first);
    c.state = velalink::CONNECTION_ACCEPTING;
    c.Close(velalink::CLOSE_BY_TRANSPORT, 0);
    EXPECT_EQ(c.current_generation(), 0u);
    EXPECT_EQ(c.current_state(), velalink::CONNECTION_IDLE);
}

}  // namespace
