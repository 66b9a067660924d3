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

}  // namespace
