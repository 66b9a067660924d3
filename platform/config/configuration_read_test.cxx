// What the configuration readers deliver, and what they leave alone.
#include <cstring>
#include <string>

#include "platform/config/test_support/configuration_fixture.hxx"

using ReadTest = ConfigurationTest;

namespace {

struct Preset {
    DWORD number = 5;
    WORD number16 = 6;
    BYTE number8 = 7;
    double real = 2.5;
    char text[16] = "untouched";
    DWORD numbers[2] = {8, 9};
    double reals[2] = {1.25, 1.75};
};

}  // namespace

// Callers preset their defaults: an absent key (or file, or section) keeps them and still succeeds.
TEST_F(ReadTest, AbsentKeysLeaveEveryPresetValueUntouched) {
    file("settings.cfg", "[S]\nother=1\nnovalue=\n");
    struct Case {
        const char* file;
        const char* section;
        const char* key;
    } cases[] = {
        {nullptr, "S", "missing"}, {nullptr, "Missing", "other"}, {"nofile.ini", "S", "other"},
        {nullptr, "S", "novalue"},  // "key=" delivers no text either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(settings)") + " " + c.section + " " + c.key);
        Preset p;
        EXPECT_EQ(0u, configuration_int_get_private(c.section, c.key, &p.number, c.file, 0));
        EXPECT_EQ(0u, configuration_float_get_private(c.section, c.key, &p.real, c.file, 0));
        EXPECT_EQ(0u, configuration_int_array_get_private(c.section, c.key, p.numbers, 2, c.file, 0));
        EXPECT_EQ(0u, configuration_float_array_get_private(c.section, c.key, p.reals, 2, c.file, 0));
        EXPECT_EQ(0u, configuration_string_get_private(c.section, c.key, p.text, sizeof p.text, c.file, 0));
        if (!c.file) {
            EXPECT_EQ(0u, configuration_int_get_16(c.section, c.key, &p.number16));
            EXPECT_EQ(0u, configuration_int_get_8(c.section, c.key, &p.number8));
        }
        Preset untouched;
        EXPECT_EQ(untouched.number, p.number);
        EXPECT_EQ(untouched.number16, p.number16);
        EXPECT_EQ(untouched.number8, p.number8);
        EXPECT_EQ(untouched.real, p.real);
        EXPECT_EQ(untouched.numbers[1], p.numbers[1]);
        EXPECT_EQ(untouched.reals[0], p.reals[0]);
        if (std::strcmp(c.key, "novalue") != 0) {
            EXPECT_STREQ("untouched", p.text);
        }
    }
}

TEST_F(ReadTest, NullArgumentsAndCountZeroAreRefused) {
    file("settings.cfg", "[S]\nk=1\n");
    DWORD n = 5;
    double d = 1;
    char text[8] = "x";
    WORD w = 1;
    BYTE b = 1;
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_get(nullptr, "k", &n));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_get("S", nullptr, &n));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_get("S", "k", nullptr));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_get_16("S", "k", nullptr));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_get_8(nullptr, "k", &b));
    EXPECT_EQ(APPFRAME_FAIL, configuration_float_get("S", nullptr, &d));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_array_get("S", "k", &n, 0));
    EXPECT_EQ(APPFRAME_FAIL, configuration_float_array_get("S", "k", nullptr, 1));
    EXPECT_EQ(0u, configuration_string_get("S", "k", text, 0));
    EXPECT_EQ(0u, configuration_string_get(nullptr, "k", text, sizeof text));
    EXPECT_FALSE(configuration_keyword_exists(nullptr, "k"));
    EXPECT_FALSE(configuration_section_exists(nullptr));
    EXPECT_EQ(0u, configuration_get_index_section_count(nullptr, nullptr, 0));
    EXPECT_EQ(5u, n);
    EXPECT_EQ(1, w);
    EXPECT_STREQ("x", text);
}

TEST_F(ReadTest, IntegersAreReadAsDecimalWithTheirLowBitsForTheNarrowForms) {
    struct Case {
        const char* text;
        DWORD value;
        WORD value16;
        BYTE value8;
    } cases[] = {
        {"12abc", 12, 12, 12},   {"0x1F", 0, 0, 0},           {"-1", 0xFFFFFFFF, 0xFFFF, 0xFF},
        {"+70000", 70000, 4464, 112}, {"  42 ", 42, 42, 42}, {"word", 0, 0, 0},
        {"-2147483648", 0x80000000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        file("settings.cfg", std::string("[S]\nk=") + c.text + "\n");
        platform::settings_cache_clear();
        DWORD value = 5;
        WORD value16 = 5;
        BYTE value8 = 5;
        EXPECT_EQ(0u, configuration_int_get("S", "k", &value));
        EXPECT_EQ(0u, configuration_int_get_16("S", "k", &value16));
        EXPECT_EQ(0u, configuration_int_get_8("S", "k", &value8));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.value16, value16);
        EXPECT_EQ(c.value8, value8);
    }
}

