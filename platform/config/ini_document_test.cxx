#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <shlwapi.h>

#include "page_edge.hxx"
#include "platform/config/ini_document.hxx"
#include "platform/config/ini_key_order.hxx"
#include "platform/config/ini_text.hxx"
#include "platform/config/test_support/ini_fixture.hxx"
#include "platform/files/cabinet_hooks.hxx"
#include "standins/support/control.hxx"
#include "standins/utility/control.h"

using ini_test::parse;
using ini_test::value_of;

using namespace std::string_literals;

namespace {

struct LineCase {
    std::string text;     // file content
    const char* section;  // where to look
    const char* key;
    const char* expected;  // the value, "" for a key without one, "<absent>" for no key
};

}  // namespace

TEST(IniFile, LinesGiveKeysAndValuesByTheLineRules) {
    const LineCase cases[] = {
        {"[Main]\nkey = some value ; note\n", "Main", "key", "some value"},
        {"[Main]\nkey=v // note\n", "Main", "key", "v"},
        {"[Main]\n  spaced key \t = \t inner  blanks kept \t\n", "Main", "spaced key", "inner  blanks kept"},
        {"[Main]\nflag word\n", "Main", "flag word", ""},
        {"[Main]\nempty =   \n", "Main", "empty", ""},
        {"[Main]\na = b = c\n", "Main", "a", "<absent>"},
        {"[Main]\nkey==x\n", "Main", "key", "=x"},
        {"[Main]\nk = \"a;b\" ; comment\n", "Main", "k", "a;b"},
        {"[Main]\nk = \"http://x\"\n", "Main", "k", "http://x"},
        {"[Main]\nk = \"x\n", "Main", "k", "x"},
        {"[Main]\nk = \"\n", "Main", "k", ""},
        {"[Main]\nk = \"a\"b\"\n", "Main", "k", "a\"b"},
        {"[Main]\nk = a\"\n", "Main", "k", "a\""},             // only a value opened by a quote loses its last one
        {"[Main]\nk = \"a=b\"\n", "Main", "k", "<absent>"},     // quotes do not protect "="
        {"[Main]\nk = \"a\" = b\n", "Main", "k", "<absent>"},
        {"[Main]\n; k = 1\n// j = 2\nm=3", "Main", "k", "<absent>"},
        {"[Main]\n; k = 1\n// j = 2\nm=3", "Main", "m", "3"},
        {"[Main]\nlast = line   ", "Main", "last", "line"},
        {"[Main]\r\n\r\nk=1\r\r\nj = 2\r", "Main", "j", "2"},
        {"[Main]\r\nk=1\r\n", "Main", "k", "1"},
        {"[Main]\nCamel=1\n", "MAIN", "cAMEL", "1"},
        {"[ A ]\nk=1\n", " A ", "k", "1"},
        {"[ A ]\nk=1\n", "A", "k", "<absent>"},
        {"[Main] ; comment\nk=1\n", "Main", "k", "1"},
        {"[Main]\nk=1\n\0j=2\n"s, "Main", "j", "<absent>"},  // a NUL ends parsing
        {"[Main]\nk=1\n\0j=2\n"s, "Main", "k", "1"},
    };
    for (const LineCase& c : cases) {
        auto document = parse(c.text);
        EXPECT_EQ(c.expected, value_of(*document, c.section, c.key)) << "file: " << c.text;
    }
}

TEST(IniFile, SectionLinesNeedTheirBracketsAndRefusedOnesDropTheirKeys) {
    auto document = parse("[Bad\nk=1\n[]\nj=2\n[Good]\nm=3\n[Also]x\nn=4\n");
    EXPECT_EQ(0, document->SectionExists("Bad"));
    EXPECT_EQ(0, document->SectionExists(""));
    EXPECT_EQ("3", value_of(*document, "Good", "m"));
    EXPECT_EQ("<absent>", value_of(*document, "Good", "k"));
    EXPECT_EQ("<absent>", value_of(*document, "Good", "j"));
    EXPECT_EQ("<absent>", value_of(*document, "Good", "n"));  // dropped after '[Also]x', not added to Good
    char names[64];
    ASSERT_EQ(6u, document->GetSectionNames(names, sizeof names));
    EXPECT_EQ(0, std::memcmp("Good\0\0", names, 6));
}

TEST(IniFile, HighBitBytesAreNeitherBlanksNorLineEnds) {
    // Every byte from 0x80 up, at the ends of names and values where trimming looks.
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    auto document = parse("[\xC9t\xE9\xA0]\n\xA0k\xA0 = " + high + "\n\xE9=" + high + high + "\n");
    EXPECT_EQ(high, value_of(*document, "\xC9t\xE9\xA0", "\xA0k\xA0"));
    EXPECT_EQ(high + high, value_of(*document, "\xC9t\xE9\xA0", "\xE9"));
}

