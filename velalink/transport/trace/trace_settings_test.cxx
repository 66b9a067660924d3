#include "velalink/transport/trace/trace_settings.hxx"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>

#include "appframe/configuration.h"
#include "velalink/transport/trace/test_support/trace_fixture.hxx"

using namespace velalink;
using trace_test::TraceTest;

namespace {

class TraceSettingsTest : public TraceTest {
protected:
    TraceSettings read() const { return trace_settings_read(ini.c_str()); }
    std::string next_index() const {
        char text[64] = {};
        GetPrivateProfileStringA("VelaLink", "file_next_index", "<absent>", text, sizeof text, ini.c_str());
        return text;
    }
};

TEST_F(TraceSettingsTest, MissingFileOrKeysGiveEverythingOffAndLevelOff) {
    for (bool file_exists : {false, true}) {
        if (file_exists) settings("Other=1\r\n");
        const TraceSettings s = read();
        EXPECT_FALSE(s.console);
        EXPECT_FALSE(s.redirect_stdout);
        EXPECT_FALSE(s.file_on);
        EXPECT_STREQ("", s.file_name);
        EXPECT_FALSE(s.debugger_output);
        EXPECT_EQ(TRACE_LEVEL_OFF, s.level);
    }
}

TEST_F(TraceSettingsTest, LevelWordsInAnyCase) {
    const struct {
        const char* word;
        TraceLevel level;
    } cases[] = {{"VERBOSE", TRACE_LEVEL_VERBOSE}, {"normal", TRACE_LEVEL_NORMAL}, {"Warning", TRACE_LEVEL_WARNING},
                 {"error", TRACE_LEVEL_ERROR},     {"FaTaL", TRACE_LEVEL_FATAL},   {"off", TRACE_LEVEL_OFF},
                 {"DEBUG", TRACE_LEVEL_OFF},       {"2", TRACE_LEVEL_OFF},         {"", TRACE_LEVEL_OFF},
                 {"VERBOSEX", TRACE_LEVEL_OFF}};
    for (const auto& c : cases) {
        settings(std::string("Level=") + c.word + "\r\n");
        EXPECT_EQ(c.level, read().level) << c.word;
    }
}

TEST_F(TraceSettingsTest, BooleanWords) {
    for (const char* word : {"ON", "yes", "Ok", "true", "1"}) {
        settings(std::string("console=") + word + "\r\nRedirectStdOutToConsole=" + word + "\r\nOutputDebugString=" +
                 word + "\r\n");
        const TraceSettings s = read();
        EXPECT_TRUE(s.console && s.redirect_stdout && s.debugger_output) << word;
    }
    for (const char* word : {"0", "no", "off", "2", "", "yes please", "tru"}) {
        settings(std::string("console=") + word + "\r\nOutputDebugString=" + word + "\r\n");
        const TraceSettings s = read();
        EXPECT_FALSE(s.console || s.debugger_output) << word;
    }
}

TEST_F(TraceSettingsTest, RedirectIsOnlyReadWithTheConsoleOn) {
    settings("console=no\r\nRedirectStdOutToConsole=yes\r\n");
    EXPECT_FALSE(read().redirect_stdout);
}

TEST_F(TraceSettingsTest, FileNameAndRotationIndex) {
    const struct {
        const char* keys;  // after file=
        const char* name;  // "" when no trace file
        const char* next;  // file_next_index afterwards
    } cases[] = {
        {"trace%d.txt\r\n", "trace0.txt", "<absent>"},
        {"trace%d.txt\r\nfile_max_index=3\r\n", "trace0.txt", "<absent>"},
        {"trace%d.txt\r\nfile_next_index=2\r\nfile_max_index=2\r\n", "trace2.txt", "0"},
        {"trace%d.txt\r\nfile_next_index=7\r\nfile_max_index=3\r\n", "trace0.txt", "1"},
        {"trace%d.txt\r\nfile_next_index=5\r\n", "trace5.txt", "6"},
        {"trace%d.txt\r\nfile_next_index=999999999\r\n", "trace999999999.txt", "1000000000"},
        {"trace%d.txt\r\nfile_next_index=abc\r\n", "trace0.txt", "1"},
        {"trace%d.txt\r\nfile_next_index=-1\r\n", "trace-1.txt", "0"},
        {"trace%05u.log\r\nfile_next_index=3\r\nfile_max_index=9\r\n", "trace00003.log", "4"},
        {"100%%_%x\r\nfile_next_index=26\r\n", "100%_1a", "27"},
        {"plain.txt\r\nfile_next_index=4\r\n", "plain.txt", "5"},
        // Values the formatter cannot take with one number: no trace file, nothing rewritten.
        {"log%s.txt\r\nfile_next_index=4\r\n", "", "4"},
        {"log%d%d.txt\r\nfile_next_index=4\r\n", "", "4"},
        {"log%n.txt\r\n", "", "<absent>"},
        {"log%*d.txt\r\n", "", "<absent>"},
        {"log%lld.txt\r\n", "", "<absent>"},
        {"log%\r\n", "", "<absent>"},
        {"\r\nfile_next_index=4\r\n", "", "4"},
    };
    for (const auto& c : cases) {
        settings(std::string("file=") + c.keys);
        const TraceSettings s = read();
        EXPECT_EQ(c.name[0] != '\0', s.file_on) << c.keys;
        EXPECT_STREQ(c.name, s.file_name) << c.keys;
        EXPECT_EQ(c.next, next_index()) << c.keys;
    }
}

TEST_F(TraceSettingsTest, WithoutNextIndexTheFileIsLeftAsItWas) {
    const std::string text = "[VelaLink]\r\nfile=trace%d.txt\r\n";
    ASSERT_TRUE(test_support::write_file(ini, text));
    read();
    EXPECT_EQ(text, test_support::read_file(ini));
}

TEST_F(TraceSettingsTest, LongNamesAreCutToTheBuffer) {
    settings("file=" + std::string(300, 'n') + "%d\r\n");
    EXPECT_EQ(std::string(kTraceFileNameSize - 1, 'n'), read().file_name);
}

TEST_F(TraceSettingsTest, EachReadSeesTheFileAsItIsNow) {
    settings("Level=ERROR\r\n");
    // A read through the configuration functions leaves a cached copy behind.
    DWORD unused = 0;
    configuration_int_get_private("VelaLink", "x", &unused, ini.c_str(), FILETYPE_NONE);
    EXPECT_EQ(TRACE_LEVEL_ERROR, read().level);
    settings("Level=VERBOSE\r\n");
    EXPECT_EQ(TRACE_LEVEL_VERBOSE, read().level);
}

TEST_F(TraceSettingsTest, DefaultSettingsFileIsVelaLinkIniInDocuments) {
    trace_settings_path_set(nullptr);
    const std::string path = trace_settings_path();
    char documents[MAX_PATH] = {};
    ASSERT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents));
    ASSERT_GE(path.size(), std::strlen(documents) + 13);
    EXPECT_EQ(0, lstrcmpiA(documents, path.substr(0, std::strlen(documents)).c_str())) << path;
    EXPECT_EQ("\\VelaLink.ini", path.substr(path.size() - 13));
}

}  // namespace
