// The crash report as the error-reporting client sees it: the stand-in client
// is registered under the machine key, started on the block, and writes down
// what it was given.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "platform/config/configuration.hxx"
#include "platform/crash/flight_data_snapshot.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/platform_hooks.hxx"
#include "test_support/crash_fixture.hxx"

namespace {

// The built language library, loaded as start-up loads it.
HMODULE load_language_library() {
    HMODULE module = LoadLibraryA((test_support::bin_dir() + "language.dll").c_str());
    platform::set_language_module(module);
    return module;
}

std::string string_37(HMODULE module) {
    char text[1024];
    return std::string(text, LoadStringA(module, 37, text, sizeof text));
}

// The client's record: one value per key, attachments in order.
struct ClientRecord {
    std::map<std::string, std::string> values;
    std::vector<std::string> attachments;  // "path size=n"
    bool present = false;
};

ClientRecord read_record(const std::string& path) {
    ClientRecord record;
    std::string text = test_support::read_file(path);
    record.present = !text.empty();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (line.compare(0, eq, "attachment") == 0) record.attachments.push_back(line.substr(eq + 1));
        else record.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return record;
}

// The user's roaming application-data folder with the product's sub-folders, with a trailing backslash.
std::string product_folder() {
    wchar_t* roaming = nullptr;
    SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
    char narrow[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, roaming, -1, narrow, MAX_PATH, nullptr, nullptr);
    CoTaskMemFree(roaming);
    return std::string(narrow) + "\\Kestrom\\Velatrix v3\\";
}

class CrashReport : public CrashTest {
protected:
    void SetUp() override {
        // What an earlier report left in the product folder.
        for (const char* name : {"dxdiag.txt", "scenery.cfg", "fdr.dat", "DLL.xml"})
            DeleteFileA((product_ + name).c_str());
        dir_ = test_support::make_temp_dir("report");
        platform::set_application_folder(dir_.c_str());
        log_ = dir_ + "client.log";
        SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", log_.c_str());
        platform::set_report_errors(1);
        register_client(standin_client());
    }
    void TearDown() override {
        SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", nullptr);
        SetEnvironmentVariableA("STANDIN_ERRORREPORT_RESULT", nullptr);
        HMODULE language = platform::language_module();
        platform::set_language_module(nullptr);
        if (language) FreeLibrary(language);
        CrashTest::TearDown();
    }
    // The filter's answer to an access violation, called as a frame's filter would.
    LONG filter_access_violation() {
        EXCEPTION_RECORD record{};
        record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        record.ExceptionAddress = reinterpret_cast<void*>(0x401234);
        CONTEXT context{};
        EXCEPTION_POINTERS pointers{&record, &context};
        return platform::application_exception_filter(record.ExceptionCode, &pointers);
    }
    const std::string product_ = product_folder();
    // The per-user settings file, in this test's folder.
    std::string settings_file(const char* name) {
        std::string path = dir_ + name;
        platform::settings_file_path_set(path.c_str());
        return path;
    }
    std::string dir_, log_;
};

std::string narrow_host_path() {
    char path[MAX_PATH];
    return std::string(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
}

}  // namespace

// The product folder has a space in its name: every path on a command line is quoted.
TEST_F(CrashReport, FaultStartsTheClientOnTheBlockWithEveryAttachment) {
    const std::string settings_path = settings_file("Velatrix.cfg");
    const std::string settings = "[MAIN]\r\nReportErrors=1\r\n", dll_xml = "<SimBase.Document/>",
                      scenery_cfg = "[General]\r\nTitle=Test\r\n";
    ASSERT_TRUE(test_support::write_file(settings_path, settings));
    SHCreateDirectoryExA(nullptr, product_.c_str(), nullptr);
    ASSERT_TRUE(test_support::write_file(product_ + "DLL.xml", dll_xml));
    ASSERT_TRUE(test_support::write_file(dir_ + "scenery.cfg", scenery_cfg));  // the application folder's
    const std::string error_text = string_37(load_language_library());
    ASSERT_FALSE(error_text.empty());
    platform::flight_data_snapshot_start();

    EXPECT_EQ(0, platform::call_guarded(access_violation));

    ClientRecord r = read_record(log_);
    ASSERT_TRUE(r.present);
    const std::string command = r.values["command_line"];
    const std::string prefix = "\"" + standin_client() + "\" -x -s ";
    ASSERT_EQ(prefix, command.substr(0, prefix.size()));
    EXPECT_NE(0ul, std::strtoul(command.c_str() + prefix.size(), nullptr, 10));
    EXPECT_EQ("40092", r.values["size"]);
    EXPECT_EQ("0x00020000", r.values["version"]);
    EXPECT_EQ(std::to_string(GetCurrentProcessId()), r.values["process_id"]);
    EXPECT_EQ(std::to_string(GetCurrentThreadId()), r.values["thread_id"]);
    EXPECT_EQ("2,9,3", r.values["constants"]);
    EXPECT_EQ(std::to_string(GetUserDefaultLCID()), r.values["locale"]);
    EXPECT_EQ("1", r.values["process_handle"]);
    EXPECT_EQ("SOFTWARE\\Kestrom\\Velatrix v3", r.values["registry_key"]);
    EXPECT_EQ(narrow_host_path(), r.values["host_path"]);
    EXPECT_EQ("Kestrom\xC2\xAE Velatrix\xC2\xAE", r.values["product"]);
    EXPECT_EQ(error_text, r.values["error_text"]);

    const std::string& f = product_;
    EXPECT_EQ(settings_path + ".txt|" + f + "dxdiag.txt|" + f + "scenery.cfg|" + f + "fdr.dat|" + f + "DLL.xml",
              r.values["attachments"]);
    ASSERT_EQ(5u, r.attachments.size());
    EXPECT_EQ(settings_path + ".txt size=" + std::to_string(settings.size()), r.attachments[0]);
    EXPECT_EQ(std::string::npos, r.attachments[1].find("size=-1"));  // the diagnostic tool wrote its file
    EXPECT_EQ(f + "scenery.cfg size=" + std::to_string(scenery_cfg.size()), r.attachments[2]);
    EXPECT_EQ(f + "fdr.dat size=72", r.attachments[3]);
    EXPECT_EQ(f + "DLL.xml size=" + std::to_string(dll_xml.size()), r.attachments[4]);
    EXPECT_EQ(test_support::read_file(settings_path), test_support::read_file(settings_path + ".txt"));
    const std::string fdr = test_support::read_file(f + "fdr.dat");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&platform::flight_data_snapshot()), 72), fdr);
}