TEST(IniFile, MissingEmptyAndUnreadableFilesGiveEmptyDocuments) {
    const std::string folder = test_support::make_temp_dir("ini_missing");
    test_support::write_file(folder + "empty.ini", "");
    for (const std::string& name : {folder + "absent.ini", folder + "empty.ini", folder}) {
        ini_test::Document document(platform::IniFile_Create(name.c_str()));
        EXPECT_STREQ(name.c_str(), document->GetFileName());
        char out[8] = "keep";
        EXPECT_EQ(0u, document->GetSectionNames(out, sizeof out));
        EXPECT_STREQ("keep", out);
        EXPECT_EQ(0, document->SectionExists("Main"));
        EXPECT_EQ(0u, document->GetString("Main", "k", out, sizeof out));
        EXPECT_STREQ("keep", out);
    }
}

namespace {

// A cabinet layer that holds one file, at a path that does not exist on disk.
std::string g_member_path;
const char kMemberText[] = "[Packed]\nk=inside\n";

IStream* member_open(const char* path, DWORD access) {
    if (access != GENERIC_READ || lstrcmpiA(path, g_member_path.c_str()) != 0) return nullptr;
    return SHCreateMemStream(reinterpret_cast<const BYTE*>(kMemberText), sizeof kMemberText - 1);
}
DWORD member_attributes(const char* path) {
    return lstrcmpiA(path, g_member_path.c_str()) == 0 ? FILE_ATTRIBUTE_NORMAL : INVALID_FILE_ATTRIBUTES;
}
void no_system() {}
bool no_copy(const char*, IStream*) { return false; }
void* no_find_first(const char*, WIN32_FIND_DATAA*) { return nullptr; }
bool no_find_next(void*, WIN32_FIND_DATAA*) { return false; }
void no_find_close(void*) {}
void no_age(DWORD) {}
bool no_cabinet_of(const char*, char*) { return false; }
const platform::CabinetFileSystem kOneMember = {no_system,     no_system,    member_open,   member_attributes, no_copy,
                                                no_find_first, no_find_next, no_find_close, no_age, no_cabinet_of};

}  // namespace

TEST(IniFile, AFileInsideACabinetIsReadLikeOneOnDisk) {
    g_member_path = test_support::make_temp_dir("ini_cabinet") + "packed.ini";
    platform::set_cabinet_file_system(&kOneMember);
    ini_test::Document document(platform::IniFile_Create(g_member_path.c_str()));
    platform::set_cabinet_file_system(nullptr);
    EXPECT_EQ("inside", ini_test::value_of(*document, "Packed", "k"));
}

TEST(IniDocument, GetStringCutsToTheBufferAndReportsTheSize) {
    auto document = parse("[S]\nk = abcdef\nnone =\n");
    struct Case {
        DWORD size;
        DWORD result;
        const char* out;
    } cases[] = {{4, 4, "abc"}, {6, 6, "abcde"}, {7, 6, "abcdef"}, {64, 6, "abcdef"}, {1, 1, ""}};
    for (const Case& c : cases) {
        char out[72];
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(c.result, document->GetString("S", "k", out, c.size)) << c.size;
        EXPECT_STREQ(c.out, out) << c.size;
        EXPECT_EQ('X', out[c.size]) << "wrote past " << c.size;
    }
    char out[8] = "keep";
    EXPECT_EQ(0u, document->GetString("S", "absent", out, sizeof out));
    EXPECT_STREQ("keep", out);
    EXPECT_EQ(0u, document->GetString("Nowhere", "k", out, sizeof out));
    EXPECT_STREQ("keep", out);
    EXPECT_EQ(0u, document->GetString("S", "none", out, sizeof out));  // a key without a value: empty, 0
    EXPECT_STREQ("", out);
    EXPECT_EQ(1, document->KeyExists("S", "none"));
}

