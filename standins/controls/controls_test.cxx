#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/controls/control.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"

namespace {

TEST(Controls, ConsumeInputAndKeysOnlyAsScripted) {
    standin_log_reset();
    EXPECT_FALSE(ProcessInput(reinterpret_cast<HRAWINPUT>(0x1234)));
    EXPECT_EQ(0, ControlsProcessKey(WM_KEYDOWN, 'A', 0x1E0001));
    standin_controls_consume_input(TRUE);
    standin_controls_consume_keys(TRUE);
    EXPECT_TRUE(ProcessInput(reinterpret_cast<HRAWINPUT>(0x1234)));
    EXPECT_NE(0, ControlsProcessKey(WM_SYSKEYUP, VK_RETURN, 0xE01C0001));
    standin_controls_consume_input(FALSE);
    standin_controls_consume_keys(FALSE);
    EXPECT_EQ((std::vector<std::string>{"ProcessInput() = 0", "ControlsProcessKey(0x100, 0x41, 0x1E0001) = 0",
                                        "ProcessInput() = 1", "ControlsProcessKey(0x105, 0xD, 0xE01C0001) = 1"}),
              standin::read_texts(standin_log_count, standin_log_get));
}

// A map holds only definitions the module knows, one per input however spelled, and a press finds it by any
// spelling. The length bounds the text: what follows it is not part of the definition.
TEST(Controls, InputMapsTakeKnownDefinitionsInOneForm) {
    standin_controls_reset();
    IControlsMap* map = nullptr;
    ASSERT_EQ(0, IControlsMap_New(&map));
    map->SwitchOn();
    const auto add = [&](const std::string& text) {
        return map->AddMapping(text.data(), static_cast<uint32_t>(text.size()), CONTROLS_NO_EVENT, 0,
                               CONTROLS_NO_EVENT, 0);
    };
    for (const char* known : {"Ctrl+G", "shift+ALT+f12", "Tab+Space", "7", "joystick:0:button:0",
                              "joystick:15:button:255"})
        EXPECT_EQ(0, add(known)) << known;
    for (const char* refused : {"", "G+Ctrl", "Ctrl+", "Ctrl", "Ctrl+Q+W", "F13", "key 1", "joystick:16:button:0",
                                "joystick:0:button:256", "joystick:0:button:-1", "joystick:00001:button:1",
                                "Joystick:0:button:1", "joystick:0:axis:1", " A", "CTRL+g", "Alt+Shift+F12"})
        EXPECT_EQ(-1, add(refused)) << refused;
    EXPECT_EQ(-1, map->AddMapping("A\0B", 3, CONTROLS_NO_EVENT, 0, CONTROLS_NO_EVENT, 0));
    EXPECT_EQ(0, map->AddMapping("Esc and more", 3, CONTROLS_NO_EVENT, 0, CONTROLS_NO_EVENT, 0));
    uint32_t count = 0;
    ASSERT_EQ(0, map->Count(&count));
    EXPECT_EQ(7u, count);
    EXPECT_EQ(1, standin_controls_press("Shift+Alt+F12"));
    EXPECT_EQ(1, standin_controls_press("ctrl+g"));
    EXPECT_EQ(0, standin_controls_press("Ctrl+H"));
    EXPECT_EQ(0, map->RemoveMapping("CTRL+G", 6));
    EXPECT_EQ(-1, map->RemoveMapping("Ctrl+G", 6));
    EXPECT_EQ(0, standin_controls_press("Ctrl+G"));
    map->Release();
}

// A name keeps its one event while any table that registered it lives, and is forgotten with the last one.
TEST(Controls, CustomNamesLiveWithTheTablesThatRegisteredThem) {
    standin_controls_reset();
    IControlsData* first = nullptr;
    IControlsData* second = nullptr;
    ASSERT_EQ(0, IControlsData_New(&first, 0));
    ASSERT_EQ(0, IControlsData_New(&second, 0));
    const auto id_in = [](IControlsData* table, const char* name) {
        ControlsNewEvent record{0, 0, name, 0};
        return table->NewEvent(&record, 1) == 0 ? record.id : 0u;
    };
    const uint32_t shared = id_in(first, "Both.Ping");
    EXPECT_NE(0u, shared);
    EXPECT_EQ(shared, id_in(second, "BOTH.ping"));
    EXPECT_EQ(shared, id_in(first, "Both.Ping"));
    const uint32_t own = id_in(first, "First.Only");
    EXPECT_EQ(2, standin_controls_custom_names());
    first->Release();
    EXPECT_EQ(1, standin_controls_custom_names()) << "a name another table holds stays";
    EXPECT_EQ(shared, id_in(second, "Both.Ping"));
    EXPECT_NE(own, id_in(second, "First.Only")) << "a forgotten name is registered anew";
    second->Release();
    EXPECT_EQ(0, standin_controls_custom_names());
}

}  // namespace
