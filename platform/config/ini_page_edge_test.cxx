// The INI reader, its line reader and the configuration readers with their
// input placed at the edge of inaccessible memory: the text's final NUL, a
// caller's name or a caller's buffer ends right before a no-access page, so a
// read or write one byte past it faults and the test names the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appframe/configuration.h"
#include "page_edge.hxx"
#include "platform/config/ini_file.hxx"
#include "platform/config/ini_value_rules.hxx"
#include "platform/config/test_support/configuration_fixture.hxx"
#include "platform/config/test_support/ini_fixture.hxx"

using test_support::EdgeRun;
using test_support::PageEdgeBuffer;
using test_support::run_at_edge;

namespace {

// A document parsed from text that the test places; no file behind it.
class PlacedIni : public platform::IniFile {
public:
    PlacedIni() : IniFile("Z:\\no such folder\\placed.ini") {}
};

// Last lines of every kind the line reader meets, each run to the end of the text.
const char* const kLastLines[] = {
    "k",          "key",         "k=v",       "key = value  ", "k=\"quoted\"", "k=\"open",  "k=\"",
    "k = v ; c",  "k=v // note", "k=v /",     "[Section]",     "[Sect",        "a = b = c", "k==x",
    "; comment",  "//",          "/",         "=",             "\"",           "k =",       "x\ty",
    "k=\xE4\xFC", "\xC4\xD6",    "k=v\t \t",
};

// The text's lines before the last one: none, or a section whose keys the last line joins.
const char* const kHeads[] = {"", "[S]\n", "[S]\r\nfirst=1\r\n"};

// Every key of the document as "section/key=value" lines, in the order of the sections' names.
std::string dump(platform::IniDocument& document) {
    char names[4096];
    const DWORD used = document.GetSectionNames(names, sizeof names);
    std::string out;
    for (const char* section = names; used && *section; section += std::strlen(section) + 1) {
        out += std::string("[") + section + "]\n";
        for (const char* key : {"k", "key", "first", "a", "x\ty", "\xC4\xD6"}) {
            char value[256];
            if (!document.KeyExists(section, key)) continue;
            document.GetString(section, key, value, sizeof value);
            out += std::string(key) + "=" + value + "\n";
        }
    }
    return out;
}

}  // namespace

// Each text parsed from a page-edge copy (its NUL the last byte before the
// no-access page) reads without a fault and gives what the same text gives from
// an ordinary buffer: every kind of last line, every length of it (both parities
// of the two-byte steps), with and without a line end.
TEST(IniPageEdge, TheLineReaderStopsAtTheTextsEnd) {
    for (const char* head : kHeads) {
        for (const char* last : kLastLines) {
            for (const char* end : {"", "\n", "\r\n", "\r"}) {
                for (size_t pad = 0; pad < 9; ++pad) {
                    const std::string text = std::string(head) + std::string(pad, 'p') + last + end;
                    std::string ordinary = text;
                    PlacedIni expected;
                    expected.ParseText(ordinary.data(), static_cast<DWORD>(ordinary.size()));

                    PageEdgeBuffer placed(test_support::with_nul(text));
                    PlacedIni document;
                    const EdgeRun run = run_at_edge(
                        [&] { document.ParseText(placed.data(), static_cast<DWORD>(text.size())); });
                    ASSERT_FALSE(run.faulted) << run.describe() << " parsing \"" << text << "\"";
                    EXPECT_EQ(dump(expected), dump(document)) << text;
                }
            }
        }
    }
}

