#include "tests/fuzz/test_support/fuzz_run.hxx"

#include <cstdio>
#include <map>
#include <set>
#include <mutex>

#include "test_thread.hxx"
#include "tests/fuzz/test_support/fuzz_requests.hxx"
#include "tests/fuzz/test_support/fuzz_resources.hxx"

namespace fuzz {

namespace {

struct Shared {
    volatile LONG stop = 0;
    volatile LONG actions = 0, messages = 0, connections = 0;
    uint32_t action_mask = 0xFFFFFFFF;
    volatile LONG grow_next = 0;  // the families take turns
    std::mutex growth_lock;
    std::vector<GrowReport> growth;
    bool stopping() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&stop), 0, 0) != 0; }
};

// Sleeps in small steps so that a stop is not kept waiting.
void pause(Shared& shared, DWORD ms) {
    for (DWORD slept = 0; slept < ms && !shared.stopping(); slept += 20) Sleep(ms - slept < 20 ? ms - slept : 20);
}

// Reads and drops whatever arrives within the time.
void drain(vlwire::Connection& c, DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && c.read(ms - (GetTickCount() - start))) {
    }
}

class Worker {
public:
    Worker(const std::vector<Channel>& channels, Shared& shared, uint64_t seed)
        : channels_(channels), shared_(shared), random_(seed) {}

    void run() {
        while (!shared_.stopping()) {
            const Channel& channel = channels_[random_.below(static_cast<uint32_t>(channels_.size()))];
            const uint32_t draw = random_.below(12);  // resources take two turns in twelve
            const uint32_t action = draw > 10 ? 10 : draw;
            if (!(shared_.action_mask & (1u << action))) continue;
            InterlockedIncrement(&shared_.actions);
            switch (action) {
                case 0: case 1: case 2: mutated_session(channel); break;
                case 3: broken_stream(channel); break;
                case 4: churn(channel); break;
                case 5: half_sent(channel); break;
                case 6: never_reads(channel); break;
                case 7: never_sends(channel); break;
                case 8: crowd(channel); break;
                case 9: valid_session(channel); break;
                default: grow(channel);
            }
        }
    }

private:
    std::unique_ptr<vlwire::Connection> open_connection(const Channel& channel) {
        auto c = connect(channel);
        if (c) InterlockedIncrement(&shared_.connections);
        return c;
    }
    bool send(vlwire::Connection& c, const vlwire::Bytes& bytes) {
        InterlockedIncrement(&shared_.messages);
        const vlwire::Message m(bytes);
        char line[160];
        std::snprintf(line, sizeof line, "%lu %s size word %u (%zu bytes) version %u id 0x%08X send id %u",
                      GetTickCount(), c.describe().c_str(), m.size(), bytes.size(), m.version(), m.id(), m.u32(12));
        if (recent_.size() >= kRecent) recent_.erase(recent_.begin());
        recent_.push_back(line);
        return c.write(bytes);
    }
    // A connection whose Open was answered; null when the host did not.
    std::unique_ptr<vlwire::Connection> session(const Channel& channel) {
        auto c = open_connection(channel);
        if (!c || !send(*c, vlwire::open_request(++send_id_, "fuzz worker"))) return nullptr;
        auto reply = c->read(3000);
        return reply && reply->id() == vlwire::kReplyOpen ? std::move(c) : nullptr;
    }

    // Well-framed requests with mutated ids, sizes, counts, strings, versions and fields.
    void mutated_session(const Channel& channel) {
        auto c = session(channel);
        if (!c) return;
        const uint32_t count = 1 + random_.below(300);
        for (uint32_t i = 0; i < count && !shared_.stopping(); ++i) {
            if (!send(*c, mutated_request(random_, ++send_id_))) return;
            if (random_.chance(3)) drain(*c, 5);
        }
        drain(*c, 50 + random_.below(200));
        if (random_.chance(30)) send(*c, vlwire::close_request(++send_id_));
    }

    // Size words 0 to 15, huge or negative, with or without a session, or a mutated Open.
    void broken_stream(const Channel& channel) {
        auto c = random_.chance(50) ? session(channel) : open_connection(channel);
        if (!c) return;
        if (random_.chance(30))
            send(*c, mutated_open(random_, ++send_id_));
        else
            send(*c, broken_framing(random_));
        drain(*c, 100 + random_.below(300));
    }