TEST_F(ReadTest, FloatsAndArraysTakeEveryNumberForm) {
    file("settings.cfg",
         "[S]\nf=-0.125\ne=1e3x\nhex=0x1F, 7\noct=010,1\ngaps=1,, 2\t3\nshort=1 2\nbad=5,x,6\n"
         "reals=1.5,2\nneg=-1,-2\n");
    double f = 0, e = 0;
    EXPECT_EQ(0u, configuration_float_get("S", "f", &f));
    EXPECT_EQ(0u, configuration_float_get("S", "e", &e));
    EXPECT_EQ(-0.125, f);
    EXPECT_EQ(1000.0, e);

    struct Case {
        const char* key;
        DWORD expected[4];
    } cases[] = {
        {"hex", {31, 7, 0, 0}},  {"oct", {8, 1, 0, 0}},  {"gaps", {1, 2, 3, 0}},
        {"short", {1, 2, 0, 0}}, {"bad", {5, 0, 0, 0}}, {"neg", {0xFFFFFFFF, 0xFFFFFFFE, 0, 0}},
    };
    for (const Case& c : cases) {
        DWORD values[4] = {99, 99, 99, 99};
        EXPECT_EQ(0u, configuration_int_array_get("S", c.key, values, 4));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.expected[i], values[i]) << c.key << " [" << i << "]";
    }
    double reals[4] = {9, 9, 9, 9};
    EXPECT_EQ(0u, configuration_float_array_get("S", "reals", reals, 4));
    EXPECT_EQ(1.5, reals[0]);
    EXPECT_EQ(2.0, reals[1]);
    EXPECT_EQ(0.0, reals[2]);
    EXPECT_EQ(0.0, reals[3]);
    // Only count values are stored.
    DWORD one[2] = {99, 99};
    EXPECT_EQ(0u, configuration_int_array_get("S", "hex", one, 1));
    EXPECT_EQ(31u, one[0]);
    EXPECT_EQ(99u, one[1]);
}

TEST_F(ReadTest, StringsFollowTheValueRulesExceptForVerbatimFiles) {
    const std::string text = "[Strings]\nPath=C:\\X\n[S]\nref=%Path%\\y\nquotes=a\"\"b\nlong=abcdef\n";
    file("refs.ini", text);
    file("refs.fx", text);  // FILETYPE 47
    char out[64];
    EXPECT_EQ(6u, configuration_string_get_private("S", "ref", out, sizeof out, "refs.ini", 0));
    EXPECT_STREQ("C:\\X\\y", out);
    EXPECT_EQ(3u, configuration_string_get_private("S", "quotes", out, sizeof out, "refs.ini", 0));
    EXPECT_STREQ("a\"b", out);
    EXPECT_EQ(8u, configuration_string_get_private("S", "ref", out, sizeof out, "refs", 47));
    EXPECT_STREQ("%Path%\\y", out);
    EXPECT_EQ(4u, configuration_string_get_private("S", "quotes", out, sizeof out, "refs", 47));
    EXPECT_STREQ("a\"\"b", out);
    // Cut to the buffer: the length delivered is that of the cut text.
    EXPECT_EQ(3u, configuration_string_get_private("S", "long", out, 4, "refs.ini", 0));
    EXPECT_STREQ("abc", out);
}

TEST_F(ReadTest, SectionsAndKeysAreListedAndCounted) {
    file("list.ini", "[Z]\nk=1\n[A]\n[Item.0]\n[Item.1]\n[Item.3]\n");
    file("empty.ini", "");
    EXPECT_TRUE(configuration_keyword_exists_private("z", "K", "list.ini", 0));
    EXPECT_FALSE(configuration_keyword_exists_private("A", "k", "list.ini", 0));
    EXPECT_TRUE(configuration_section_exists_private("a", "list.ini", 0));
    EXPECT_FALSE(configuration_section_exists_private("B", "list.ini", 0));
    EXPECT_EQ(2u, configuration_get_index_section_count("Item", "list.ini", 0));
    EXPECT_EQ(0u, configuration_get_index_section_count("Z", "list.ini", 0));

    const std::string all("Z\0A\0Item.0\0Item.1\0Item.3\0\0", 26);
    char out[64];
    EXPECT_EQ(all.size(), configuration_sections_get_private(out, sizeof out, "list.ini", 0));
    EXPECT_EQ(all, std::string(out, all.size()));
    // One byte too small: the last name is cut so that the list still ends with two NULs.
    std::memset(out, 'x', sizeof out);
    const DWORD size = static_cast<DWORD>(all.size() - 1);
    EXPECT_EQ(size, configuration_sections_get_private(out, size, "list.ini", 0));
    EXPECT_EQ(std::string("Z\0A\0Item.0\0Item.1\0Item.\0\0", 25), std::string(out, size));
    EXPECT_EQ('x', out[size]);
    // No sections: 0 and the buffer untouched.
    EXPECT_EQ(0u, configuration_sections_get_private(out, sizeof out, "empty.ini", 0));
    EXPECT_EQ('x', out[size]);
    EXPECT_EQ('Z', out[0]);
}

TEST_F(ReadTest, IndexedSectionNamesArePrintedSignedAndCut) {
    char* made = construct_section_name("View", 10);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("View.10", made);
    memory_free(reinterpret_cast<void**>(&made));
    EXPECT_EQ(nullptr, construct_section_name(nullptr, 1));
    char* negative = construct_section_name("", -3);
    EXPECT_STREQ(".-3", negative);
    memory_free(reinterpret_cast<void**>(&negative));

    char out[16];
    construct_section_name_2("View", 1, 2, out, sizeof out);
    EXPECT_STREQ("View.1.2", out);
    construct_section_name_1("Item", -1, out, sizeof out);
    EXPECT_STREQ("Item.-1", out);
    construct_section_name_1("LongName", 12, out, 6);
    EXPECT_STREQ("LongN", out);
    construct_section_name_2("A", 123, 456, out, 8);
    EXPECT_STREQ("A.123.4", out);
}
