// Entry of every test program: message boxes are recorded instead of shown,
// since nobody answers them in a headless run.
#include <gtest/gtest.h>

#include "platform/resources/message_box.hxx"
#include "test_support.hxx"

namespace test_support {
int record_box(const platform::MessageBoxRequest& request);
}

int main(int argc, char** argv) {
    // Started only to post messages to another process's windows (post_from_second_process).
    if (DWORD refused = 0; test_support::posts_asked(&refused)) return static_cast<int>(refused);
    platform::set_message_box_handler(test_support::record_box);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
