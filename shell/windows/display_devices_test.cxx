// Display adapters and mode lists from scripted devices of the 2D graphics
// stand-in, into arrays of exact and too-small capacity; the default settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/display.h"
#include "appframe/memory.h"
#include "shell/windows/display_devices.hxx"
#include "shell/windows/display_hooks.hxx"
#include "standins/graphics2d/control.h"
#include "standins/log/control.h"

namespace {

char g_untouched[] = "untouched";
char* const kSentinel = g_untouched;

class DisplayDevices : public testing::Test {
protected:
    void SetUp() override {
        standin_graphics2d_reset();
        standin_log_clear();
        shell::display_hooks() = shell::DisplayHooks{};
    }
    void TearDown() override {
        standin_graphics2d_reset();
        shell::display_hooks() = shell::DisplayHooks{};
    }
    // Devices with these names, made into a manager without a main window.
    static void use_devices(const std::vector<std::string>& names) {
        std::vector<STANDIN_G2D_DEVICE> devices;
        for (size_t i = 0; i < names.size(); ++i) {
            STANDIN_G2D_DEVICE d{{static_cast<LONG>(1024 * i), 0, static_cast<LONG>(1024 * (i + 1)), 768}, 32, ""};
            snprintf(d.name, sizeof d.name, "%s", names[i].c_str());
            devices.push_back(d);
        }
        standin_graphics2d_script_devices(devices.data(), static_cast<int>(devices.size()));
        ASSERT_TRUE(standin_graphics2d_create_manager(nullptr));
        standin_log_clear();
    }
    // The 2D graphics module's calls.
    static std::vector<std::string> log() {
        std::vector<std::string> entries;
        for (int i = 0, n = standin_log_count(); i < n; ++i) {
            char module[32], text[512];
            standin_log_module_get(i, module, sizeof module);
            standin_log_get(i, text, sizeof text);
            if (std::string(module) == "graphics2d") entries.push_back(text);
        }
        return entries;
    }
    // What was written before the first null; checks that nothing lies past the capacity.
    static std::vector<std::string> listed(const std::vector<char*>& array, size_t capacity, int count) {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) texts.push_back(array[static_cast<size_t>(i)]);
        if (capacity > 0) {
            EXPECT_EQ(nullptr, array[static_cast<size_t>(count)]);
        }
        for (size_t i = capacity; i < array.size(); ++i) EXPECT_EQ(kSentinel, array[i]) << "entry " << i;
        return texts;
    }
    static void free_names(std::vector<char*>& array, int count) {
        for (int i = 0; i < count; ++i) {
            void* block = array[static_cast<size_t>(i)];
            EXPECT_EQ(0u, memory_free(&block));
        }
    }
};

TEST_F(DisplayDevices, NamesFillArraysOfExactAndTooSmallCapacity) {
    use_devices({"Alpha.0", "Beta.1", "Gamma.2"});
    const std::vector<std::string> all{"Alpha.0", "Beta.1", "Gamma.2"};
    struct Case {
        size_t capacity;
        size_t names;
    } cases[] = {{5, 3}, {4, 3}, {3, 2}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        std::vector<char*> array(c.capacity + 3, kSentinel);
        int count = -1;
        shell::display_devices_list(array.data(), c.capacity, &count);
        EXPECT_EQ(static_cast<int>(c.names), count) << c.capacity;
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.names)),
                  listed(array, c.capacity, count))
            << c.capacity;
        free_names(array, count);
    }
    // Every device was looked up under the application's wait cursor, which is lowered again after each list.
    int under_wait = -1;
    EXPECT_EQ(8, standin_graphics2d_device_lookups(&under_wait));
    EXPECT_EQ(8, under_wait);
    EXPECT_NE(LoadCursor(nullptr, IDC_WAIT), GetCursor());
}

TEST_F(DisplayDevices, TheExportWritesAtMostTheDocumentedCapacity) {
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) names.push_back("Adapter." + std::to_string(i));
    use_devices(names);
    std::vector<char*> array(80, kSentinel);
    int count = -1;
    display_devices_get(1, array.data(), &count);
    ASSERT_EQ(DISPLAY_LIST_CAPACITY - 1, count);
    const std::vector<std::string> got = listed(array, DISPLAY_LIST_CAPACITY, count);
    EXPECT_EQ("Adapter.0", got.front());
    EXPECT_EQ("Adapter.63", got.back());
    free_names(array, count);
}

TEST_F(DisplayDevices, NoManagerOrNoOutPointerListsNothing) {
    std::vector<char*> array(3, kSentinel);
    int count = -1;
    display_devices_get(0, array.data(), &count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, array[0]);

    use_devices({"Alpha.0"});
    array.assign(3, kSentinel);
    count = -1;
    display_devices_get(0, nullptr, &count);
    display_devices_get(0, array.data(), nullptr);
    display_device_modes_get(0, "Alpha.0", nullptr, &count);
    display_device_modes_get(0, "Alpha.0", array.data(), nullptr);
    EXPECT_EQ(-1, count);
    EXPECT_EQ(kSentinel, array[0]);
    EXPECT_TRUE(log().empty());
}

