// The fuzzer against the host over TCP and the named pipe: seeded hostile
// clients (mutated requests, broken framing, churn, half-sent messages,
// clients that never read or never send, crowds) while one well-behaved client
// per channel must get every Test answered, in order, within a bound; at the
// end the host's handles and memory and the wineserver's memory are back near
// where they started.
//
// FUZZ_SECONDS (default 40), FUZZ_SEED (default: from the clock),
// FUZZ_WORKERS (default 6) and FUZZ_ACTIONS (a mask of the kinds of action,
// fuzz_run.hxx) choose the run, FUZZ_ROWS=first-last narrows the requests and
// FUZZ_CHANNELS=<part of a name> the channels;
// the seed is printed (and appended to FUZZ_SEED_LOG when set) so that a
// failing run can be played again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "clients/wire/host_process.hxx"
#include "host_resources.hxx"
#include "test_support.hxx"
#include "tests/fuzz/test_support/fuzz_requests.hxx"
#include "tests/fuzz/test_support/fuzz_resources.hxx"
#include "tests/fuzz/test_support/fuzz_run.hxx"

namespace {

unsigned long long env_number(const char* name, unsigned long long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

std::string read_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

// A host that ended: its exit code, its crash report (what the error-reporting
// client was given: the faulting thread and address, the attached files) and
// the seeds to play the run again.
void print_host_end(vlwire::HostProcess& host, const fuzz::RunSettings& settings) {
    std::printf("fuzz: the host ended (exit code 0x%08lX)\n", host.exit_code());
    const std::string report = read_text(host.crash_report_path());
    if (report.empty()) {
        std::printf("fuzz: no crash report at %s\n", host.crash_report_path().c_str());
    } else {
        std::printf("fuzz: crash report %s:\n", host.crash_report_path().c_str());
        for (size_t start = 0; start < report.size();) {
            size_t end = report.find('\n', start);
            if (end == std::string::npos) end = report.size();
            std::printf("fuzz: report| %s\n", report.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    if (const char* log = std::getenv("FUZZ_SEED_LOG")) {
        const std::string seeds = read_text(log);
        std::printf("fuzz: the last seeds of %s:\n", log);
        size_t from = seeds.size(), lines = 0;
        while (from > 0 && lines <= 5)
            if (seeds[--from] == '\n') ++lines;
        std::printf("%s", seeds.substr(lines > 5 ? from + 1 : 0).c_str());
    }
    std::printf("fuzz: replay with FUZZ_SEED=%llu FUZZ_SECONDS=%lu FUZZ_WORKERS=%d\n",
                static_cast<unsigned long long>(settings.seed), settings.seconds, settings.workers);
}

TEST(FuzzRequests, NoMutationReachesARequestThatLoadsSavesOrChangesTheFlight) {
    fuzz::Random random(12345);
    for (int i = 0; i < 20000; ++i) {
        const vlwire::Message m(fuzz::mutated_request(random, i));
        ASSERT_FALSE(fuzz::reaches_forbidden(m.id(), m.version())) << std::hex << m.id() << " v" << m.version();
        // A timeout request cut short of its field is refused by its size rule and holds no timeout.
        if (m.id() == 0xF0000060 && m.bytes().size() >= 20) {
            float seconds;
            memcpy(&seconds, m.bytes().data() + 16, 4);
            EXPECT_LE(seconds, 0.2f);
        }
    }
    // The walk of a protocol-21 client reaches FlightSave's later variants from its protocol-2 id only.
    EXPECT_TRUE(fuzz::reaches_forbidden(0xF000003E, 21));
    EXPECT_TRUE(fuzz::reaches_forbidden(0xF000003E, 2));
    EXPECT_FALSE(fuzz::reaches_forbidden(0xF0000003, 21));
    EXPECT_FALSE(fuzz::reaches_forbidden(0xF000003E, 22));  // no client has that version: refused as it stands
    EXPECT_LT(fuzz::safe_rows().size(), fuzz::request_rows().size());
}

// Every request the fuzzer may send, cut at every byte of its body and sized at the limits of its rule, on one
// session: each size off the rule is answered with exception 2 (index 0) once for every layout of its id that
// does not take it, and nothing else of that kind; the sizes that fit are carried out. A second client's Test
// is answered after every request kind. The generator's seed is fixed, so a failure repeats.
TEST(Fuzz, EveryRequestCutAtEveryByteOrSizedAtItsLimitsIsAnsweredByItsSizeRule) {
    vlwire::HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000)) << "the host is not serving";
    ASSERT_NE(host.port_v4(), 0u) << "no TCP endpoint";
    auto open = [&](const fuzz::Channel& channel, const char* name) {
        std::string error;
        auto c = fuzz::connect(channel, &error);
        EXPECT_TRUE(c) << error;
        if (!c || !c->write(vlwire::open_request(1, name))) return decltype(c){};
        auto reply = c->read(30000);
        EXPECT_TRUE(reply && reply->id() == vlwire::kReplyOpen) << name;
        return reply && reply->id() == vlwire::kReplyOpen ? std::move(c) : decltype(c){};
    };
    auto sweeper = open({"TCP IPv4", AF_INET, host.port_v4(), ""}, "sweep");
    auto watcher = open({"pipe", 0, 0, vlwire::kDefaultPipe}, "sweep watcher");
    ASSERT_TRUE(sweeper && watcher);

    fuzz::Random random(20261221);
    uint32_t send_id = 1, watcher_id = 1, swept = 0;
    for (const fuzz::RequestRow& row : fuzz::safe_rows()) {
        if (fuzz::reaches_forbidden(row.id, vlwire::kProtocolVersion)) continue;
        std::map<uint32_t, uint32_t> expected, refused;  // send id: exceptions 2 with index 0
        std::map<uint32_t, uint32_t> sizes;
        vlwire::Bytes batch;
        for (const vlwire::Bytes& bytes : fuzz::sized_requests(row, random, &send_id)) {
            const vlwire::Message m(bytes);
            expected[m.u32(12)] = fuzz::size_refusals(row.id, m.size());
            sizes[m.u32(12)] = m.size();
            batch.insert(batch.end(), bytes.begin(), bytes.end());
        }
        swept += static_cast<uint32_t>(expected.size());
        const uint32_t marker = 0x5EED0000u + send_id;
        const vlwire::Bytes test = vlwire::test_request(++send_id, marker);
        batch.insert(batch.end(), test.begin(), test.end());
        ASSERT_TRUE(sweeper->write(batch)) << row.name;
        for (;;) {
            auto m = sweeper->read(60000);
            ASSERT_TRUE(m) << row.name << ": no echo of the Test behind its sizes";
            if (m->id() == vlwire::kReplyTestEcho && m->u32(28) == marker) break;
            if (m->id() == vlwire::kReplyException && m->u32(12) == 2 && m->u32(20) == 0) ++refused[m->u32(16)];
        }
        for (const auto& [id, count] : expected)
            EXPECT_EQ(refused[id], count) << row.name << " of " << sizes[id] << " bytes";
        for (const auto& [id, count] : refused)
            EXPECT_TRUE(expected.count(id)) << row.name << ": exception 2 for send id " << id << ", not of the sweep";
        auto echo = vlwire::exchange(*watcher, vlwire::test_request(++watcher_id, 7), 30000);
        ASSERT_TRUE(echo && echo->id() == vlwire::kReplyTestEcho) << "the watcher is not answered after " << row.name;
        if (HasFailure()) break;  // one kind's faults are enough to read
    }
    std::printf("fuzz: %u requests of %zu kinds swept\n", swept, fuzz::safe_rows().size());
    if (!HasFailure()) {
        EXPECT_GT(swept, 10000u);
    }
    ASSERT_TRUE(host.running()) << "the host ended during the sweep";
    EXPECT_FALSE(sweeper->closed());
    EXPECT_EQ(host.stop(), 0u);
}

TEST(Fuzz, TheHostKeepsServingHostileClientsAndGivesBackWhatTheyTook) {
    fuzz::RunSettings settings;
    settings.seconds = static_cast<DWORD>(env_number("FUZZ_SECONDS", 40));
    settings.seed = env_number("FUZZ_SEED", (static_cast<unsigned long long>(GetTickCount()) << 16) ^ GetCurrentProcessId());
    settings.workers = static_cast<int>(env_number("FUZZ_WORKERS", 6));
    settings.action_mask = static_cast<uint32_t>(env_number("FUZZ_ACTIONS", 0xFFFFFFFF));
    std::printf("fuzz: seed %llu, %lu s, %d workers (replay: FUZZ_SEED=%llu FUZZ_SECONDS=%lu FUZZ_WORKERS=%d)\n",
                static_cast<unsigned long long>(settings.seed), settings.seconds, settings.workers,
                static_cast<unsigned long long>(settings.seed), settings.seconds, settings.workers);
    if (const char* log = std::getenv("FUZZ_SEED_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%llu %lu %d\n", static_cast<unsigned long long>(settings.seed), settings.seconds,
                         settings.workers);
            std::fclose(f);
        }
    }

    vlwire::HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000)) << "the host is not serving";
    std::vector<fuzz::Channel> channels;
    if (host.port_v4()) channels.push_back({"TCP IPv4", AF_INET, host.port_v4(), ""});
    if (host.port_v6()) channels.push_back({"TCP IPv6", AF_INET6, host.port_v6(), ""});
    channels.push_back({"pipe", 0, 0, vlwire::kDefaultPipe});
    ASSERT_GE(channels.size(), 2u) << "no TCP endpoint";
    if (const char* only = std::getenv("FUZZ_CHANNELS")) {  // e.g. "pipe" or "IPv4": the channels whose name holds it
        std::vector<fuzz::Channel> kept;
        for (const fuzz::Channel& c : channels)
            if (c.name.find(only) != std::string::npos) kept.push_back(c);
        if (!kept.empty()) channels = kept;
    }

