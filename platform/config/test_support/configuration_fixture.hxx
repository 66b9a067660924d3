// Tests of the configuration functions run in a folder of their own, which is
// also the application folder, with a settings file in it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "appframe/configuration.h"
#include "appframe/memory.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "test_support.hxx"

class ConfigurationTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("cfg");
        platform::set_application_folder(dir_.c_str());
        settings_ = dir_ + "settings.cfg";
        platform::settings_file_path_set(settings_.c_str());
    }
    void TearDown() override {
        platform::settings_cache_clear();
        platform::set_application_folder(nullptr);
        platform::settings_file_path_set(nullptr);
    }

    // A file of the folder holding text; returns its full path.
    std::string file(const std::string& name, const std::string& text) const {
        test_support::write_file(dir_ + name, text);
        return dir_ + name;
    }
    // What the system's own profile reader finds (or "<absent>").
    static std::string profile_value(const std::string& path, const char* section, const char* key) {
        char out[2048];
        GetPrivateProfileStringA(section, key, "<absent>", out, sizeof out, path.c_str());
        return out;
    }

    std::string dir_;
    std::string settings_;
};
