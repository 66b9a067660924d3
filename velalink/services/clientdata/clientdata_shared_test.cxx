// Changed-only requests share the values of their last answers: what every client receives is what a request
// keeping a copy of its own would send. A plain model, written from the rules, keeps that copy per request and
// predicts every answer of sessions of mixed requests driven through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "velalink/services/clientdata/test_support/client_data_fixture.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/request_schedulers.hxx"

namespace {

using namespace client_data_test;

constexpr uint32_t kAreaSize = 64;

struct Piece {
    uint32_t offset;
    int32_t size_or_code;
    float epsilon;
};
uint32_t size_of(int32_t size_or_code) {
    static constexpr uint32_t kSizes[] = {1, 2, 4, 8, 4, 8};
    return size_or_code > 0 ? uint32_t(size_or_code) : kSizes[-size_or_code - 1];
}

// Definitions the sessions take from: some alike, some alike but for an epsilon, some of one answer's length
// with other pieces (a definition changed to it between writes compares its pieces with the values kept for
// the pieces before).
const std::vector<std::vector<Piece>> kTemplates = {
    {{0, 8, 0}, {8, CLIENT_DATA_INT32, 2}, {12, CLIENT_DATA_FLOAT32, 0.5f}},
    {{0, 8, 0}, {8, CLIENT_DATA_INT32, 0}, {12, CLIENT_DATA_FLOAT32, 0.5f}},
    {{24, 8, 0}, {36, CLIENT_DATA_INT32, 2}, {44, CLIENT_DATA_FLOAT32, 0.5f}},
    {{16, 16, 0}, {0, 4, 0}},
    {{4, CLIENT_DATA_INT16, 0}, {32, CLIENT_DATA_FLOAT64, 0.25f}, {40, 8, 0}, {48, CLIENT_DATA_INT8, 1}},
    {{0, int32_t(kAreaSize), 0}},
};

// The plain request: its own copy of its last values, compared and kept by the rules.
struct PlainEntry {
    uint32_t offset, size;
    int32_t code;
    float epsilon;
    uint32_t integer_epsilon;
    uint32_t datum;
};
using PlainDefinition = std::vector<PlainEntry>;

template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
bool within(const uint8_t* a, const uint8_t* b, uint32_t epsilon) {
    const T x = load<T>(a), y = load<T>(b);
    const uint64_t d = x > y ? uint64_t(x) - uint64_t(y) : uint64_t(y) - uint64_t(x);
    return d <= epsilon;
}
bool unchanged(const PlainEntry& e, const uint8_t* value, const uint8_t* last) {
    const bool exact = e.code > 0 || (e.code >= CLIENT_DATA_INT64 ? e.integer_epsilon == 0 : e.epsilon == 0.0f);
    if (exact) return std::memcmp(value, last, e.size) == 0;
    switch (e.code) {
        case CLIENT_DATA_INT8: return within<uint8_t>(value, last, e.integer_epsilon);
        case CLIENT_DATA_INT16: return within<int16_t>(value, last, e.integer_epsilon);
        case CLIENT_DATA_INT32: return within<int32_t>(value, last, e.integer_epsilon);
        case CLIENT_DATA_INT64: return within<int64_t>(value, last, e.integer_epsilon);
        case CLIENT_DATA_FLOAT32: return !(e.epsilon < std::fabs(load<float>(value) - load<float>(last)));
        default: return !(double(e.epsilon) < std::fabs(load<double>(value) - load<double>(last)));
    }
}

struct PlainRequest {
    uint32_t id, define, flags, interval;
    int32_t countdown;
    bool unlimited;
    uint32_t remaining;
    uint32_t last_flags = 0;
    uint32_t last_length = 0;
    std::vector<uint8_t> last;  // the pieces' values packed; past them, zeros