// The case through the path callers take: a settings file of 1,048,543
// bytes whose last line has no line end. Its buffer of size + 1 bytes is a heap
// block that ends exactly where its committed memory does, so a read past its
// NUL ends the process; it runs in a child, which reports the value it read.
TEST(IniPageEdge, AOneMegabyteFileWithoutALineEndReadsThroughTheConfigurationFunctions) {
    const std::string folder = test_support::make_temp_dir("ini_mib");
    for (const char* end : {"", "\n"}) {
        const size_t size = 1048543;
        const std::string tail = std::string("last=tail") + end;
        std::string text = "[Main]\r\nfirst=1\r\n";
        for (int n = 0; text.size() + 64 + tail.size() < size; ++n)
            text += "filler" + std::to_string(n) + "=some filler text for the settings file\r\n";
        text += std::string(size - text.size() - tail.size() - 2, ';') + "\r\n" + tail;
        ASSERT_EQ(size, text.size());
        const std::string path = folder + "big.ini";
        ASSERT_TRUE(test_support::write_file(path, text));
        const std::string out = folder + "child.txt";
        DeleteFileA(out.c_str());
        test_support::set_child_output_path(out);
        SetEnvironmentVariableA("INI_EDGE_FILE", path.c_str());
        EXPECT_EQ(0u, test_support::run_self("--gtest_filter=IniPageEdgeChild.* --child")) << (*end ? "with a line end" : "without a line end");
        EXPECT_EQ("tail", test_support::read_file(out)) << (*end ? "with a line end" : "without a line end");
    }
}

TEST(IniPageEdgeChild, ReadTheLastKey) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    char path[MAX_PATH] = {};
    GetEnvironmentVariableA("INI_EDGE_FILE", path, MAX_PATH);
    char value[64] = {};
    configuration_string_get_private("Main", "last", value, sizeof value, path, 0);
    test_support::write_file(test_support::child_output_path(), value);
}

namespace {

class IniPageEdgeLookups : public ConfigurationTest {};

}  // namespace

// Names and buffers the caller gives, placed at the page edge: section and key
// names end right before the no-access page (or begin right after one), and
// the value, the names list and the array go into buffers of exactly the size
// given, which end there too.
TEST_F(IniPageEdgeLookups, CallersNamesAndBuffersAreReadAndWrittenWithinThem) {
    const std::string path =
        file("edge.ini",
             "[Strings]\nName=abc\n[Section]\nkey=value\nquoted=a\"\"b\nref=%Name%/x\nlist=1, 2,3\n"
             "[WaypointSectionLongName]\nwaypoint.10=ten\nwaypoint.1=one\n");
    struct Lookup {
        const char* section;
        const char* key;
        const char* value;
    };
    const Lookup lookups[] = {{"Section", "key", "value"},      {"section", "KEY", "value"},
                              {"Section", "quoted", "a\"b"},    {"Section", "ref", "abc/x"},
                              {"WaypointSectionLongName", "waypoint.1", "one"},
                              {"WaypointSectionLongName", "WAYPOINT.10", "ten"},
                              {"Section", "ke", ""},           {"Sectio", "key", ""},
                              {"", "", ""},                    {"\xC4", "\xE4", ""}};
    for (const Lookup& l : lookups) {
        for (auto place : {PageEdgeBuffer::Place::kEnd, PageEdgeBuffer::Place::kStart}) {
            PageEdgeBuffer section(test_support::with_nul(l.section), place);
            PageEdgeBuffer key(test_support::with_nul(l.key), place);
            // Room for the value as written and as the rules make it, and no more.
            const DWORD size = static_cast<DWORD>(std::strlen(l.value)) + 4;
            PageEdgeBuffer out(size);
            DWORD length = 0;
            const EdgeRun run = run_at_edge([&] {
                length = configuration_string_get_private(section.data(), key.data(), out.data(), size,
                                                          path.c_str(), 0);
                configuration_keyword_exists_private(section.data(), key.data(), path.c_str(), 0);
                configuration_section_exists_private(section.data(), path.c_str(), 0);
                DWORD number = 0;
                configuration_int_get_private(section.data(), key.data(), &number, path.c_str(), 0);
            });
            ASSERT_FALSE(run.faulted) << run.describe() << " looking up " << l.section << "/" << l.key;
            if (*l.value) {
                EXPECT_EQ(std::string(l.value), out.data()) << l.section << "/" << l.key;
                EXPECT_EQ(std::strlen(l.value), length);
            }
        }
    }
    // A list cut at every size, written into a buffer that ends at the edge.
    for (DWORD size = 1; size < 48; ++size) {
        PageEdgeBuffer out(size);
        DWORD used = 0;
        const EdgeRun run =
            run_at_edge([&] { used = configuration_sections_get_private(out.data(), size, path.c_str(), 0); });
        ASSERT_FALSE(run.faulted) << run.describe() << " listing sections into " << size << " bytes";
        ASSERT_TRUE(used >= 1 && used <= size) << size;
        EXPECT_EQ(0, out.data()[used - 1]) << size;
        if (used >= 2) {
            EXPECT_EQ(0, out.data()[used - 2]) << size;
        }
    }
    // Arrays of exactly the count asked for.
    for (DWORD count = 1; count < 5; ++count) {
        PageEdgeBuffer out(count * sizeof(DWORD));
        const EdgeRun run = run_at_edge([&] {
            configuration_int_array_get_private("Section", "list", reinterpret_cast<DWORD*>(out.data()), count,
                                                path.c_str(), 0);
        });
        ASSERT_FALSE(run.faulted) << run.describe() << " reading " << count << " values";
        EXPECT_EQ(count <= 3 ? count : 0u, reinterpret_cast<DWORD*>(out.data())[count - 1]);
    }
}

