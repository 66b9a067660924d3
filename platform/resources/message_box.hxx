// The one function through which the library shows every message box.
//
// It allocates nothing, so that the out-of-memory message can use it.
// Tests (and headless runs) redirect it: a box with nobody to answer it would
// block forever. A handler set in-process takes precedence; otherwise, when the
// environment variable APPFRAME_MESSAGE_LOG names a file, each box is appended
// to that file as one line and answered with its default button.
#pragma once

#include <windows.h>

namespace platform {

struct MessageBoxRequest {
    HWND owner;
    const char* text;     // never null
    const char* caption;  // null: the system's default caption
    UINT type;            // MB_* flags
};

// Returns the button id (IDOK, IDYES, ...).
using MessageBoxHandler = int (*)(const MessageBoxRequest& request);

void set_message_box_handler(MessageBoxHandler handler);

// Shows (or hands to the handler) one message box; returns the answer.
int show_message_box(HWND owner, const char* text, const char* caption, UINT type);

// The answer a box gives when nobody is there to press a button.
int default_message_box_answer(UINT type);

}  // namespace platform