    void Tick(const PlainDefinition& d, const std::vector<uint8_t>& area, std::vector<std::vector<uint8_t>>& out) {
        if (!unlimited && remaining == 0) return;
        if (countdown > 0) {
            --countdown;
            return;
        }
        --remaining;
        countdown = interval > 1 ? int32_t(interval - 1) : 0;
        Evaluate(d, area, out);
    }
    void Evaluate(const PlainDefinition& d, const std::vector<uint8_t>& area, std::vector<std::vector<uint8_t>>& out) {
        const bool tagged = flags & DATA_REQUEST_FLAG_TAGGED;
        uint32_t total = 0;
        for (const PlainEntry& e : d) total += e.size;
        const uint32_t length = total + 40 + (tagged ? 4 * uint32_t(d.size()) : 0);
        const bool changed_only = (flags & DATA_REQUEST_FLAG_CHANGED) && !d.empty();
        const bool is_new = !changed_only || length != last_length || flags != last_flags;
        last_length = changed_only ? length : 0;
        last_flags = flags;
        std::vector<uint8_t> old = last;
        old.resize(total, 0);
        last.assign(old.begin(), old.end());
        std::vector<uint8_t> reply(length < 44 ? 44 : length, 0);
        uint32_t count = tagged ? 0 : uint32_t(d.size()), position = 40, at = 0;
        bool kept_any = false;
        for (const PlainEntry& e : d) {
            const uint8_t* value = area.data() + e.offset;
            const bool keep = is_new || !unchanged(e, value, old.data() + at);
            if (keep) {
                kept_any = true;
                if (tagged) {
                    ++count;
                    std::memcpy(reply.data() + position, &e.datum, 4);
                    position += 4;
                }
                std::memcpy(last.data() + at, value, e.size);
            }
            if (keep || !tagged) {
                std::memcpy(reply.data() + position, value, e.size);
                position += e.size;
            }
            at += e.size;
        }
        if (!changed_only) last.clear();
        if (!kept_any && !is_new) return;
        reply.resize(position < 44 ? 44 : position);
        const uint32_t header[] = {uint32_t(reply.size()), 0, REPLY_CLIENT_DATA, id, 0, define, flags, 1, 1, count};
        std::memcpy(reply.data(), header, 4);  // the size and version words are the transport's: compared from 8
        std::memcpy(reply.data() + 8, header + 2, sizeof header - 8);
        out.push_back(reply);
    }
};

struct PlainSession {
    std::map<uint32_t, PlainDefinition> definitions;
    std::vector<PlainRequest> requests;  // in the order of their ids
};

Message request_full(uint32_t request_id, uint32_t define_id, uint32_t flags, uint32_t origin, uint32_t interval,
                     uint32_t limit) {
    Message m(48, kCurrent, 0xF000003B, 5);
    m.put(16, 1u).put(20, request_id).put(24, define_id).put(28, uint32_t(PERIOD_SIM_FRAME)).put(32, flags);
    m.put(36, origin).put(40, interval).put(44, limit);
    return m;
}

class SharedLastValuesTest : public ClientDataTest {
protected:
    void Define(int32_t c, uint32_t define, size_t which) {
        for (const Piece& p : kTemplates[which]) Grow(c, define, p);
    }
    void Grow(int32_t c, uint32_t define, const Piece& p) {
        PlainDefinition& d = model_[c].definitions[define];
        const uint32_t datum = uint32_t(d.size()) + 1;
        ok(c, add(define, p.offset, p.size_or_code, p.epsilon, datum));
        d.push_back({p.offset, size_of(p.size_or_code), p.size_or_code, std::fabs(p.epsilon),
                     uint32_t(std::fabs(std::trunc(p.epsilon))), datum});
    }
    void Request(int32_t c, uint32_t define, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit) {
        PlainSession& s = model_[c];
        const uint32_t id = uint32_t(s.requests.size()) + 1;
        ok(c, request_full(id, define, flags, origin, interval, limit));
        s.requests.push_back({id, define, flags, interval, int32_t(origin), limit == 0, limit});
    }
    // A write of the whole area by the writer, its answers owed drained through the frames.
    void Write(const std::vector<uint8_t>& bytes) {
        ok(kA, set(1, 1, 0, bytes));
        area_ = bytes;
        Drain();
    }
    // A tagged write of the writer's eight-byte pieces at `at` (in eights).
    void WriteTagged(std::vector<uint8_t>& bytes, const std::vector<uint32_t>& at) {
        std::vector<uint8_t> data;
        for (uint32_t piece : at) {
            for (int i = 0; i < 4; ++i) data.push_back(uint8_t((piece + 1) >> (8 * i)));
            data.insert(data.end(), bytes.begin() + 8 * piece, bytes.begin() + 8 * piece + 8);
        }
        ok(kA, set(1, 2, 1, data));
        area_ = bytes;
        Drain();
    }
    void Drain() {
        for (int frame = 0; frame < 1000 && on_set_pending_writes(); ++frame) chain_execute(kChainFrame, 0, nullptr);
        ASSERT_EQ(0u, on_set_pending_writes());
        for (auto& [c, s] : model_)
            for (PlainRequest& r : s.requests) r.Tick(s.definitions.at(r.define), area_, expected_[c]);
        for (const Sent& sent : g.sent) {
            if (sent.connection == kA || sent.word(8) == REPLY_QUIT) continue;  // a session ended is told so
            EXPECT_EQ(REPLY_CLIENT_DATA, sent.word(8)) << "exception " << sent.word(12) << " to " << sent.connection;
            std::vector<uint8_t> bytes = sent.bytes;
            bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0;
            got_[sent.connection].push_back(bytes);
        }
        g.sent.clear();
    }
    // The writer's area, written whole (definition 1) or by its eight-byte pieces, tagged (definition 2).
    void Writer() {
        area(kA, "shared", kAreaSize);
        ok(kA, add(1, 0, int32_t(kAreaSize)));
        for (uint32_t piece = 0; piece < kAreaSize / 8; ++piece) ok(kA, add(2, 8 * piece, 8, 0, piece + 1));
    }
    // Every session left got the plain requests' answers; how many.
    size_t ExpectThePlainAnswers() {
        size_t answers = 0;
        for (const auto& [c, s] : model_) {
            SCOPED_TRACE("connection " + std::to_string(c));
            answers += got_[c].size();
            EXPECT_EQ(expected_[c].size(), got_[c].size());
            for (size_t i = 0; i < got_[c].size() && i < expected_[c].size(); ++i)
                if (expected_[c][i] != got_[c][i]) {
                    ADD_FAILURE() << "answer " << i << " differs";
                    break;
                }
        }
        return answers;
    }
    std::map<int32_t, PlainSession> model_;
    std::map<int32_t, std::vector<std::vector<uint8_t>>> expected_, got_;
    std::vector<uint8_t> area_ = std::vector<uint8_t>(kAreaSize, 0);
};

// Many sessions of changed-only, tagged and plain requests with origins, intervals and limits, over
// definitions alike, alike but for an epsilon, and changed between writes; writes that move every piece, some,
// only bytes no piece reads, or nothing, and sessions that end: every answer is the plain request's, and the
// values kept go with the last request holding them.
TEST_F(SharedLastValuesTest, EveryAnswerIsWhatARequestKeepingItsOwnCopySends) {
    constexpr int32_t kFirst = 10, kSessions = 12;
    std::mt19937 random(20261220);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    Writer();
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) {
        open(c);
        area(c, "shared");
        for (uint32_t define = 1; define <= 3; ++define) Define(c, define, pick(kTemplates.size()));
        for (int r = 0; r < 8; ++r) {
            static constexpr uint32_t kFlags[] = {DATA_REQUEST_FLAG_CHANGED, DATA_REQUEST_FLAG_CHANGED,
                                                  DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED,
                                                  DATA_REQUEST_FLAG_TAGGED, 0};
            static constexpr uint32_t kOrigins[] = {0, 0, 0, 1, 2}, kIntervals[] = {0, 0, 1, 2, 3},
                                      kLimits[] = {0, 0, 0, 0, 3};
            Request(c, 1 + uint32_t(pick(3)), kFlags[pick(5)], kOrigins[pick(5)], kIntervals[pick(5)],
                    kLimits[pick(5)]);
        }
    }
    static constexpr uint8_t kValues[] = {0, 1, 2, 3, 0x3F, 0x40, 0x80};
    std::vector<uint8_t> bytes(kAreaSize, 0);
    for (int step = 0; step < 400; ++step) {
        const size_t kind = pick(24);
        const int32_t c = kFirst + int32_t(pick(kSessions));
        if (kind < 3) {
            Write(bytes);  // the same bytes again
        } else if (kind < 5) {
            for (uint32_t i = 56; i < kAreaSize; ++i) bytes[i] = kValues[pick(7)];  // only the last definition reads
            Write(bytes);
        } else if (kind == 5 && model_.count(c)) {
            const uint32_t define = 1 + uint32_t(pick(3));  // changed between writes to pieces of another place
            ok(c, clear(define));
            model_[c].definitions[define].clear();
            Define(c, define, pick(kTemplates.size()));
            Write(bytes);  // the contents its last values came from
        } else if (kind == 6 && model_.count(c)) {
            const uint32_t define = 1 + uint32_t(pick(3));
            if (model_[c].definitions[define].size() < 6) Grow(c, define, {60, CLIENT_DATA_INT16, 1});
        } else if (kind == 7 && model_.count(c) && model_[c].requests.size() < 12) {
            Request(c, 1 + uint32_t(pick(3)), DATA_REQUEST_FLAG_CHANGED | (pick(2) ? DATA_REQUEST_FLAG_TAGGED : 0u),
                    0, 0, 0);
        } else if (kind == 9) {
            const uint32_t piece = uint32_t(pick(kAreaSize / 8));  // one piece of the writer's, by its datum id
            for (uint32_t i = 0; i < 3; ++i) bytes[8 * piece + pick(8)] = kValues[pick(7)];
            WriteTagged(bytes, {piece});
        } else if (kind >= 10 && kind < 16) {
            // A small move of one number: within some definitions' epsilons, beyond others'.
            static constexpr uint32_t kNumbers[] = {8, 36};
            int32_t number;
            const uint32_t at = kNumbers[kind % 2];
            std::memcpy(&number, bytes.data() + at, 4);
            number += 1 + int32_t(pick(3));
            std::memcpy(bytes.data() + at, &number, 4);
            Write(bytes);
        } else if (kind == 8 && step > 200 && model_.count(c) && model_.size() > 6) {
            close_session(c);
            model_.erase(c);
        } else {
            const size_t changes = 1 + pick(6);
            for (size_t i = 0; i < changes; ++i) bytes[pick(kAreaSize)] = kValues[pick(7)];
            Write(bytes);
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_LT(2000u, ExpectThePlainAnswers()) << "the sessions left answered";
    EXPECT_LT(0u, client_data_kept_bytes);
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) close_session(c);
    ended_sessions_leave();
    EXPECT_EQ(0u, client_data_kept_bytes) << "the values kept went with their last holders";
}

// Sessions of changed-only requests alone, of every interval, origin and limit, under runs of writes of the same
// bytes (rounds a session skips, having found every request quiet) broken by writes that move pieces, bytes no
// piece reads or a number within some epsilons: each skipped round counts toward every request's interval and
// limit as a walked one does, so every answer comes on the plain request's write, and a limited request goes
// after the write that gave its last answer.
TEST_F(SharedLastValuesTest, SkippedQuietRoundsCountTowardIntervalsAndLimits) {
    constexpr int32_t kFirst = 10, kSessions = 10;
    std::mt19937 random(20261221);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    Writer();
    // Half the sessions ask through one definition of pieces that leave bytes out, every write: their requests'
    // last values are one record, and a write that moves none of its pieces is skipped too.
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) {
        const bool one_record = c % 2 == 0;
        open(c);
        area(c, "shared");
        static constexpr size_t kLeavingBytesOut[] = {0, 2, 4};
        for (uint32_t define = 1; define <= 2; ++define)
            Define(c, define, one_record ? kLeavingBytesOut[pick(3)] : pick(kTemplates.size()));
        for (int r = 0; r < 6; ++r) {
            static constexpr uint32_t kOrigins[] = {0, 0, 1, 3}, kIntervals[] = {0, 1, 2, 3, 5, 7},
                                      kLimits[] = {0, 0, 2, 4, 9};
            Request(c, one_record ? 1 : 1 + uint32_t(pick(2)),
                    DATA_REQUEST_FLAG_CHANGED | (pick(2) ? DATA_REQUEST_FLAG_TAGGED : 0u),
                    one_record ? 0 : kOrigins[pick(4)], kIntervals[pick(one_record ? 2 : 6)], kLimits[pick(5)]);
        }
    }
    const ClientDataArea* shared = client_data_area_find("shared");
    ASSERT_NE(nullptr, shared);
    auto live = [&] {  // the plain requests not finished, as the index should hold them
        size_t count = 0;
        for (const auto& [c, s] : model_)
            for (const PlainRequest& r : s.requests) count += r.unlimited || r.remaining > 0;
        return count;
    };
    std::vector<uint8_t> bytes(kAreaSize, 0);
    for (int step = 0; step < 120; ++step) {
        for (size_t same = 1 + pick(8); same > 0; --same) {
            Write(bytes);
            if (HasFatalFailure()) return;
            ASSERT_EQ(live(), on_set_request_count(shared)) << "step " << step;
        }
        const size_t kind = pick(4);
        if (kind == 0) {
            bytes[56 + pick(8)] ^= uint8_t(1 + pick(255));  // a piece of some definitions only
        } else if (kind == 1) {
            int32_t number;  // within some epsilons, beyond others
            std::memcpy(&number, bytes.data() + 8, 4);
            number += 1 + int32_t(pick(3));
            std::memcpy(bytes.data() + 8, &number, 4);
        } else {
            bytes[pick(kAreaSize)] ^= uint8_t(1 + pick(255));
        }
        Write(bytes);
        if (HasFatalFailure()) return;
    }
    EXPECT_LT(500u, ExpectThePlainAnswers());
    EXPECT_LT(0u, live()) << "unlimited requests stay";
    EXPECT_GT(size_t(kSessions) * 6, live()) << "some limited requests finished";
}