    // Warm: the first sessions fill the server's pools and tables.
    fuzz::RunSettings warm = settings;
    warm.seconds = 3;
    warm.workers = 2;
    fuzz::run(channels, warm);
    Sleep(5000);  // the four-second poll re-arms what the warm-up closed
    if (!host.running()) print_host_end(host, settings);
    ASSERT_TRUE(host.running()) << "the host ended during the warm-up";
    const DWORD pid = host.process_id();
    const long handles = host_resources::handle_count(pid);
    const long memory = host_resources::process_kib(pid);
    const long server_memory = host_resources::wineserver_kib();

    auto alive = [](void* h) { return static_cast<vlwire::HostProcess*>(h)->running(); };
    const fuzz::RunReport report = fuzz::run(channels, settings, alive, &host);
    if (!host.running()) {
        // What the host was last given, and what it said.
        for (const auto& worker : report.recent)
            for (const std::string& line : worker) std::printf("fuzz: sent %s\n", line.c_str());
        for (const std::string& line : host.lines()) std::printf("host| %s\n", line.c_str());
        print_host_end(host, settings);
    }
    std::printf("fuzz: %u actions, %u messages, %u connections\n", report.actions, report.messages, report.connections);
    for (const fuzz::GrowReport& g : report.growth) {
        std::printf("fuzz: resources: %s: %u sessions, %u refused past a bound, %u made, at most %u by one\n",
                    g.family.c_str(), g.sessions, g.refused, g.made, g.most);
        // A family whose every request was refused tests none of its bounds.
        EXPECT_GT(g.made, 0u) << "the resource family " << g.family << " made nothing";
    }
    // The families take turns: a run of the resource mode this long gives each several sessions.
    if ((settings.action_mask & (1u << 10)) && settings.seconds >= 30) {
        for (const fuzz::GrowFamily& family : fuzz::grow_families()) {
            bool seen = false;
            for (const fuzz::GrowReport& g : report.growth) seen = seen || g.family == family.name;
            EXPECT_TRUE(seen) << "the resource family " << family.name << " had no session";
        }
    }
    for (const fuzz::WatcherReport& w : report.watchers) {
        std::printf("fuzz: %s: %u Tests answered, slowest %lu ms\n", w.channel.c_str(), w.answered, w.slowest_ms);
        EXPECT_GT(w.answered, 0u) << w.channel;
        for (const std::string& fault : w.faults) ADD_FAILURE() << w.channel << ": " << fault;
    }
    ASSERT_TRUE(host.running()) << "the host ended during the run";

