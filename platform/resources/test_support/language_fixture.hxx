// Resource tests run with the built language library and the two test resource
// libraries of the build's bin folder ("Resources\overlay_a.fll", "...overlay_b.fll").
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "appframe/resources.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/platform_hooks.hxx"
#include "platform/resources/resources.hxx"
#include "test_support.hxx"

class LanguageTest : public testing::Test {
protected:
    void SetUp() override {
        test_support::clear_message_boxes();
        platform::set_application_folder(test_support::bin_dir().c_str());
        platform::settings_file_path_set(nullptr);
        platform::language_library_default_path_set((test_support::bin_dir() + "language.dll").c_str());
    }
    void TearDown() override {
        platform::resource_file_table_free();
        platform::language_library_release();
        platform::settings_file_path_set(nullptr);
        platform::set_application_folder(nullptr);
    }
    static std::string string_of(DWORD number) {
        char text[1024] = "untouched";
        DWORD length = resource_string_get(number, text, sizeof text);
        EXPECT_EQ(std::string(text).size(), length) << number;
        return text;
    }
};
