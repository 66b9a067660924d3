#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/config/ini_value_rules.hxx"
#include "platform/config/test_support/ini_fixture.hxx"

namespace {

const char kStrings[] =
    "[Strings]\n"
    "Path=C:\\X\n"
    "Empty=\n"
    "\"Quoted\"=q\n"
    "Nested=%Path%\\n\n"
    "Pair=%Path%;%Path%\n"
    "Percent=100%\n"
    "Long=0123456789abcdefghij\n"
    "Self=%Self%\n"
    "Ping=%Pong%\n"
    "Pong=%Ping%\n"
    "Grow=x%Grow%\n";

struct RuleCase {
    const char* value;
    int file_type;
    DWORD size;
    const char* expected;
};

// Reads [Main] v the way the string getters do: GetString, then the value rules.
std::string read_with_rules(const char* value, int file_type, DWORD size, DWORD* result) {
    auto document = ini_test::parse(std::string(kStrings) + "[Main]\nv=" + value + "\n");
    char out[512];
    std::memset(out, 'X', sizeof out);
    const DWORD delivered = document->GetString("Main", "v", out, size);
    *result = platform::apply_value_rules(document->GetFileName(), file_type, out, size, delivered);
    EXPECT_EQ('X', out[size]) << "wrote past " << size << " for " << value;
    return out;
}

}  // namespace

TEST(IniValueRules, ReferencesAndQuotePairsAsTheStringGettersApplyThem) {
    const std::string grown = std::string(platform::kMaxReferenceReplacements, 'x') + "%Grow%";
    const RuleCase cases[] = {
        {"%Path%\\y", 36, 256, "C:\\X\\y"},
        {"%PATH%", 36, 256, "C:\\X"},
        {"%Quoted%", 36, 256, "q"},             // found under its name in quotes
        {"%Missing%-%Path%", 36, 256, "%Missing%-C:\\X"},
        {"%Empty%", 36, 256, "%Empty%"},
        {"100%", 36, 256, "100%"},
        {"a%Missing%Path%", 36, 256, "a%Missing%Path%"},  // the closing "%" opens nothing
        {"%Nested%", 36, 256, "C:\\X\\n"},
        {"%Pair%!", 36, 256, "C:\\X;C:\\X!"},
        {"%Percent%%Path%", 36, 256, "100%%Path%"},  // the replacement's "%" pairs with the next one
        {"a\"\"b", 36, 256, "a\"b"},
        {"\"\"\"\"\"x", 36, 256, "\"\"x"},       // the reader drops the leading quote, then pairs collapse
        {"%Path%\\y", 47, 256, "%Path%\\y"},
        {"a\"\"b", 47, 256, "a\"\"b"},
        {"%Long%", 36, 8, "0123456"},
        {"%Long%xy", 36, 12, "0123456789a"},
        {"%Self%", 36, 256, "%Self%"},
        {"%Ping%", 36, 256, "%Ping%"},
        {"%Grow%&%Path%", 36, 256, nullptr},
    };
    for (const RuleCase& c : cases) {
        DWORD result = 0;
        const std::string out = read_with_rules(c.value, c.file_type, c.size, &result);
        const std::string expected = c.expected ? c.expected : grown + "&C:\\X";
        EXPECT_EQ(expected, out) << c.value << " type " << c.file_type;
        if (c.file_type != 47) {
            EXPECT_EQ(out.size(), result) << c.value;
        }
    }
}

TEST(IniValueRules, TypeVerbatimAndEmptyValuesKeepGetStringsResult) {
    DWORD result = 0;
    read_with_rules("abcdef", 47, 4, &result);
    EXPECT_EQ(4u, result);  // GetString's own result: the size
    read_with_rules("abcdef", 36, 4, &result);
    EXPECT_EQ(3u, result);  // the length after the rules
    char out[4] = "";
    EXPECT_EQ(0u, platform::apply_value_rules("unused", 36, out, sizeof out, 0));
}
