#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appframe/command_line.h"
#include "platform/config/command_line.hxx"

namespace {

constexpr DWORD kCfg = 3, kSafeMode = 6, kMv = 16, kMp = 24, kCfgDir = 28;

void parse(std::vector<const char*> words) {
    words.insert(words.begin(), "app.exe");
    platform::parse_command_line(static_cast<int>(words.size()), words.data());
}

// The text of a switch, or "<none>" when the getter refuses.
std::string text_of(DWORD index) {
    char out[300] = "untouched";
    return command_line_string_get(index, out, sizeof out) == 0 ? out : "<none>";
}

}  // namespace

TEST(CommandLine, ParsesSwitchesAndFreeArgumentsInEveryForm) {
    struct Case {
        std::vector<const char*> words;
        DWORD index;  // a switch to look at
        SWITCH_ENUM state;
        std::string value;
        std::string free_text;  // "<none>": record 0 unset
    } cases[] = {
        {{"-safemode", "a", "b"}, kSafeMode, SWITCH_GIVEN, "<none>", "a b"},
        {{"a", "-safemode", "b"}, kSafeMode, SWITCH_GIVEN, "<none>", "b"},
        {{"-unknown", "x"}, kSafeMode, SWITCH_NOT_GIVEN, "<none>", "-unknown x"},
        {{"-cfg:x", "y", "-mp:z"}, kCfg, SWITCH_GIVEN_WITH_VALUE, "x", "y -mp:z"},
        {{"-cfg:x", "y", "-mp:z"}, kMp, SWITCH_NOT_GIVEN, "<none>", "y -mp:z"},
        {{"-cfgdir:D:\\x"}, kCfgDir, SWITCH_GIVEN_WITH_VALUE, "D:\\x", "<none>"},
        {{"-cfgdir:D:\\x"}, kCfg, SWITCH_NOT_GIVEN, "<none>", "<none>"},
        {{"-CFGDIR:C:\\Data"}, kCfgDir, SWITCH_GIVEN_WITH_VALUE, "C:\\Data", "<none>"},
        {{"-safe"}, kSafeMode, SWITCH_GIVEN, "<none>", "<none>"},
        {{"-M"}, kMv, SWITCH_GIVEN, "<none>", "<none>"},
        {{"-SAFEMODE:1"}, kSafeMode, SWITCH_GIVEN, "<none>", "<none>"},
        {{"-CFG"}, kCfg, SWITCH_GIVEN, "<none>", "<none>"},
        {{"-cfg:"}, kCfg, SWITCH_GIVEN, "<none>", "<none>"},
        {{"/mp:host"}, kMp, SWITCH_GIVEN_WITH_VALUE, "host", "<none>"},
        {{"-MP:host"}, kMp, SWITCH_GIVEN_WITH_VALUE, "host", "<none>"},
        {{"-cfg:a", "-cfg:b"}, kCfg, SWITCH_GIVEN_WITH_VALUE, "b", "<none>"},
        {{"-cfg:a", "-cfg"}, kCfg, SWITCH_GIVEN_WITH_VALUE, "a", "<none>"},
        {{"-safemodeX", "y"}, kSafeMode, SWITCH_NOT_GIVEN, "<none>", "-safemodeX y"},
        {{"-", "-:x", "a"}, kCfg, SWITCH_NOT_GIVEN, "<none>", "- -:x a"},
        {{"-safemode", "-", "-nothing", "z"}, kSafeMode, SWITCH_GIVEN, "<none>", "- -nothing z"},
        {{"-mp:a:b"}, kMp, SWITCH_GIVEN_WITH_VALUE, "a:b", "<none>"},
        {{}, kCfg, SWITCH_NOT_GIVEN, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        parse(c.words);
        std::string line;
        for (const char* w : c.words) line += std::string(w) + " ";
        EXPECT_EQ(c.state, command_line_switch_exists(c.index)) << line << "#" << c.index;
        EXPECT_EQ(c.value, text_of(c.index)) << line;
        EXPECT_EQ(c.free_text, text_of(0)) << line;
    }
}

TEST(CommandLine, LongValuesAreCutTo259Characters) {
    std::string long_word(300, 'w');
    std::string long_value = "-mp:" + long_word;
    parse({"-safemode", long_word.c_str(), long_word.c_str()});
    EXPECT_EQ(std::string(259, 'w'), text_of(0));
    parse({long_value.c_str()});
    EXPECT_EQ(std::string(259, 'w'), text_of(kMp));
}

TEST(CommandLine, GettersRefuseWrongTypesMissingValuesAndBadIndexes) {
    parse({"-cfg:abcdef", "-safemode:1"});
    char out[4] = "xyz";
    EXPECT_EQ(0u, command_line_string_get(kCfg, out, sizeof out));
    EXPECT_STREQ("abc", out);  // cut to the buffer
    strcpy(out, "xyz");
    EXPECT_EQ(APPFRAME_FAIL, command_line_string_get(kSafeMode, out, sizeof out));
    EXPECT_EQ(APPFRAME_FAIL, command_line_string_get(kMp, out, sizeof out));
    EXPECT_EQ(APPFRAME_FAIL, command_line_string_get(38, out, sizeof out));
    EXPECT_STREQ("xyz", out);
    DWORD number = 77;
    double floating = 7.5;
    EXPECT_EQ(APPFRAME_FAIL, command_line_int_get(kCfg, &number));  // a text switch
    EXPECT_EQ(APPFRAME_FAIL, command_line_float_get(kCfg, &floating));
    EXPECT_EQ(APPFRAME_FAIL, command_line_int_get(38, &number));
    EXPECT_EQ(77u, number);
    EXPECT_EQ(7.5, floating);
    EXPECT_EQ(SWITCH_BAD_INDEX, command_line_switch_exists(38));
    EXPECT_EQ(SWITCH_BAD_INDEX, command_line_switch_exists(0xFFFFFFFFu));
}

TEST(CommandLine, ClearForgetsTheSwitchButKeepsTheText) {
    parse({"-cfg:x"});
    EXPECT_EQ(0u, command_line_switch_clear(kCfg));
    EXPECT_EQ(SWITCH_NOT_GIVEN, command_line_switch_exists(kCfg));
    EXPECT_EQ("<none>", text_of(kCfg));
    std::vector<platform::SwitchRecord> table(COMMAND_LINE_SWITCH_COUNT);
    ASSERT_EQ(0u, platform::command_line_table_get(table.data(), COMMAND_LINE_SWITCH_COUNT));
    EXPECT_STREQ("x", reinterpret_cast<const char*>(table[kCfg].value));
    EXPECT_EQ(APPFRAME_FAIL, command_line_switch_clear(38));
}

TEST(CommandLine, TableHoldsTheNamesAndTypesInIndexOrder) {
    parse({});
    std::vector<platform::SwitchRecord> table(COMMAND_LINE_SWITCH_COUNT);
    ASSERT_EQ(0u, platform::command_line_table_get(table.data(), COMMAND_LINE_SWITCH_COUNT));
    struct Case {
        DWORD index;
        const char* name;
        SWITCHTYPE type;
    } cases[] = {{0, "", SWITCHTYPE_TEXT},          {1, "FLT", SWITCHTYPE_TEXT},
                 {5, "INDEX", SWITCHTYPE_FLAG},     {15, "DEBUG_UI", SWITCHTYPE_FLAG},
                 {24, "MP", SWITCHTYPE_TEXT},       {25, "MPJOIN", SWITCHTYPE_FLAG},
                 {28, "CFGDIR", SWITCHTYPE_TEXT},   {30, "OPENLF", SWITCHTYPE_FLAG},
                 {31, "", SWITCHTYPE_TEXT},         {34, "CONFIGURE", SWITCHTYPE_TEXT},
                 {37, "DELETESHADERCACHE", SWITCHTYPE_FLAG}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, table[c.index].name) << c.index;
        EXPECT_EQ(static_cast<DWORD>(c.type), table[c.index].type) << c.index;
    }
    EXPECT_EQ(APPFRAME_FAIL, platform::command_line_table_get(table.data(), 37));
    EXPECT_EQ(APPFRAME_FAIL, platform::command_line_table_get(nullptr, 38));
}