TEST(IniDocument, SectionNamesComeInFileOrderAndEndInTwoNulsInsideTheBuffer) {
    auto document = parse("[Z]\n[A]\n[Alpha]\n");
    struct Case {
        DWORD size;
        DWORD result;
        std::string bytes;
    } cases[] = {
        {32, 11, "Z\0A\0Alpha\0\0"s}, {11, 11, "Z\0A\0Alpha\0\0"s}, {10, 10, "Z\0A\0Alph\0\0"s},
        {6, 6, "Z\0A\0\0\0"s},       {5, 5, "Z\0A\0\0"s},          {4, 4, "Z\0\0\0"s},
        {3, 3, "Z\0\0"s},            {2, 2, "\0\0"s},              {1, 1, "\0"s},
    };
    for (const Case& c : cases) {
        char out[40];
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(c.result, document->GetSectionNames(out, c.size)) << c.size;
        EXPECT_EQ(c.bytes, std::string(out, c.bytes.size())) << c.size;
        EXPECT_EQ('X', out[c.size]) << "wrote past " << c.size;
    }
}

TEST(IniDocument, IndexSectionCountStopsAtTheFirstGap) {
    auto document = parse("[Item.1]\n[Item.0]\n[Item.3]\n[Other.1]\n");
    EXPECT_EQ(2u, document->GetIndexSectionCount("Item"));
    EXPECT_EQ(2u, document->GetIndexSectionCount("ITEM"));
    EXPECT_EQ(0u, document->GetIndexSectionCount("Other"));
}

TEST(IniDocument, ManySectionsAndKeysInAnyOrderAreAllFound) {
    // More entries than one growth step, inserted in shuffled order.
    std::vector<int> order(130);
    for (int i = 0; i < 130; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::string text, expected_names;
    for (int s : order) {
        text += "[Sec" + std::to_string(s) + "]\n";
        expected_names += "Sec" + std::to_string(s) + '\0';
        for (int k : order) text += "key" + std::to_string(k) + " = " + std::to_string(s * 1000 + k) + "\n";
    }
    auto document = parse(text);
    for (int s = 0; s < 130; ++s) {
        for (int k = 0; k < 130; k += 13) {
            const std::string section = "SEC" + std::to_string(s), key = "Key" + std::to_string(k);
            ASSERT_EQ(std::to_string(s * 1000 + k), value_of(*document, section.c_str(), key.c_str()));
        }
    }
    EXPECT_EQ("<absent>", value_of(*document, "Sec130", "key0"));
    EXPECT_EQ("<absent>", value_of(*document, "Sec0", "key130"));
    std::vector<char> names(expected_names.size() + 1);
    EXPECT_EQ(names.size(), document->GetSectionNames(names.data(), static_cast<DWORD>(names.size())));
    EXPECT_EQ(expected_names + '\0', std::string(names.data(), names.size()));
}

TEST(IniDocument, AFailedSelectKeepsTheCurrentSection) {
    auto document = parse("[A]\nk=1\n");
    ASSERT_EQ(1, document->SelectSection("A"));
    EXPECT_EQ(0, document->SelectSection("B"));
    EXPECT_EQ(1, document->AddKey("added", "v"));  // lands in A, still current
    EXPECT_EQ("v", value_of(*document, "A", "added"));
}

namespace {

struct ReportCase {
    const char* text;
    std::vector<std::string> reports;  // "%s" stands for the file's path
    const char* section;
    const char* key;
    const char* expected;
};

std::string with_path(std::string text, const std::string& path) {
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, path);
}

}  // namespace

