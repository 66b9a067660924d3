// The server's trace file at level VERBOSE, under a host of its own: every
// reply sent to a client is traced, and the launch of the settings folder's
// add-on lists is traced once for each add-on, with the add-on's version text.
// The file is one of a rotation: its name takes the next index, and the index
// written back wraps past the last.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The prefix's Documents folder (where the trace settings are read) moved to a folder of the test while it
// lives: the template prefix's Documents is shared by every prefix.
class DocumentsFolder {
public:
    explicit DocumentsFolder(const std::string& folder) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof before_;
        had_ = RegQueryValueExA(key_, "Personal", nullptr, &type_, reinterpret_cast<BYTE*>(before_), &size) == 0;
        set_ = RegSetValueExA(key_, "Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                              DWORD(folder.size() + 1)) == ERROR_SUCCESS;
    }
    ~DocumentsFolder() {
        if (!key_) return;
        if (had_)
            RegSetValueExA(key_, "Personal", 0, type_, reinterpret_cast<const BYTE*>(before_), DWORD(strlen(before_) + 1));
        else
            RegDeleteValueA(key_, "Personal");
        RegCloseKey(key_);
    }
    bool set() const { return set_; }

private:
    HKEY key_ = nullptr;
    bool had_ = false, set_ = false;
    DWORD type_ = REG_SZ;
    char before_[MAX_PATH * 2] = {};
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string document(const std::string& body) { return "<?xml version=\"1.0\"?>\n<Document>" + body + "</Document>\n"; }

TEST(EndToEndTrace, AtVerboseEveryReplyAndEachAddonsStartIsTracedOnce) {
    stop_shared_host();  // one host in the prefix at a time
    const std::string folder = test_support::make_temp_dir("trace_e2e");
    const std::string trace = folder + "trace7.txt", settings = folder + "Velatrix v3 Files\\VelaLink.ini";
    CreateDirectoryA((folder + "Velatrix v3 Files").c_str(), nullptr);
    ASSERT_TRUE(test_support::write_file(settings, "[VelaLink]\r\nLevel=VERBOSE\r\nfile=" + folder +
                                                       "trace%d.txt\r\nfile_next_index=7\r\nfile_max_index=7\r\n"));
    DocumentsFolder documents(folder.substr(0, folder.size() - 1));
    ASSERT_TRUE(documents.set());
    const std::string program = test_support::bin_dir() + "launcher_addon_program.exe";
    const std::string module = test_support::bin_dir() + "launcher_addon_plain.dll";
    HostProcess host;
    host.add_settings_file("EXE.xml", document("<Addon><Name>Traced Program</Name><Path>" + program +
                                               "</Path><CommandLine>" + folder + "program.txt</CommandLine></Addon>"));
    host.add_settings_file("DLL.xml", document("<Addon><Name>Traced Module</Name><Path>" + module + "</Path></Addon>"));
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "", stdout, "    traced| ")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000));
    std::string error;
    auto connection = connect_tcp(AF_INET, host.port_v4(), &error);
    ASSERT_TRUE(connection) << error;
    ASSERT_TRUE(connection->write(open_request(1, "trace test")));
    auto open = connection->read(kReplyWaitMs);
    ASSERT_TRUE(open && open->id() == kReplyOpen);
    ASSERT_TRUE(connection->write(test_request(2, 7)));
    std::optional<Message> echo;
    while ((echo = connection->read(kReplyWaitMs)) && echo->id() != kReplyTestEcho) {
    }
    ASSERT_TRUE(echo);
    connection.reset();
    EXPECT_EQ(host.stop(), 0u);

    const std::string text = test_support::read_file(trace);
    ASSERT_FALSE(text.empty()) << "no trace at " << trace;
    // The replies: the Open reply (2) and the Test echo (0x10001), each on a line of its own marked as sent.
    EXPECT_EQ(occurrences(text, "Reply: ID=2  dwSize=308"), 1u) << text;
    EXPECT_EQ(occurrences(text, "Reply: ID=65537  dwSize=48"), 1u) << text;
    EXPECT_NE(text.find("\r\n< "), std::string::npos);
    // Each add-on once, with the version text of a file without a version.
    EXPECT_EQ(occurrences(text, "Exe Launched:"), 1u) << text;
    EXPECT_NE(text.find("Version=\"unknown\""), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "DLL Loaded:  Path=\"" + module + "\"  Version=\"unknown\""), 1u) << text;
    EXPECT_EQ(occurrences(text, "DLL already loaded"), 0u) << text;
    // The next run writes the first file of the rotation.
    char next[16] = {};
    GetPrivateProfileStringA("VelaLink", "file_next_index", "", next, sizeof next, settings.c_str());
    EXPECT_STREQ("0", next);
}

}  // namespace
}  // namespace e2e