    // Everything the clients took comes back once the polls have closed their slots.
    long handles_after = 0;
    for (int waits = 0; waits < 40; ++waits) {
        Sleep(500);
        handles_after = host_resources::handle_count(pid);
        if (handles_after <= handles + 4) break;
    }
    const long memory_after = host_resources::process_kib(pid), server_after = host_resources::wineserver_kib();
    std::printf("fuzz: host handles %ld -> %ld, host memory %ld -> %ld KiB, wineserver %ld -> %ld KiB\n", handles,
                handles_after, memory, memory_after, server_memory, server_after);
    if (handles >= 0) {
        EXPECT_LE(handles_after, handles + 4);
    }
    // The heap keeps what it once held; a leak per connection would grow with the run.
    if (memory >= 0) {
        EXPECT_LT(memory_after - memory, 64 * 1024);
    }
    if (server_memory >= 0) {
        EXPECT_LT(server_after - server_memory, 4 * 1024);
    }
    EXPECT_EQ(host.stop(), 0u);
    if (HasFailure())
        std::printf("fuzz: FAILED; replay with FUZZ_SEED=%llu FUZZ_SECONDS=%lu FUZZ_WORKERS=%d\n",
                    static_cast<unsigned long long>(settings.seed), settings.seconds, settings.workers);
}

}  // namespace
