// What the weather stand-in's tests share: the module started afresh for each test, and the global METAR.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "standins/log/control.h"
#include "standins/simscheduler/velalink_control.h"
#include "standins/weather/control.h"

class WeatherModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin_log_reset();
        standin_weather_reset();
        weather_module_init();
    }
    void TearDown() override {
        weather_module_deinit();
        standin_weather_reset();
    }
    static std::string global_metar() {
        char text[256];
        standin_weather_metar(Weather_GetGlobalObsv(), text, sizeof text);
        return text;
    }
};
