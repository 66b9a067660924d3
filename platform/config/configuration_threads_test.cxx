// Readers and writers on several threads: no write is lost, and once a write has
// returned no thread reads the value from before it.
#include <atomic>
#include <string>
#include <vector>

#include "platform/config/test_support/configuration_fixture.hxx"
#include "test_thread.hxx"

using ThreadsTest = ConfigurationTest;

TEST_F(ThreadsTest, WritesAreNeverLostAndNeverReadStale) {
    constexpr int kWriters = 4;
    constexpr DWORD kRounds = 60;
    const std::string shared = file("shared.ini", "[S]\n");
    // Files that keep the cache busy, so that documents are pushed out and parsed again.
    std::vector<std::string> others;
    for (int i = 0; i < 6; ++i) others.push_back(file("other" + std::to_string(i) + ".ini", "[S]\nk=1\n"));

    std::atomic<bool> done{false};
    std::atomic<int> stale{0};
    std::vector<test_support::Thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            const std::string key = "key" + std::to_string(w);
            for (DWORD round = 1; round <= kRounds; ++round) {
                configuration_int_set_private("S", key.c_str(), round, shared.c_str(), 0);
                DWORD seen = 0;
                configuration_int_get_private("S", key.c_str(), &seen, shared.c_str(), 0);
                if (seen != round) ++stale;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            for (unsigned i = 0; !done; ++i) {
                DWORD value = 0;
                configuration_int_get_private("S", "key0", &value, shared.c_str(), 0);
                configuration_int_get_private("S", "k", &value, others[(i + r) % others.size()].c_str(), 0);
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) threads[w].join();
    done = true;
    for (size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

    EXPECT_EQ(0, stale.load());
    for (int w = 0; w < kWriters; ++w) {
        const std::string key = "key" + std::to_string(w);
        EXPECT_EQ(std::to_string(kRounds), profile_value(shared, "S", key.c_str()));
        DWORD value = 0;
        configuration_int_get_private("S", key.c_str(), &value, shared.c_str(), 0);
        EXPECT_EQ(kRounds, value);
    }
}