TEST(CommandLineHandover, AcceptsOnlyATableOfExactlyTheTableSize) {
    parse({"-mp:sender", "free"});
    std::vector<platform::SwitchRecord> sent(COMMAND_LINE_SWITCH_COUNT + 1);
    ASSERT_EQ(0u, platform::command_line_table_get(sent.data(), COMMAND_LINE_SWITCH_COUNT));
    parse({"-cfg:mine"});

    COPYDATASTRUCT data{platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes, sent.data()};
    struct Refused {
        ULONG_PTR tag;
        DWORD bytes;
        void* pointer;
    } refused[] = {
        {platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes - 1, sent.data()},
        {platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes + 1, sent.data()},
        {platform::kCopyDataCommandLineTag, 0, sent.data()},
        {0x20000002, platform::kCopyDataCommandLineBytes, sent.data()},
        {platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes, nullptr},
    };
    for (const Refused& r : refused) {
        COPYDATASTRUCT block{r.tag, r.bytes, r.pointer};
        EXPECT_FALSE(platform::command_line_handover_accept(block)) << r.bytes;
        EXPECT_EQ("mine", text_of(kCfg));
    }
    ASSERT_TRUE(platform::command_line_handover_accept(data));
    EXPECT_EQ("sender", text_of(kMp));
    EXPECT_EQ("free", text_of(0));
    EXPECT_EQ(SWITCH_NOT_GIVEN, command_line_switch_exists(kCfg));
}

// A block from another process cannot rename switches, change their types or
// leave a text without its end.
TEST(CommandLineHandover, KeepsTheReceiversNamesAndTypesAndTerminatesTexts) {
    parse({});
    std::vector<platform::SwitchRecord> sent(COMMAND_LINE_SWITCH_COUNT);
    ASSERT_EQ(0u, platform::command_line_table_get(sent.data(), COMMAND_LINE_SWITCH_COUNT));
    std::memset(sent[kMp].name, 'Z', sizeof sent[kMp].name);
    sent[kMp].type = SWITCHTYPE_INTEGER;
    sent[kMp].given = sent[kMp].has_value = 1;
    std::memset(sent[kMp].value, 'v', sizeof sent[kMp].value);
    ASSERT_EQ(0u, platform::command_line_table_set(sent.data(), COMMAND_LINE_SWITCH_COUNT));

    std::vector<platform::SwitchRecord> now(COMMAND_LINE_SWITCH_COUNT);
    platform::command_line_table_get(now.data(), COMMAND_LINE_SWITCH_COUNT);
    EXPECT_STREQ("MP", now[kMp].name);
    EXPECT_EQ(static_cast<DWORD>(SWITCHTYPE_TEXT), now[kMp].type);
    EXPECT_EQ(std::string(259, 'v'), text_of(kMp));
    EXPECT_EQ(APPFRAME_FAIL, platform::command_line_table_set(sent.data(), 39));
    EXPECT_EQ(APPFRAME_FAIL, platform::command_line_table_set(nullptr, 38));
}