TEST(IniFile, ContentErrorsAreReportedWithTheirTextsAndParsingGoesOn) {
    const ReportCase cases[] = {
        {"[A]\nx=1\n[B]\nx=2\n[A]\ny=3\n", {"Duplicate Section Name\n File: %s\n Section: A\n"}, "A", "y", "<absent>"},
        {"[A]\nx=1\n[B]\nx=2\n[A]\ny=3\n", {"Duplicate Section Name\n File: %s\n Section: A\n"}, "A", "x", "1"},
        {"[A]\nx=1\n[B]\nx=2\n[A]\ny=3\n[C]\nz=4\n", {"Duplicate Section Name\n File: %s\n Section: A\n"}, "C", "z",
         "4"},
        {"[Main]\n[MAIN]\nk=1\n", {"Duplicate Section Name\n File: %s\n Section: MAIN\n"}, "Main", "k", "<absent>"},
        {"x=1\n[S]\nk=2\n", {"Key values exist outside of a section: \n File:%s\n Key:x\n"}, "S", "x", "<absent>"},
        {"x=1\n[S]\nk=2\n", {"Key values exist outside of a section: \n File:%s\n Key:x\n"}, "S", "k", "2"},
        {"[S]\nk=1\nK=2\n", {"Found Duplicate Key Name\n File:%s\n Section:S\n Key:K\n"}, "S", "k", "1"},
        {"[S]\nflag\nFLAG = 1\n", {"Found Duplicate Key Name\n File:%s\n Section:S\n Key:FLAG\n"}, "S", "flag", ""},
        // Keys alike in their first eight bytes, and a key with a byte above ASCII among them.
        {"[S]\nwaypoint2=b\nWAYPOINT1=a\nwaypoint=c\nWaypoint1=d\n",
         {"Found Duplicate Key Name\n File:%s\n Section:S\n Key:Waypoint1\n"}, "S", "waypoint1", "a"},
        {"[S]\nwaypoint2=b\nWAYPOINT1=a\nwaypoint=c\n", {}, "S", "WayPoint", "c"},
        {"[S]\nb=1\n\xC4x=2\na=3\nB=4\n", {"Found Duplicate Key Name\n File:%s\n Section:S\n Key:B\n"}, "S", "a",
         "3"},
        {"[S]\nb=1\n\xC4x=2\na=3\n", {}, "S", "\xC4x", "2"},
        {"[Bad\nk=1\n[Good]\nj=2\n", {}, "Good", "k", "<absent>"},
        {"[S]\na = b = c\n[]\nk=1\n", {}, "S", "k", "<absent>"},
    };
    for (const ReportCase& c : cases) {
        standin_utility_content_errors_clear();
        const std::string path = ini_test::write_ini(c.text);
        ini_test::Document document(platform::IniFile_Create(path.c_str()));
        std::vector<std::string> expected;
        for (const std::string& report : c.reports) expected.push_back(with_path(report, path));
        EXPECT_EQ(expected, standin::read_texts(standin_utility_content_error_count, standin_utility_content_error_get))
            << c.text;
        EXPECT_EQ(c.expected, value_of(*document, c.section, c.key)) << c.text;
    }
}

namespace {

// Names compared as lower-cased ASCII, byte by byte: what ini_compare_names must give for them.
int ascii_order(const std::string& a, const std::string& b) {
    for (size_t i = 0;; ++i) {
        const int x = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : 0;
        const int y = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : 0;
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

}  // namespace

// The four-byte steps of the name comparison and the eight-byte chunks the
// parser orders keys by agree with the byte-by-byte order, at every alignment,
// and a name with a byte above ASCII in its first eight is left to the multibyte rules.
TEST(IniNames, WordStepsAndPrefixesOrderAsBytesDo) {
    const std::vector<std::string> names = {"a", "A", "ab", "aB", "abc_def", "ABCDEFGH", "abcdefgh", "abcdefgh1",
                                            "abcdefgh2", "abcdefgH2", "Key1", "key10", "KEY1_", "key1[", "Key1@",
                                            "key1`", "key1{", "Section999", "section1000", "SECTION1000", "[", "@",
                                            "Z", "_", "z", "zz", "Zz_", "0", "9x", "x y", "x\ty"};
    for (size_t shift : {0u, 1u, 3u}) {
        for (const std::string& a : names) {
            for (const std::string& b : names) {
                // One name's NUL (and the bytes after it) right before a no-access page, the
                // other's first byte right after one, so that the word reads meet page edges.
                test_support::PageEdgeBuffer px(test_support::with_nul(a) + std::string(shift, 'q'));
                test_support::PageEdgeBuffer py(test_support::with_nul(b), test_support::PageEdgeBuffer::Place::kStart);
                const char* x = px.data();
                const char* y = py.data();
                const int expected = ascii_order(a, b);
                const int got = platform::ini_compare_names(x, y);
                ASSERT_EQ(expected, (got > 0) - (got < 0)) << a << " / " << b;
                const platform::IniNameChunk pa = platform::ini_name_chunk(x), pb = platform::ini_name_chunk(y);
                ASSERT_NE(platform::IniNameChunk::kMultibyte, pa.kind) << a;
                if (pa.bits != pb.bits) {
                    ASSERT_EQ(expected, pa.bits < pb.bits ? -1 : 1) << a << " / " << b;
                } else if (pa.kind == platform::IniNameChunk::kEnded) {
                    ASSERT_EQ(0, expected) << a << " / " << b;
                }
                if (expected == 0) {
                    ASSERT_EQ(pa.bits, pb.bits) << a << " / " << b;
                }
            }
        }
    }
    EXPECT_EQ(platform::IniNameChunk::kMultibyte, platform::ini_name_chunk("abc\xC4\xE4").kind);
    EXPECT_EQ(platform::IniNameChunk::kEnded, platform::ini_name_chunk("").kind);
    // The byte above ASCII lies past the chunk.
    EXPECT_EQ(platform::IniNameChunk::kFull, platform::ini_name_chunk("abcdefgh\xC4").kind);
}
