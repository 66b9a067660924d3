#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appframe/memory.h"
#include "appframe/strings.h"
#include "platform/strings/guid_text.hxx"
#include "platform/strings/lead_bytes.hxx"

namespace {

// Shift-JIS: 0x82 leads a two-byte character (0x82 0xA0 is one character).
const platform::LeadBytes& shift_jis() {
    static const platform::LeadBytes lead(932);
    return lead;
}
const platform::LeadBytes& single_byte() {
    static const platform::LeadBytes lead(1252);
    return lead;
}

std::string copied(const char* source, DWORD size, const platform::LeadBytes& lead) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(buffer, platform::copy_n(buffer, source, size, lead));
    EXPECT_EQ('#', buffer[size]) << "wrote beyond " << size << " bytes";
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

TEST(StringCompare, OrdersBytesUnsignedAndReportsMinusOneZeroOne) {
    EXPECT_EQ(-1, string_compare("a", "b"));
    EXPECT_EQ(1, string_compare("ab", "a"));
    EXPECT_EQ(1, string_compare("\xE9", "z"));
    EXPECT_EQ(0, string_compare("same", "same"));
    EXPECT_EQ(-1, string_compare("abc", "abd"));  // strcmp may give any negative number; this gives -1
    EXPECT_EQ(0, string_compare_n("abcX", "abcY", 3));
    EXPECT_LT(string_compare_n("abcX", "abcY", 4), 0);
    EXPECT_EQ(0, string_compare_ignore_case("Font", "fONT"));
    EXPECT_LT(string_compare_ignore_case("alpha", "BETA"), 0);
    EXPECT_EQ(0, string_compare_ignore_case_n("PREFIX-one", "prefix-two", 7));
    EXPECT_NE(0, string_compare_ignore_case_n("PREFIX-one", "prefix-two", 8));
    EXPECT_EQ(0, string_compare_ui_sort("abc", "ABC"));
    EXPECT_EQ(-1, string_compare_ui_sort("abc", "abd"));
    EXPECT_EQ(1, string_compare_ui_sort("b", "A"));
}

TEST(StringCopy, TruncatesAndAlwaysTerminates) {
    EXPECT_EQ("abc", copied("abcdef", 4, single_byte()));
    EXPECT_EQ("", copied("abcdef", 1, single_byte()));
    EXPECT_EQ("abcdef", copied("abcdef", 7, single_byte()));
    char untouched[2] = {'#', '#'};
    string_copy_n(untouched, "abc", 0);
    EXPECT_EQ('#', untouched[0]);
    char huge[4] = "xyz";
    string_copy_n(huge, "abc", 0x80000000u);  // sizes above 2^31 - 1 give an empty string
    EXPECT_STREQ("", huge);
    char through_export[4];
    EXPECT_EQ(through_export, string_copy_n(through_export, "abcdef", 4));
    EXPECT_STREQ("abc", through_export);
}

TEST(StringCopy, NeverSplitsADoubleByteCharacter) {
    ASSERT_TRUE(shift_jis().any()) << "code page 932 unavailable";
    ASSERT_FALSE(single_byte().any());
    struct Case {
        const char* source;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"a\x82\xA0" "b", 5, "a\x82\xA0" "b"},
        {"a\x82\xA0" "b", 3, "a"},  // one byte of room left for a two-byte character: dropped
        {"a\x82\xA0" "b", 4, "a\x82\xA0"},
        {"\x82\xA0\x82\xA1", 4, "\x82\xA0"},
        {"ab\x82", 8, "ab"},  // a lead byte before the terminator is removed
        {"\x82" "a", 8, "\x82" "a"},  // 'a' is a valid trail byte
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, copied(c.source, c.size, shift_jis())) << c.size;
    // The same bytes in a single-byte code page are split where the size says.
    EXPECT_EQ("a\x82", copied("a\x82\xA0" "b", 3, single_byte()));
}

TEST(StringCopy, ConcatenateAppendsIntoTheRestOfTheBuffer) {
    char buffer[8] = "abc";
    EXPECT_EQ(buffer, string_concatenate_n(buffer, "defghij", sizeof buffer));
    EXPECT_STREQ("abcdefg", buffer);
    string_concatenate_n(buffer, "x", sizeof buffer);  // already size - 1 bytes
    EXPECT_STREQ("abcdefg", buffer);
    char unterminated[4] = {'w', 'x', 'y', 'z'};
    string_concatenate_n(unterminated, "a", sizeof unterminated);
    EXPECT_EQ(0, std::memcmp(unterminated, "wxyz", 4));
}

TEST(StringHelpers, DuplicateLengthStripAndNulls) {
    char* copy = string_duplicate("hello");
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("hello", copy);
    EXPECT_TRUE(HeapValidate(memory_get_heaphandle(), 0, copy));
    void* block = copy;
    memory_free(&block);
    EXPECT_EQ(nullptr, string_duplicate(nullptr));
    EXPECT_EQ(5u, string_length("hello"));
    EXPECT_EQ(0u, string_length(nullptr));
    char text[] = "a--b-c--";
    EXPECT_EQ(text, string_strip_char(text, '-'));
    EXPECT_STREQ("abc", text);
    char none[] = "abc";
    EXPECT_STREQ("abc", string_strip_char(none, 'x'));
    EXPECT_EQ(nullptr, string_strip_char(nullptr, 'x'));
}