// Sessions reading an area written whole by kA through definition 1 of the pieces given.
class ReadersTest : public ClientDataTest {
protected:
    static void readers(int32_t first, int32_t count, const std::string& name, uint32_t size,
                        const std::vector<Piece>& pieces) {
        area(kA, name, size);
        ok(kA, add(1, 0, int32_t(size)));
        for (int32_t c = first; c < first + count; ++c) {
            open(c);
            area(c, name);
            for (const Piece& p : pieces) ok(c, add(1, p.offset, p.size_or_code, p.epsilon));
        }
    }
};

// Requests first answered from different writes keep different last values while nothing moves past them: a
// session whose requests hold ten such records skips the rounds of writes that move none of them (bytes outside
// every piece, a number within its epsilon), and answers all of them again when a piece moves.
TEST_F(ReadersTest, RoundsOfRequestsHoldingTenRecordsAreSkippedWhileNothingMovesThem) {
    constexpr int32_t kFirst = 10, kSessions = 4;
    constexpr uint32_t kSize = 8192, kEach = 10;
    readers(kFirst, kSessions, "few records", kSize, {{0, 64, 0}, {64, CLIENT_DATA_FLOAT64, 1.0f}, {4096, 64, 0}});
    std::vector<uint8_t> bytes(kSize, 0);
    auto write = [&](uint8_t outside, double number, uint8_t inside = 0) {
        bytes[2048] = outside;
        bytes[8] = inside;
        std::memcpy(bytes.data() + 64, &number, 8);
        ok(kA, set(1, 1, 0, bytes));
        for (int frame = 0; frame < 1000 && on_set_pending_writes(); ++frame) chain_execute(kChainFrame, 0, nullptr);
        const size_t sent = g.sent.size();
        g.sent.clear();
        return sent;
    };
    auto requests = [&](uint32_t first) {
        for (int32_t c = kFirst; c < kFirst + kSessions; ++c)
            for (uint32_t id = first; id < first + kEach; ++id)
                ok(c, request_data(1, id, 1, PERIOD_ON_SET,
                                   DATA_REQUEST_FLAG_CHANGED | (id % 2 ? DATA_REQUEST_FLAG_TAGGED : 0u)));
    };
    // Each batch of requests first answered by a write of its own: as many records as batches (more than the few
    // a round once kept).
    constexpr uint8_t kBatches = 10;
    for (uint8_t b = 0; b < kBatches; ++b) {
        requests(1 + b * kEach);
        EXPECT_EQ(size_t(kSessions) * kEach, write(b + 1, 100.0 + 0.0625 * b)) << "the new requests only, batch " << int(b);
    }
    EXPECT_EQ(0u, write(kBatches + 1, 100.0)) << "every request quiet";
    const uint64_t skipped = on_set_rounds_skipped();
    for (uint8_t k = kBatches + 2; k < kBatches + 7; ++k)
        EXPECT_EQ(0u, write(k, 100.25 + 0.125 * (k % 2))) << "write " << int(k);
    EXPECT_EQ(5u * kSessions, on_set_rounds_skipped() - skipped) << "each session's round of every write skipped";
    EXPECT_EQ(size_t(kSessions) * kBatches * kEach, write(kBatches + 7, 100.25, 1)) << "a piece moved: every request answers";
    EXPECT_EQ(0u, write(kBatches + 8, 100.5, 1));
    EXPECT_EQ(size_t(kSessions) * kBatches * kEach, write(kBatches + 9, 102.0, 1)) << "past every epsilon";
}

