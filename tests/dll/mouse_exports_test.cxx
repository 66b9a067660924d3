// The mouse-rectangle and touch functions as the host and the other modules see them.
#include "appframe/mouse.h"
#include "test_support/library.hxx"

TEST_F(LibraryExports, MouseFunctionsAreExportedUndecoratedAndRefuseMissingArguments) {
    expect_exports({"mouse_sense_register", "mouse_sense_register_param", "mouse_sense_update",
                    "mouse_sense_update_param", "mouse_sense_unregister", "mouse_sense_set_tooltip_text",
                    "mouse_sense_get_displayed_tooltip", "mouse_sense_help_set", "MouseRectFireClick",
                    "mouse_get_captured_rectangle", "mouse_get_current_position", "mouse_redispatch_message",
                    "mouse_reset_hide_counter", "get_touch_position", "get_buffered_touch_data"});
    EXPECT_EQ(nullptr, proc<FARPROC>("mouse_sense_register@16"));
    auto reg = proc<decltype(&mouse_sense_register)>("mouse_sense_register");
    auto fire = proc<decltype(&MouseRectFireClick)>("MouseRectFireClick");
    auto captured = proc<decltype(&mouse_get_captured_rectangle)>("mouse_get_captured_rectangle");
    auto touch = proc<decltype(&get_touch_position)>("get_touch_position");
    auto sample = proc<decltype(&get_buffered_touch_data)>("get_buffered_touch_data");
    ASSERT_TRUE(reg && fire && captured && touch && sample);
    AWIND closed{};
    MOUSERECT list[2] = {{MOUSERECT_PLAIN, 0, 0, 9, 9, 0, 0, MOUSE_LEFTSINGLE, 0, nullptr, nullptr}, {}};
    EXPECT_EQ(-1, reg(&closed, list, 0, 0));
    EXPECT_EQ(nullptr, list[0].registration);
    EXPECT_EQ(E_FAIL, fire(list, MOUSE_LEFTSINGLE, nullptr));
    EXPECT_EQ(nullptr, captured());
    PIXPOINT p{};
    BOOL contact = TRUE;
    EXPECT_EQ(-1, touch(1, nullptr, &p, &contact));
    TOUCH_DATA data{};
    EXPECT_FALSE(sample(1, &data));
}
