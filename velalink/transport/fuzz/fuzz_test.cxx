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

#include "clients/wire/host_process.hxx"
#include "host_resources.hxx"
#include "test_support.hxx"
#include "velalink/transport/fuzz/test_support/fuzz_requests.hxx"
#include "velalink/transport/fuzz/test_support/fuzz_run.hxx"

namespace {

unsigned long long env_number(const char* name, unsigned long long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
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
    }
    std::printf("fuzz: %u actions, %u messages, %u connections\n", report.actions, report.messages, report.connections);
    for (const fuzz::GrowReport& g : report.growth)
        std::printf("fuzz: resources: %s: %u sessions, %u refused past a bound, at most %u made by one\n",
                    g.family.c_str(), g.sessions, g.refused, g.most);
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