TEST(StringHelpers, FloatParsingNeedsTheWholeText) {
    struct Case {
        const char* text;
        BOOL ok;
        float value;
    } cases[] = {{"1.5", TRUE, 1.5f}, {"  -2.25", TRUE, -2.25f}, {"1e3", TRUE, 1000.0f},
                 {"1.5 ", FALSE, 0}, {"1.5x", FALSE, 0},      {"", FALSE, 0}, {"x", FALSE, 0}};
    for (const Case& c : cases) {
        float value = -99.0f;
        EXPECT_EQ(c.ok, string_to_float(c.text, &value)) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
    float value = 0;
    EXPECT_FALSE(string_to_float(nullptr, &value));
}

TEST(Substrings, SplitsInPlaceCuttingBlanksAndHonouringEscapes) {
    char text[] = " a , b\\,c ,x";
    SUBSTRING fields[4];
    parse_substrings(text, fields, 4);
    const char* expected[] = {"a", "b,c", "x", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(expected[i]), std::string(fields[i].text, fields[i].length)) << i;
        EXPECT_EQ(std::strlen(expected[i]), fields[i].length) << i;
        EXPECT_STREQ(expected[i], fields[i].text) << i;  // each field is terminated in place
    }
    EXPECT_EQ(text + std::strlen(" a , b\\,c ,x"), fields[3].text);  // beyond the end: at the text's end
}

TEST(Substrings, OtherDelimitersEscapedBlanksAndEmptyFields) {
    char text[] = "\tone;; two\\ ;three\t;";
    SUBSTRING fields[5];
    parse_substrings_delimiter(text, fields, 5, ';');
    const char* expected[] = {"one", "", "two ", "three", ""};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(expected[i], fields[i].text) << i;
    EXPECT_EQ(4u, fields[2].length);  // the escaped blank is kept
}

TEST(Substrings, TrailBytesAreNeitherDelimitersNorEscapes) {
    // 0x81 0x5C: a Shift-JIS character whose trail byte is a backslash; 0x81 0x2C: trail byte ','.
    char text[] = "\x81\x5C" "a,\x81\x2C" "b";
    SUBSTRING fields[2];
    platform::split_fields(text, fields, 2, ',', shift_jis());
    EXPECT_STREQ("\x81\x5C" "a", fields[0].text);
    EXPECT_STREQ("\x81\x2C" "b", fields[1].text);
}

TEST(GuidText, ParsesBothFormsIntoTheMemoryLayout) {
    const unsigned char expected[16] = {0x34, 0x31, 0xF5, 0x56, 0x6C, 0xE7, 0x97, 0x40,
                                        0x92, 0x3C, 0xE0, 0x9F, 0xE1, 0xFC, 0xA9, 0xCA};
    unsigned char bytes[16] = {};
    ASSERT_TRUE(platform::string_to_guid(bytes, "{56F53134-E76C-4097-923C-E09FE1FCA9CA}"));
    EXPECT_EQ(0, std::memcmp(expected, bytes, 16));
    std::memset(bytes, 0, 16);
    ASSERT_TRUE(platform::string_to_guid(bytes, "56f53134-e76c-4097-923c-e09fe1fca9ca"));
    EXPECT_EQ(0, std::memcmp(expected, bytes, 16));
    GUID guid;
    ASSERT_TRUE(platform::string_to_guid(&guid, "{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    EXPECT_EQ(0x00112233u, guid.Data1);
    EXPECT_EQ(0x4455, guid.Data2);
    EXPECT_EQ(0x8899, guid.Data4[0] << 8 | guid.Data4[1]);
}

TEST(GuidText, RejectsWrongShapes) {
    const char* bad[] = {
        "{56F53134-E76C-4097-923C-E09FE1FCA9C}",    // 37 characters
        "56F53134-E76C-4097-923C-E09FE1FCA9CA}",    // 37 characters
        "[56F53134-E76C-4097-923C-E09FE1FCA9CA]",   // wrong braces
        "56F53134xE76C-4097-923C-E09FE1FCA9CA",     // no dash at 8
        "56F53134-E76C-4097-923C+E09FE1FCA9CA",     // no dash at 23
        "56F53134-E76C-4097-923C-E09FE1FCA9CG",     // not a digit
        "",
    };
    for (const char* text : bad) {
        unsigned char bytes[16];
        EXPECT_FALSE(platform::string_to_guid(bytes, text)) << text;
    }
    // The bytes before a bad digit are written.
    unsigned char bytes[16] = {};
    EXPECT_FALSE(platform::string_to_guid(bytes, "11223344-55Z6-7788-99AA-BBCCDDEEFF00"));
    EXPECT_EQ(0x44, bytes[0]);
    EXPECT_EQ(0x11, bytes[3]);
}