// Requests whose values moved past their last answer with a piece held back by its epsilon share the values that
// follow their shared last ones: one record for all of them again, not one each.
TEST_F(ReadersTest, ValuesHeldBackByAnEpsilonStayShared) {
    constexpr int32_t kFirst = 10, kSessions = 4;
    constexpr uint32_t kRequests = 50, kSize = 4096;
    readers(kFirst, kSessions, "held back", kClientDataMaxSize,
            {{0, int32_t(kSize), 0}, {kSize, CLIENT_DATA_FLOAT64, 1.0f}});
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c)
        for (uint32_t r = 1; r <= kRequests; ++r)
            ok(c, request_data(1, r, 1, PERIOD_SIM_FRAME,
                               DATA_REQUEST_FLAG_CHANGED | (r % 2 ? DATA_REQUEST_FLAG_TAGGED : 0u)));
    std::vector<uint8_t> bytes(kClientDataMaxSize, 0);
    auto write = [&](uint8_t value, double number, size_t answered) {
        std::memset(bytes.data(), value, kSize);
        std::memcpy(bytes.data() + kSize, &number, 8);
        ok(kA, set(1, 1, 0, bytes));
        for (int frame = 0; frame < 1000 && on_set_pending_writes(); ++frame) chain_execute(kChainFrame, 0, nullptr);
        EXPECT_EQ(answered, g.sent.size());
        g.sent.clear();
    };
    write(1, 100.0, size_t(kSessions) * kRequests);
    const size_t one = client_data_kept_bytes;
    EXPECT_GT(2 * kSize, one) << "one layout and one snapshot";
    for (int round = 2; round < 6; ++round) {
        write(uint8_t(round), 100.0 + 0.25 * (round % 2), size_t(kSessions) * kRequests);
        EXPECT_EQ(one, client_data_kept_bytes) << "round " << round << ": one snapshot for every request again";
    }
    write(5, 101.5, size_t(kSessions) * kRequests);  // past the epsilon: every piece's bytes now
    EXPECT_EQ(one, client_data_kept_bytes);
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) close_session(c);
    ended_sessions_leave();
    EXPECT_EQ(0u, client_data_kept_bytes);
}