// The value rules work in the caller's buffer: expanded and collapsed values of
// every length, in a buffer that ends at the page edge, stay inside it.
TEST_F(IniPageEdgeLookups, TheValueRulesStayInsideTheCallersBuffer) {
    const std::string path = file("rules.ini", "[Strings]\nName=abcdef\nEmpty=\n");
    const char* const values[] = {"%Name%", "x%Name%y", "%Empty%", "100%", "%", "%%", "a\"\"b", "\"\"", "\"",
                                  "%Name%%Name%", "%Nam"};
    for (const char* value : values) {
        for (DWORD size = static_cast<DWORD>(std::strlen(value)) + 1; size < 24; ++size) {
            PageEdgeBuffer text(size);
            std::memcpy(text.data(), value, std::strlen(value) + 1);
            DWORD length = 0;
            const EdgeRun run = run_at_edge([&] {
                length = platform::apply_value_rules(path.c_str(), 0, text.data(), size,
                                                     static_cast<DWORD>(std::strlen(value)));
            });
            ASSERT_FALSE(run.faulted) << run.describe() << " on \"" << value << "\" in " << size << " bytes";
            EXPECT_LT(length, size) << value;
            EXPECT_EQ(length, std::strlen(text.data())) << value;
        }
    }
}

namespace {

struct ParseJob {
    std::string path;
    DWORD keys = 0;
};

DWORD WINAPI parse_numbered(void* argument) {
    auto* job = static_cast<ParseJob*>(argument);
    ini_test::Document document(platform::IniFile_Create(job->path.c_str()));
    for (const char* key : {"waypoint_route_segment_x0", "WAYPOINT_ROUTE_SEGMENT_X63999", "waypoint_route_segment_x"})
        job->keys += document->KeyExists("Route", key);
    return 0;
}

}  // namespace

// 64,000 keys alike in their first 24 bytes, as numbered waypoints are, parse
// while a generous watchdog runs (keys placed one at a time among those of the
// same first bytes took minutes here).
TEST(IniOrder, NumberedKeysAlikeInTheirFirstBytesParseWithinTheWatchdog) {
    std::string text = "[Route]\n";
    for (int i = 0; i < 64000; ++i) text += "waypoint_route_segment_x" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ParseJob job{ini_test::write_ini(text)};
    HANDLE thread = CreateThread(nullptr, 0, parse_numbered, &job, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    const DWORD waited = WaitForSingleObject(thread, 20000);
    if (waited != WAIT_OBJECT_0) {  // the parse would run on for minutes, over the job it reads
        std::printf("IniOrder: the parse of 64,000 numbered keys is still running after 20 s\n");
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    EXPECT_EQ(2u, job.keys);
    CloseHandle(thread);
}
