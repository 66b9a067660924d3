// The simulation modules' initialisation and de-initialisation, in their fixed orders.
#include <iterator>

#include "modules/aiplayer.h"
#include "modules/aircraft.h"
#include "modules/ambienttraffic.h"
#include "modules/atc.h"
#include "modules/controls.h"
#include "modules/facilities.h"
#include "modules/globaldata.h"
#include "modules/gps.h"
#include "modules/graphics3d.h"
#include "modules/map.h"
#include "modules/multiplayer.h"
#include "modules/panels.h"
#include "modules/recording.h"
#include "modules/scenario.h"
#include "modules/simscheduler.h"
#include "modules/sound.h"
#include "modules/terrain.h"
#include "modules/traffic.h"
#include "modules/vehiclesim.h"
#include "modules/viewwindow.h"
#include "modules/visualeffects.h"
#include "modules/weather.h"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"
#include "shell/services/services.hxx"

namespace shell {
namespace {

using EntryPoint = void(__stdcall*)();

constexpr EntryPoint kInitOrder[] = {
    viewwindow_module_init,    graphics3d_module_init,   aircraft_module_init,     aiplayer_module_init,
    atc_module_init,           controls_module_init,     recording_module_init,    facilities_module_init,
    scenario_module_init,      gps_module_init,          ambienttraffic_module_init, globaldata_module_init,
    multiplayer_module_init,   panels_module_init,       vehiclesim_module_init,   simscheduler_module_init,
    sound_module_init,         map_module_init,          terrain_module_init,      traffic_module_init,
    visualeffects_module_init, weather_module_init,
};

// The 3D graphics and view-window modules go last, after the services registry is emptied.
constexpr EntryPoint kDeinitOrder[] = {
    aircraft_module_deinit,    aiplayer_module_deinit,   atc_module_deinit,        controls_module_deinit,
    recording_module_deinit,   facilities_module_deinit, scenario_module_deinit,   gps_module_deinit,
    ambienttraffic_module_deinit, globaldata_module_deinit, multiplayer_module_deinit, panels_module_deinit,
    vehiclesim_module_deinit,  simscheduler_module_deinit, sound_module_deinit,     map_module_deinit,
    terrain_module_deinit,     traffic_module_deinit,    visualeffects_module_deinit, weather_module_deinit,
};

static_assert(std::size(kInitOrder) == 22 && std::size(kDeinitOrder) == 20);

}  // namespace

void init_simulation_modules() {
    for (EntryPoint init : kInitOrder) init();
    app_state().simulation_modules_initialised = 1;
}

void deinit_simulation_modules() {
    if (!app_state().simulation_modules_initialised) return;
    for (EntryPoint deinit : kDeinitOrder) deinit();
    shutdown_services();
    graphics3d_module_deinit();
    viewwindow_module_deinit();
    app_state().simulation_modules_initialised = 0;
}

}  // namespace shell