// Sessions of many changed-only requests through definitions of the same pieces hold one record of those pieces
// and one of the bytes their answers came from, however many they are; each session's bound still counts a copy
// per request, so that what it refuses stays as it was.
TEST_F(ClientDataTest, RequestsAnsweredFromTheSameContentsThroughTheSamePiecesKeepOneCopy) {
    constexpr int32_t kFirst = 10, kSessions = 4;
    constexpr uint32_t kRequests = 50, kSize = 4096;
    area(kA, "one copy", kClientDataMaxSize);
    ok(kA, add(1, 0, int32_t(kClientDataMaxSize)));
    listeners(kFirst, kSessions, "one copy", 16, kSize, kRequests,
              [](uint32_t id) { return DATA_REQUEST_FLAG_CHANGED | (id % 2 ? DATA_REQUEST_FLAG_TAGGED : 0u); });
    auto write = [&](uint8_t value) {
        ok(kA, set(1, 1, 0, std::vector<uint8_t>(kClientDataMaxSize, value)));
        for (int frame = 0; frame < 1000 && on_set_pending_writes(); ++frame) chain_execute(kChainFrame, 0, nullptr);
        EXPECT_EQ(size_t(kSessions) * kRequests, g.sent.size()) << "every request answered the move";
        g.sent.clear();
    };
    write(1);
    const size_t one = client_data_kept_bytes;
    EXPECT_LT(kSize, one);
    EXPECT_GT(2 * kSize, one) << "one layout and one snapshot for all " << kSessions * kRequests << " requests";
    write(2);
    EXPECT_EQ(one, client_data_kept_bytes) << "the values of the first write went with their last holder";
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) {
        const ClientRequests* state = client_requests_find(c + 100);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(kRequests / 2 * (size_t(kSize) + 40) + kRequests / 2 * (size_t(kSize) + 44), state->last_values_bytes);
    }
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) close_session(c);
    ended_sessions_leave();
    EXPECT_EQ(0u, client_data_kept_bytes);
}

