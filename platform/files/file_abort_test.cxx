// The *_abort functions end the process with exit code 1 and their numbered
// message; each case runs in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "appframe/files.h"
#include "platform/resources/message_box.hxx"
#include "test_support.hxx"
#include "test_support/path_environment.hxx"

namespace {

int report_box(const platform::MessageBoxRequest& request) {
    test_support::write_file(test_support::child_output_path(), request.text);
    return IDOK;
}

// Reads nothing and says so with S_FALSE; everything else is refused.
class ShortStream final : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* done) override {
        if (done) *done = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

std::string missing_file() { return "abort_missing.dat"; }  // in each process's own application folder

// Only in a child: the process ends.
bool child_setup() {
    if (test_support::is_child()) platform::set_message_box_handler(report_box);
    return test_support::is_child();
}

}  // namespace

TEST(FileAbort, FailuresEndTheProcessWithTheirMessage) {
    struct Case {
        const char* child;
        std::string message;
    } cases[] = {
        // 62753 is "Cannot open file" in the test's strings; the others have no text here.
        {"OpenMissingFile", std::string(path_test::kOpenFailure) + "\n" + missing_file()},
        {"CloseNullStream", ""},
        {"ReadThatReportsSFalse", ""},
        {"SeekThatFails", ""},
    };
    for (const Case& c : cases) {
        const std::string out = test_support::make_temp_dir("abort") + "child.txt";
        test_support::set_child_output_path(out);
        EXPECT_EQ(1u, test_support::run_self(std::string("--gtest_filter=FileAbortChild.") + c.child + " --child"))
            << c.child;
        EXPECT_TRUE(GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES) << c.child << ": no message shown";
        EXPECT_EQ(c.message, test_support::read_file(out)) << c.child;
    }
}

TEST(FileAbort, SuccessesReturn) {
    const std::string path = test_support::make_temp_dir("abort_ok") + "ok.txt";
    ASSERT_TRUE(test_support::write_file(path, "fine"));
    IStream* stream = nullptr;
    file_open_abort(&stream, path.c_str(), 0, FILEMODE_READ);
    ASSERT_NE(nullptr, stream);
    char text[4];
    DWORD done = 0;
    file_position_set_abort(stream, 0, FILEPOSITION_BEGIN);
    file_read_abort(stream, text, 4, &done);
    EXPECT_EQ("fine", std::string(text, done));
    file_close_abort(stream);
}

TEST(FileAbortChild, OpenMissingFile) {
    if (!child_setup()) GTEST_SKIP() << "runs only as a child process";
    IStream* stream = nullptr;
    file_open_abort(&stream, missing_file().c_str(), 0, FILEMODE_READ);
}

TEST(FileAbortChild, CloseNullStream) {
    if (!child_setup()) GTEST_SKIP() << "runs only as a child process";
    file_close_abort(nullptr);
}

TEST(FileAbortChild, ReadThatReportsSFalse) {
    if (!child_setup()) GTEST_SKIP() << "runs only as a child process";
    ShortStream stream;
    char byte;
    file_read_abort(&stream, &byte, 1, nullptr);
}

TEST(FileAbortChild, SeekThatFails) {
    if (!child_setup()) GTEST_SKIP() << "runs only as a child process";
    ShortStream stream;
    file_position_set_abort(&stream, 5, FILEPOSITION_BEGIN);
}
