// Helpers shared by the test programs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test_support {

// Every message box the library asked for since the last clear.
struct RecordedBox {
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<RecordedBox> message_boxes();
void clear_message_boxes();
// The answer the next boxes get (0: the box's default button).
void set_message_box_answer(int answer);

// The folder the test program (and the built DLLs) live in, with a trailing backslash.
std::string bin_dir();
// A new empty folder under the prefix's temporary folder, with a trailing backslash.
std::string make_temp_dir(const char* tag);
// Data made outside the project (../shared/testdata), as a Windows path with a trailing backslash.
std::string testdata_dir();
// Why a test skips when a folder of that data is missing: the Linux folder to create and what goes in it.
std::string testdata_missing(const char* what, const char* folder, const char* origin);
// The project's source folder as a Windows path with a trailing backslash.
std::string source_dir();

// Writes bytes to a file; true on success.
bool write_file(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when absent.
std::string read_file(const std::string& path);

// True in a child started by run_self (its command line holds --child).
bool is_child();
// A file through which a child reports to its parent (passed in the environment).
void set_child_output_path(const std::string& path);
std::string child_output_path();

// Runs this test program again with the given arguments and returns its exit code.
DWORD run_self(const std::string& args, DWORD timeout_ms = 60000);

// A message another process posts to a window of this one.
struct OutsidePost {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
// Starts this program again to post the messages, in order, from that second process,
// and waits for it: the number of posts the system refused (0xFFFFFFFF: it did not run).
// The messages wait in this thread's queue until it dispatches them.
DWORD post_from_second_process(const std::vector<OutsidePost>& posts);
// In the second process (test_main): true when it was started to post; the refused count.
bool posts_asked(DWORD* refused);

}  // namespace test_support
