// The shared log as the stand-ins write it: one order across all stand-in DLLs,
// initialised states, de-initialisation without initialisation, scripted failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/aiplayer.h"
#include "modules/aircraft.h"
#include "modules/ambienttraffic.h"
#include "modules/atc.h"
#include "modules/content.h"
#include "modules/controls.h"
#include "modules/devkit.h"
#include "modules/facilities.h"
#include "modules/globaldata.h"
#include "modules/gps.h"
#include "modules/graphics3d.h"
#include "modules/managedui.h"
#include "modules/map.h"
#include "modules/multiplayer.h"
#include "modules/panels.h"
#include "modules/propertyset.h"
#include "modules/recording.h"
#include "modules/scenario.h"
#include "modules/scenariodirector.h"
#include "modules/simscheduler.h"
#include "modules/sound.h"
#include "modules/terrain.h"
#include "modules/traffic.h"
#include "modules/visualeffects.h"
#include "modules/weather.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"

namespace {

// Entries as "module: call".
std::vector<std::string> entries() {
    auto modules = standin::read_texts(standin_log_count, standin_log_module_get);
    auto calls = standin::read_texts(standin_log_count, standin_log_get);
    std::vector<std::string> out;
    for (size_t i = 0; i < calls.size() && i < modules.size(); ++i) out.push_back(modules[i] + ": " + calls[i]);
    return out;
}

class SharedLog : public ::testing::Test {
protected:
    void SetUp() override { standin_log_reset(); }
    void TearDown() override { standin_log_reset(); }
};

using EntryPoint = void(MODULE_CALL*)();

struct Module {
    const char* name;
    EntryPoint init;
    EntryPoint deinit;
    const char* init_call;
    const char* deinit_call;
};

#define MODULE_ROW(m) {#m, m##_module_init, m##_module_deinit, #m "_module_init()", #m "_module_deinit()"}

const Module kModules[] = {
    {"devkit", VLX::InitVDK, VLX::DeinitVDK, "VLX::InitVDK()", "VLX::DeinitVDK()"},
    {"managedui", InitializeManagedUI, DeinitializeManagedUI, "InitializeManagedUI()", "DeinitializeManagedUI()"},
    MODULE_ROW(propertyset), MODULE_ROW(content), MODULE_ROW(graphics3d), MODULE_ROW(aircraft),
    MODULE_ROW(aiplayer), MODULE_ROW(atc), MODULE_ROW(controls), MODULE_ROW(recording), MODULE_ROW(facilities),
    MODULE_ROW(scenario), MODULE_ROW(gps), MODULE_ROW(ambienttraffic), MODULE_ROW(globaldata),
    MODULE_ROW(multiplayer), MODULE_ROW(panels), MODULE_ROW(simscheduler), MODULE_ROW(sound), MODULE_ROW(map),
    MODULE_ROW(terrain), MODULE_ROW(traffic), MODULE_ROW(visualeffects), MODULE_ROW(weather),
};

TEST_F(SharedLog, EveryModuleLogsItsEntryPointsUnderItsOwnName) {
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        standin_log_reset();
        m.deinit();  // before any initialisation
        EXPECT_FALSE(standin_log_initialised(m.name));
        m.init();
        EXPECT_TRUE(standin_log_initialised(m.name));
        m.deinit();
        EXPECT_FALSE(standin_log_initialised(m.name));
        m.deinit();  // a second time
        std::string n = m.name;
        EXPECT_EQ((std::vector<std::string>{n + ": " + m.deinit_call + " without init", n + ": " + m.init_call,
                                            n + ": " + m.deinit_call, n + ": " + m.deinit_call + " without init"}),
                  entries());
    }
}

TEST_F(SharedLog, KeepsOneOrderAcrossTheStandInDlls) {
    VLX::InitVDK();
    propertyset_module_init();
    content_module_init();
    graphics3d_module_init();
    weather_module_init();
    ShutdownAdventureGlobalState();
    g3d_free_remaining_scenery_objects();
    weather_module_deinit();
    graphics3d_module_deinit();
    StagewrightDLLStop();
    content_module_deinit();
    propertyset_module_deinit();
    VLX::DeinitVDK();
    EXPECT_EQ((std::vector<std::string>{
                  "devkit: VLX::InitVDK()", "propertyset: propertyset_module_init()", "content: content_module_init()",
                  "graphics3d: graphics3d_module_init()", "weather: weather_module_init()",
                  "scenario: ShutdownAdventureGlobalState()",
                  "graphics3d: g3d_free_remaining_scenery_objects() freed 0", "weather: weather_module_deinit()",
                  "graphics3d: graphics3d_module_deinit()", "scenariodirector: StagewrightDLLStop()",
                  "content: content_module_deinit()", "propertyset: propertyset_module_deinit()",
                  "devkit: VLX::DeinitVDK()"}),
              entries());
}

TEST_F(SharedLog, ClearForgetsEntriesButNotWhichModulesAreInitialised) {
    terrain_module_init();
    standin_log_append("test", "a call with a long text");
    char cut[7];
    EXPECT_EQ(23, standin_log_get(1, cut, sizeof cut));
    EXPECT_STREQ("a call", cut);
    EXPECT_EQ(-1, standin_log_get(2, cut, sizeof cut));
    EXPECT_EQ(-1, standin_log_module_get(-1, cut, sizeof cut));
    standin_log_clear();
    EXPECT_EQ(0, standin_log_count());
    EXPECT_TRUE(standin_log_initialised("terrain"));
    terrain_module_deinit();
    EXPECT_EQ(std::vector<std::string>{"terrain: terrain_module_deinit()"}, entries());
}

TEST_F(SharedLog, AScriptedInitialisationFailsOnceAndLeavesTheModuleUninitialised) {
    standin_log_fail_init("sound");
    map_module_init();
    sound_module_init();
    EXPECT_FALSE(standin_log_initialised("sound"));
    EXPECT_TRUE(standin_log_initialised("map"));
    sound_module_deinit();
    sound_module_init();
    EXPECT_TRUE(standin_log_initialised("sound"));
    auto log = entries();
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ("map: map_module_init()", log[0]);
    // How the exit is asked for depends on whether the library offers application_exit.
    EXPECT_EQ(0u, log[1].rfind("sound: sound_module_init() failed", 0)) << log[1];
    EXPECT_EQ("sound: sound_module_deinit() without init", log[2]);
    EXPECT_EQ("sound: sound_module_init()", log[3]);
}

}  // namespace