TEST_F(DisplayDevices, ModesFillArraysOfExactAndTooSmallCapacity) {
    use_devices({"Alpha.0", "Beta.1"});
    const char* modes[] = {"640x480x32", "800x600x32", "1024x768x32"};
    ASSERT_TRUE(standin_graphics2d_device_modes(1, modes, 3));
    const std::vector<std::string> all(modes, modes + 3);
    struct Case {
        size_t capacity;
        size_t modes;
    } cases[] = {{4, 3}, {3, 2}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        std::vector<char*> array(c.capacity + 3, kSentinel);
        int count = -1;
        shell::display_modes_list(1, "Beta.1", array.data(), c.capacity, &count);
        EXPECT_EQ(static_cast<int>(c.modes), count) << c.capacity;
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.modes)),
                  listed(array, c.capacity, count))
            << c.capacity;
    }
}

TEST_F(DisplayDevices, ModeListsPassTheOptionAndNameTheAdapter) {
    use_devices({"Alpha.0"});
    std::vector<const char*> many;
    std::vector<std::string> texts;
    for (int i = 0; i < GRAPHICS2D_MODE_LIST_MAX; ++i) texts.push_back(std::to_string(640 + i) + "x480x32");
    for (const std::string& t : texts) many.push_back(t.c_str());
    ASSERT_TRUE(standin_graphics2d_device_modes(0, many.data(), GRAPHICS2D_MODE_LIST_MAX));

    std::vector<char*> array(DISPLAY_LIST_CAPACITY + 2, kSentinel);
    int count = -1;
    display_device_modes_get(0, "Alpha.0", array.data(), &count);
    EXPECT_EQ(GRAPHICS2D_MODE_LIST_MAX, count);
    EXPECT_EQ(texts, listed(array, DISPLAY_LIST_CAPACITY, count));
    display_device_modes_get(1, "Alpha.0", array.data(), &count);
    EXPECT_EQ(GRAPHICS2D_MODE_LIST_MAX, count);
    // An adapter the module does not know: an empty list.
    display_device_modes_get(1, "Nobody.0", array.data(), &count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, array[0]);
    EXPECT_EQ((std::vector<std::string>{"get_hardware_mode_list(Alpha.0,1) = 0", "get_hardware_mode_list(Alpha.0,0) = 0",
                                        "get_hardware_mode_list(Nobody.0,0) = -1"}),
              log());
}

struct Defaults {
    int flag = -1;
    char adapter[128] = "untouched";
    char mode[64] = "untouched";
    unsigned long long options = 99, hardware = 99;
    int value = -1;
    void get(DWORD adapter_size = sizeof adapter, DWORD mode_size = sizeof mode) {
        display_default_settings_get(&flag, adapter, adapter_size, mode, mode_size, &options, &hardware, &value);
    }
};

TEST_F(DisplayDevices, DefaultSettingsComeFromAdapterZero) {
    use_devices({"Wide.7", "Beta.1"});
    Defaults d;
    d.get();
    EXPECT_EQ(1, d.flag);
    EXPECT_STREQ("Wide.0", d.adapter);  // the adapter's part of the name, with ".0"
    EXPECT_STREQ("1024x768x32", d.mode);
    EXPECT_EQ(0u, d.options);
    EXPECT_EQ(0u, d.hardware);  // the stand-in's device id
    EXPECT_EQ(60, d.value);
    EXPECT_EQ((std::vector<std::string>{"get_hardware_settings(Wide.0,1) = 0"}), log());

    // Option bit 0 set by the module: flag 0 and the bit cleared; small buffers are cut and terminated.
    ASSERT_TRUE(standin_graphics2d_device_set(0, STANDIN_G2D_OPTIONS, 3));
    Defaults small;
    small.get(4, 5);
    EXPECT_EQ(0, small.flag);
    EXPECT_EQ(2u, small.options);
    EXPECT_STREQ("Wid", small.adapter);
    EXPECT_STREQ("1024", small.mode);
    display_default_settings_get(&small.flag, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, small.flag);
}

TEST_F(DisplayDevices, WithoutADeviceTheUserIsToldAndTheSettingsAreZero) {
    for (bool manager : {false, true}) {
        standin_graphics2d_reset();
        standin_log_clear();
        if (manager) use_devices({});
        Defaults d;
        d.get();
        EXPECT_EQ(1, d.flag) << manager;
        EXPECT_STREQ("", d.adapter) << manager;
        EXPECT_STREQ("", d.mode) << manager;
        EXPECT_EQ(0u, d.options) << manager;
        EXPECT_EQ(99u, d.hardware) << manager;  // only the module writes it
        EXPECT_EQ(0, d.value) << manager;
        EXPECT_EQ((std::vector<std::string>{"BadHardwareDialog()"}), log()) << manager;
    }
}

}  // namespace
