// The settings the schedulers read when they are made.
#include <string>

#include "platform/config/configuration.hxx"
#include "test_support.hxx"
#include "test_support/job_fixture.hxx"

using namespace job_test;

namespace {

class JobSettings : public Jobs {
protected:
    void with_settings(const std::string& text) {
        const std::string dir = test_support::make_temp_dir("jobs");
        settings_ = dir + "settings.cfg";
        test_support::write_file(settings_, text);
        platform::settings_file_path_set(settings_.c_str());
    }
    void TearDown() override {
        Jobs::TearDown();
        platform::settings_cache_clear();
        platform::settings_file_path_set(nullptr);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    }
    std::string settings_;
};

TEST_F(JobSettings, AffinityMaskIsUsedWhenTheSystemTakesItAndTheProcessMaskOtherwise) {
    struct Case {
        const char* text;
        DWORD_PTR process;
        DWORD_PTR set;    // what the process's mask was last set to
        DWORD count;      // schedulers made
        DWORD_PTR main;   // the main thread's processor
    };
    const Case cases[] = {
        {"", 0x3, 0x3, 2, 0x1},                                     // absent: the process's own mask again
        {"[JobScheduler]\nAffinityMask=0\n", 0xC, 0xC, 2, 0x4},
        {"[JobScheduler]\nAffinityMask=14\n", 0x3, 0xE, 3, 0x2},    // taken
        {"[JobScheduler]\nAffinityMask=458752\n", 0x3, 0x70000, 2, 0x1},  // outside the system's mask: refused
        {"", 0x0, 0x0, 1, 0x1},                                     // a mask of 0 counts as processor 0
    };
    for (const Case& c : cases) {
        with_settings(c.text);
        g_process_mask = c.process;
        start(c.process);
        EXPECT_EQ(c.set, g_last_set) << c.text;
        EXPECT_EQ(c.count, chain_get_job_scheduler_count()) << c.text;
        EXPECT_EQ(c.main, thread_affinity()) << c.text;
        stop();
        platform::settings_cache_clear();
    }
}

TEST_F(JobSettings, UpgradeProcessPriorityRaisesTheProcessToHighPriority) {
    for (const char* value : {"0", "1"}) {
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        with_settings(std::string("[MAIN]\nUPGRADE_PROCESS_PRIORITY=") + value + "\n");
        start(0x1);
        EXPECT_EQ(value[0] == '1' ? DWORD(HIGH_PRIORITY_CLASS) : DWORD(NORMAL_PRIORITY_CLASS),
                  GetPriorityClass(GetCurrentProcess()))
            << value;
        stop();
        platform::settings_cache_clear();
    }
}

}  // namespace