    // Connect, Open and close in several manners.
    void churn(const Channel& channel) {
        const uint32_t count = 1 + random_.below(15);
        for (uint32_t i = 0; i < count && !shared_.stopping(); ++i) {
            auto c = open_connection(channel);
            if (!c) continue;
            switch (random_.below(4)) {
                case 0: break;  // gone at once
                case 1: send(*c, vlwire::open_request(++send_id_, "churn")); break;  // gone before the reply
                case 2: {
                    const vlwire::Bytes open = vlwire::open_request(++send_id_, "churn");
                    send(*c, vlwire::Bytes(open.begin(), open.begin() + 1 + random_.below(295)));  // half an Open
                    break;
                }
                default:
                    send(*c, vlwire::open_request(++send_id_, "churn"));
                    c->read(2000);
                    send(*c, vlwire::test_request(++send_id_, 1));
            }
        }
    }

    // A message sent in pieces, the rest late.
    void half_sent(const Channel& channel) {
        auto c = session(channel);
        if (!c) return;
        const vlwire::Bytes m = random_.chance(50) ? vlwire::test_request(++send_id_, 7) : mutated_request(random_, ++send_id_);
        const size_t cut = 1 + random_.below(static_cast<uint32_t>(m.size() - 1));
        send(*c, vlwire::Bytes(m.begin(), m.begin() + cut));
        pause(shared_, 100 + random_.below(1500));
        if (random_.chance(85)) c->write(m.data() + cut, m.size() - cut);
        drain(*c, 200);
    }

    // Asks for data every frame and reads nothing for a while.
    void never_reads(const Channel& channel) {
        auto c = session(channel);
        if (!c) return;
        send(*c, vlwire::add_to_data_definition(++send_id_, 1, "PLANE ALTITUDE", "feet", vlwire::kFloat64));
        send(*c, vlwire::request_data_on_sim_object(++send_id_, 1, 1, vlwire::kUserObject, vlwire::kVisualFrame));
        send(*c, vlwire::subscribe_to_system_event(++send_id_, 2, "Frame"));
        pause(shared_, 1000 + random_.below(4000));
    }

    // Connected, and silent: a TCP client is closed as inactive after three seconds.
    void never_sends(const Channel& channel) {
        auto c = open_connection(channel);
        if (c) pause(shared_, 1000 + random_.below(4000));
    }

    // Many clients at once, each with its Open.
    void crowd(const Channel& channel) {
        std::vector<std::unique_ptr<vlwire::Connection>> all;
        const uint32_t count = 4 + random_.below(12);
        for (uint32_t i = 0; i < count; ++i)
            if (auto c = open_connection(channel)) {
                send(*c, vlwire::open_request(++send_id_, "crowd"));
                all.push_back(std::move(c));
            }
        for (auto& c : all) {
            c->read(2000);
            send(*c, vlwire::test_request(++send_id_, 3));
        }
        for (auto& c : all) drain(*c, 20);
    }

    // Short valid conversations that reach state deeper than a single request.
    void valid_session(const Channel& channel) {
        auto c = session(channel);
        if (!c) return;
        for (int round = 0; round < 3 && !shared_.stopping(); ++round)
            for (const vlwire::Bytes& m : valid_script(random_, &send_id_))
                if (!send(*c, m)) return;
        drain(*c, 300 + random_.below(700));
    }

    // Makes things of one family, a batch at a time, until a request is refused
    // past a bound (or the cap), then ends the session: what it made must go.
    void grow(const Channel& channel) {
        const auto& families = grow_families();
        const size_t family = static_cast<size_t>(InterlockedIncrement(&shared_.grow_next)) % families.size();
        auto c = session(channel);
        if (!c) return;
        // Observers outlive their sessions: a later run of the same seed (the warm-up's) takes new names.
        static volatile LONG serial = 0;
        const uint32_t serial_bits = static_cast<uint32_t>(InterlockedIncrement(&serial)) << 20;
        const uint32_t key = static_cast<uint32_t>(random_.next()) ^ serial_bits;
        std::map<uint32_t, uint32_t> made_by;  // send id -> the thing's number
        std::set<uint32_t> failed;              // numbers whose request was refused for another reason
        uint32_t made = 0;
        bool refused = false;
        constexpr uint32_t kEcho = 0x6F77;
        const uint32_t cap = families[family].cap;
        while (!refused && made < cap && !shared_.stopping()) {
            for (int i = 0; i < 50 && made < cap; ++i, ++made) {
                if (!send(*c, families[family].make(key, ++send_id_, made))) return;
                made_by[send_id_] = made;
            }
            if (!send(*c, vlwire::test_request(++send_id_, kEcho))) return;
            for (;;) {
                auto m = c->read(15000);
                if (!m) return;  // no echo: the watchers say whether the host kept serving
                if (m->id() == vlwire::kReplyTestEcho && m->u32(28) == kEcho) break;
                auto at = made_by.find(m->u32(16));
                if (m->id() != vlwire::kReplyException || at == made_by.end()) continue;
                if (!is_bound_refusal(m->u32(12))) {
                    failed.insert(at->second);
                } else {
                    if (!refused) made = at->second;
                    refused = true;
                }
            }
        }
        // What the session made: its requests before the refusal that were not refused themselves.
        const uint32_t sent = made;
        for (uint32_t n : failed)
            if (n < sent) --made;
        std::lock_guard<std::mutex> hold(shared_.growth_lock);
        if (shared_.growth.size() < families.size()) shared_.growth.resize(families.size());
        GrowReport& r = shared_.growth[family];
        r.family = families[family].name;
        ++r.sessions;
        r.refused += refused;
        r.made += made;
        if (made > r.most) r.most = made;
    }

public:
    static constexpr size_t kRecent = 40;
    std::vector<std::string> recent_;

private:
    const std::vector<Channel>& channels_;
    Shared& shared_;
    Random random_;
    uint32_t send_id_ = 0;
};