// Values no two requests share count toward the server's bound on what is kept besides each session's: past
// it a changed-only request is refused, and what its holders give back may be kept again.
TEST_F(ClientDataTest, ValuesKeptPastTheServersBoundAreRefused) {
    constexpr int32_t kFirst = 10, kSessions = 18;
    constexpr uint32_t kDefinitions = 500, kWide = 8000;  // each session's 500 answers stay within its own bound
    area(kA, "bounded", kClientDataMaxSize);
    ok(kA, add(1, 0, int32_t(kClientDataMaxSize)));
    for (int32_t c = kFirst; c < kFirst + kSessions; ++c) {
        open(c);
        area(c, "bounded");
        for (uint32_t d = 1; d <= kDefinitions; ++d) {  // pieces of their own in every definition of every session
            ok(c, add(d, uint32_t(c - kFirst), int32_t(kWide)));
            ok(c, add(d, d, 8));
            ok(c, request_data(1, d, d, PERIOD_SIM_FRAME, DATA_REQUEST_FLAG_CHANGED));
        }
    }
    auto write = [&](uint8_t value) {
        std::map<uint32_t, size_t> by_reply;  // exceptions by code + 1000
        auto count = [&] {
            for (const Sent& s : g.sent) ++by_reply[s.word(8) == REPLY_EXCEPTION ? 1000 + s.word(12) : s.word(8)];
            g.sent.clear();
        };
        ok(kA, set(1, 1, 0, std::vector<uint8_t>(kClientDataMaxSize, value)));
        count();
        for (int frame = 0; frame < 5000 && on_set_pending_writes(); ++frame) {
            chain_execute(kChainFrame, 0, nullptr);
            count();
        }
        return by_reply;
    };
    const auto first = write(1);
    const size_t refused = first.count(1000 + EXCEPTION_TOO_MANY_OBJECTS) ? first.at(1000 + EXCEPTION_TOO_MANY_OBJECTS) : 0;
    EXPECT_LT(0u, refused);
    EXPECT_EQ(size_t(kSessions) * kDefinitions, first.at(REPLY_CLIENT_DATA) + refused) << "answered or refused";
    EXPECT_GE(kMaxClientDataKeptBytes, client_data_kept_bytes);
    EXPECT_LT(kMaxClientDataKeptBytes - 2 * (kWide + 512), client_data_kept_bytes) << "refused at the bound only";
    for (int32_t c = kFirst; c < kFirst + 4; ++c) close_session(c);
    ended_sessions_leave();
    const auto second = write(2);
    EXPECT_EQ(0u, second.count(1000 + EXCEPTION_TOO_MANY_OBJECTS)) << "what the sessions that ended held is free again";
    EXPECT_EQ(size_t(kSessions - 4) * kDefinitions, second.at(REPLY_CLIENT_DATA));
    for (int32_t c = kFirst + 4; c < kFirst + kSessions; ++c) close_session(c);
    ended_sessions_leave();
    EXPECT_EQ(0u, client_data_kept_bytes);
}

}  // namespace