TEST_F(CrashReport, CopiesThatFailStayListedAndMissingFilesAreLeftOut) {
    const std::string settings_path = settings_file("absent.cfg");
    EXPECT_EQ(1, filter_access_violation());
    ClientRecord r = read_record(log_);
    ASSERT_TRUE(r.present);
    const std::string& f = product_;
    // No scenery.cfg in the application folder and no DLL.xml in the product folder.
    EXPECT_EQ(settings_path + ".txt|" + f + "dxdiag.txt|" + f + "scenery.cfg|" + f + "fdr.dat",
              r.values["attachments"]);
    EXPECT_EQ(settings_path + ".txt size=-1", r.attachments.at(0));
    EXPECT_EQ(f + "scenery.cfg size=-1", r.attachments.at(2));
}

TEST_F(CrashReport, ResultBitFourPassesTheFaultOn) {
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_RESULT", "0x10");
    EXPECT_EQ(0, filter_access_violation());
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_RESULT", "0xEF");
    EXPECT_EQ(1, filter_access_violation());
    EXPECT_TRUE(read_record(log_).present);
}

TEST_F(CrashReport, WithoutTheClientEntryNothingIsReportedOrCopied) {
    unregister_client();
    const std::string settings_path = settings_file("Velatrix.cfg");
    ASSERT_TRUE(test_support::write_file(settings_path, "[MAIN]\r\n"));
    EXPECT_EQ(1, filter_access_violation());
    EXPECT_FALSE(read_record(log_).present);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((settings_path + ".txt").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((product_ + "fdr.dat").c_str()));
}

// In a child: the text is kept for the life of the process once it was found.
TEST_F(CrashReport, ErrorTextIsLanguageStringThirtySevenElseTheBuiltInText) {
    if (!test_support::is_child()) {
        EXPECT_EQ(0u, run_in_child());
        return;
    }
    EXPECT_EQ(1, filter_access_violation());  // no language library yet
    EXPECT_EQ("A fatal error occurred.", read_record(log_).values["error_text"]);
    HMODULE language = load_language_library();
    const std::string text = string_37(language);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(1, filter_access_violation());
    EXPECT_EQ(text, read_record(log_).values["error_text"]);
    platform::set_language_module(nullptr);
    FreeLibrary(language);
    EXPECT_EQ(1, filter_access_violation());
    EXPECT_EQ(text, read_record(log_).values["error_text"]);
}