// The well-behaved client of one channel: Test after Test, each answered in order within the bound.
void watch(const Channel& channel, Shared& shared, DWORD bound_ms, WatcherReport* report) {
    report->channel = channel.name;
    std::unique_ptr<vlwire::Connection> c;
    uint32_t send_id = 0, type = 0;
    while (!shared.stopping()) {
        if (!c) {
            std::string error;
            c = connect(channel, &error);
            auto reply = c ? vlwire::exchange(*c, vlwire::open_request(++send_id, "fuzz watcher"), bound_ms)
                           : std::nullopt;
            if (!reply || reply->id() != vlwire::kReplyOpen) {
                report->faults.push_back("no session: " + (c ? vlwire::describe(reply.value_or(vlwire::Message{}))
                                                             : error));
                c.reset();
                pause(shared, 500);
                continue;
            }
        }
        ++type;
        const DWORD start = GetTickCount();
        auto echo = vlwire::exchange(*c, vlwire::test_request(++send_id, type), bound_ms);
        const DWORD spent = GetTickCount() - start;
        if (!echo || echo->id() != vlwire::kReplyTestEcho || echo->u32(28) != type) {
            char text[160];
            std::snprintf(text, sizeof text, "Test %u: %s after %lu ms", type,
                          echo ? vlwire::describe(*echo).c_str() : "no answer", spent);
            report->faults.push_back(text);
            c.reset();  // a fresh session, so one fault is not counted again and again
            continue;
        }
        ++report->answered;
        if (spent > report->slowest_ms) report->slowest_ms = spent;
        pause(shared, 10);
    }
}

}  // namespace

std::unique_ptr<vlwire::Connection> connect(const Channel& channel, std::string* error) {
    if (channel.family) return vlwire::connect_tcp(channel.family, channel.port, error);
    return vlwire::connect_pipe(channel.pipe, 2000, error);
}

RunReport run(const std::vector<Channel>& channels, const RunSettings& settings, bool (*alive)(void*),
              void* context) {
    Shared shared;
    shared.action_mask = settings.action_mask;
    RunReport report;
    report.watchers.resize(channels.size());
    std::vector<test_support::Thread> threads;
    for (size_t i = 0; i < channels.size(); ++i)
        threads.emplace_back([&, i] { watch(channels[i], shared, settings.answer_bound_ms, &report.watchers[i]); });
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < settings.workers; ++w) {
        // Each worker's own sequence, replayable from the run's seed.
        workers.push_back(std::make_unique<Worker>(channels, shared, settings.seed * 0x9E3779B97F4A7C15ull + w + 1));
        Worker* worker = workers.back().get();
        threads.emplace_back([worker] { worker->run(); });
    }
    for (DWORD waited = 0; waited < settings.seconds * 1000; waited += 100) {
        if (alive && !alive(context)) break;
        Sleep(100);
    }
    InterlockedExchange(&shared.stop, 1);
    for (auto& t : threads) t.join();
    for (auto& w : workers) report.recent.push_back(w->recent_);
    for (GrowReport& g : shared.growth)
        if (!g.family.empty()) report.growth.push_back(g);
    report.actions = shared.actions, report.messages = shared.messages, report.connections = shared.connections;
    return report;
}

}  // namespace fuzz
