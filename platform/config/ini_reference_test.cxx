// The INI reader's fast paths against a plain reader written from the rules
// as they stand: a line reader stepping one character at a time (CharNextA,
// isspace), names compared with string_compare_ignore_case alone, every key
// placed by a binary search and an insertion of its own. Both read random and
// adversarial texts (names alike in their first 8, 16 or 24 bytes, case
// folding, bytes above 0x7F, texts ending at a page edge) and must build the
// same document and make the same reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "appframe/strings.h"
#include "page_edge.hxx"
#include "platform/config/ini_document.hxx"
#include "platform/config/ini_file.hxx"
#include "platform/config/ini_key_order.hxx"
#include "platform/config/ini_text.hxx"
#include "standins/support/control.hxx"
#include "standins/utility/control.h"

using test_support::PageEdgeBuffer;

namespace {

constexpr const char* kFileName = "Z:\\no such folder\\reference.ini";

int sign(int v) { return (v > 0) - (v < 0); }

// ---- The plain reader ----

struct RefKey {
    std::string name;
    bool has_value;
    std::string value;
};
struct RefSection {
    std::string name;
    std::vector<RefKey> keys;
    std::vector<DWORD> order;  // key numbers by name
};
struct RefDocument {
    std::vector<RefSection> sections;
    std::vector<DWORD> order;
    std::vector<std::string> reports;
    int current = -1;
};

std::string format(const char* pattern, const std::string& a, const std::string& b, const std::string& c = "") {
    char text[4096];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str(), c.c_str());
    return text;
}

// The position of an equal name, else the complement of where it goes.
template <typename Name>
int ref_find(const std::vector<DWORD>& order, const std::string& name, Name name_of) {
    int low = 0, high = static_cast<int>(order.size());
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int c = string_compare_ignore_case(name.c_str(), name_of(order[middle]).c_str());
        if (c == 0) return middle;
        if (c > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return ~low;
}

bool ref_add_section(RefDocument& d, const std::string& name) {
    const int at = ref_find(d.order, name, [&](DWORD i) -> const std::string& { return d.sections[i].name; });
    if (at >= 0) {
        d.reports.push_back(format("Duplicate Section Name\n File: %s\n Section: %s\n", kFileName, name));
        d.current = static_cast<int>(d.order[at]);
        return false;
    }
    d.order.insert(d.order.begin() + ~at, static_cast<DWORD>(d.sections.size()));
    d.sections.push_back({name, {}, {}});
    d.current = static_cast<int>(d.sections.size()) - 1;
    return true;
}

void ref_add_key(RefDocument& d, const char* key, const char* value) {
    if (d.current < 0) {
        d.reports.push_back(format("Key values exist outside of a section: \n File:%s\n Key:%s\n", kFileName, key));
        return;
    }
    RefSection& s = d.sections[d.current];
    const int at = ref_find(s.order, key, [&](DWORD i) -> const std::string& { return s.keys[i].name; });
    if (at >= 0) {
        d.reports.push_back(format("Found Duplicate Key Name\n File:%s\n Section:%s\n Key:%s\n", kFileName, s.name, key));
        return;
    }
    s.order.insert(s.order.begin() + ~at, static_cast<DWORD>(s.keys.size()));
    s.keys.push_back({key, value != nullptr, value ? value : ""});
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
char* after_line_ends(char* p) {
    while (is_line_end(*p)) ++p;
    return p;
}
char* next_line(char* p) {
    while (*p && !is_line_end(*p)) p = CharNextA(p);
    return after_line_ends(p);
}

// One line, character by character, as the rules say; cuts its tokens in place.
char* ref_read_line(char* p, char** key, char** value) {
    *key = *value = nullptr;
    bool quoted = false;
    char *token = nullptr, *token_end = nullptr, *next = nullptr;
    for (;;) {
        const char c = *p;
        if (c == '\0') {
            next = p;
            break;
        }
        if (is_line_end(c)) {
            next = after_line_ends(p);
            break;
        }
        if (!quoted && (c == ';' || (c == '/' && p[1] == '/'))) {
            next = next_line(p);
            break;
        }
        if (c == '"') quoted = !quoted;
        if (c == '=' && token) {
            if (*key) {  // a second "=": the whole line is dropped
                *key = nullptr;
                return next_line(p);
            }
            *token_end = '\0';
            *key = token;
            token = nullptr;
            ++p;
            continue;
        }
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!token && blank) {
            ++p;
            continue;
        }
        if (!token) token = p;
        p = CharNextA(p);
        if (!blank) token_end = p;
    }
    if (token) {
        *token_end = '\0';
        if (!*key) {
            *key = token;
        } else {
            *value = token;
            if (*token == '"') {
                ++*value;
                if (token_end - 1 != token && token_end[-1] == '"') token_end[-1] = '\0';
            }
        }
    }
    return next;
}

RefDocument ref_parse(std::string text) {
    RefDocument d;
    text.push_back('\0');
    char* const end = text.data() + text.size() - 1;
    bool accepting = true;
    for (char* p = text.data(); p < end && *p;) {
        char *key, *value;
        p = ref_read_line(p, &key, &value);
        if (!key) continue;
        if (key[0] == '[') {
            const size_t length = std::strlen(key);
            char* last = length ? CharPrevA(key, key + length) : key;
            if (length < 3 || *last != ']') {
                accepting = false;
                continue;
            }
            *last = '\0';
            accepting = ref_add_section(d, key + 1);
        } else if (accepting) {
            ref_add_key(d, key, value);
        }
    }
    return d;
}

// ---- The reader under test, seen from inside ----

class ProbedIni : public platform::IniFile {
public:
    ProbedIni() : IniFile(kFileName) {}
    // The document as the plain reader would have built it, for comparison.
    RefDocument as_reference() const {
        RefDocument d;
        for (DWORD i = 0; i < sections_.count; ++i) {
            const auto* s = static_cast<const platform::SectionEntry*>(sections_.entry(i));
            RefSection r{s->name, {}, {}};
            for (DWORD k = 0; k < s->keys.count; ++k) {
                const auto* key = static_cast<const platform::KeyEntry*>(s->keys.entry(k));
                r.keys.push_back({key->name, key->value != nullptr, key->value ? key->value : ""});
            }
            r.order.assign(s->keys.order, s->keys.order + s->keys.count);
            d.sections.push_back(r);
        }
        d.order.assign(sections_.order, sections_.order + sections_.count);
        return d;
    }
};

std::vector<std::string> reports() {
    return standin::read_texts(standin_utility_content_error_count, standin_utility_content_error_get);
}

// What the two readers differ in, or empty.
std::string difference(const RefDocument& want, const RefDocument& got) {
    if (want.reports != got.reports) {
        std::string text = "reports differ:";
        for (const std::string& r : want.reports) text += "\n  want: " + r;
        for (const std::string& r : got.reports) text += "\n  got: " + r;
        return text;
    }
    if (want.order != got.order) return "section order differs";
    if (want.sections.size() != got.sections.size()) return "section count differs";
    for (size_t i = 0; i < want.sections.size(); ++i) {
        const RefSection &a = want.sections[i], &b = got.sections[i];
        if (a.name != b.name) return "section " + a.name + " is " + b.name;
        if (a.order != b.order) {
            std::string text = "key order of section " + a.name + " differs:";
            for (DWORD k : a.order) text += " " + std::to_string(k);
            text += " against";
            for (DWORD k : b.order) text += " " + std::to_string(k);
            return text;
        }
        if (a.keys.size() != b.keys.size()) return "key count of section " + a.name + " differs";
        for (size_t k = 0; k < a.keys.size(); ++k) {
            if (a.keys[k].name != b.keys[k].name) return "key " + a.keys[k].name + " is " + b.keys[k].name;
            if (a.keys[k].has_value != b.keys[k].has_value || a.keys[k].value != b.keys[k].value)
                return "value of " + a.keys[k].name + ": \"" + a.keys[k].value + "\" against \"" + b.keys[k].value +
                       "\"";
        }
    }
    return "";
}

// Parses text both ways, the fast reader's copy ending at a page edge.
void expect_same_document(const std::string& text) {
    RefDocument want = ref_parse(text);
    standin_utility_content_errors_clear();
    PageEdgeBuffer placed(test_support::with_nul(text));
    ProbedIni document;
    const test_support::EdgeRun run =
        test_support::run_at_edge([&] { document.ParseText(placed.data(), static_cast<DWORD>(text.size())); });
    ASSERT_FALSE(run.faulted) << run.describe();
    RefDocument got = document.as_reference();
    got.reports = reports();
    const std::string diff = difference(want, got);
    ASSERT_EQ("", diff) << "text: \"" << text << "\"";
}

// ---- Inputs ----

// Pieces of lines: the characters the reader acts on, blanks, case pairs,
// bytes above 0x7F, and names alike in their first 8, 16 and 24 bytes.
const char* const kPieces[] = {
    "[", "]", "=", ";", "//", "/", "\"", " ", "\t", "\v", "\r", "\n", "\r\n", "\n\n", "a", "A", "b", "B", "k",
    "K", "0", "1", "9", "_", ".", "@", "`", "{", "~", "\x7F", "\x80", "\xA0", "\xC4", "\xE4", "\xDF", "\xFF",
    "waypoint", "WAYPOINT", "WayPoint", "waypoint_route_se", "WAYPOINT_ROUTE_SE", "waypoint_route_segment_",
    "Waypoint_Route_Segment_", "[Route]", "[route]", "[S]\n", "key=", "x = y", "\"a;b\"", "%Name%", "\x81\x40",
};

std::string random_text(std::mt19937& random) {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 120)(random);
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    for (int i = 0; i < pieces; ++i) text += kPieces[pick(random)];
    return text;
}

// A section of keys that share a first part of 0 to 30 bytes, in random case,
// with numbers, duplicates and bytes above ASCII among them.
std::string numbered_text(std::mt19937& random) {
    const std::string common = "waypoint_route_segment_name_of_it";
    std::string text = "[S]\n";
    const size_t shared = std::uniform_int_distribution<size_t>(0, 30)(random);
    const int keys = std::uniform_int_distribution<int>(1, 300)(random);
    for (int i = 0; i < keys; ++i) {
        std::string name = common.substr(0, shared);
        for (char& c : name)
            if (random() % 4 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        name += std::to_string(random() % (keys + 1));
        if (random() % 16 == 0) name += "\xE4";
        if (random() % 16 == 0) name.insert(0, "\xC4");
        if (random() % 8 == 0) name += common.substr(shared % 7);
        text += name + "=" + std::to_string(i) + (random() % 2 ? "\n" : "\r\n");
        if (random() % 97 == 0) text += "[S" + std::to_string(i % 3) + "]\n";
    }
    return text;
}

// Sections named alike in their first bytes, in random case, repeated now and
// then, some with bytes above ASCII, each with a key or two.
std::string numbered_sections(std::mt19937& random) {
    const std::string common = "Waypoint_Route_Segment_Name";
    std::string text;
    const size_t shared = std::uniform_int_distribution<size_t>(0, 27)(random);
    const int sections = std::uniform_int_distribution<int>(1, 200)(random);
    for (int i = 0; i < sections; ++i) {
        std::string name = common.substr(0, shared);
        for (char& c : name)
            if (random() % 3 == 0) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        name += std::to_string(random() % (sections + 1));
        if (random() % 12 == 0) name += random() % 2 ? "\xE4" : "\xC4";
        text += "[" + name + "]\n" + "k=" + std::to_string(i) + "\n";
        if (random() % 3 == 0) text += "K=" + std::to_string(i) + "\n";
    }
    return text;
}

}  // namespace

TEST(IniReference, TheFastReaderBuildsThePlainReadersDocument) {
    const char* const fixed[] = {
        "", "[A]\nx=1\n[B]\nx=2\n[A]\ny=3\n", "x=1\n[S]\nk=2\n", "[S]\nk=1\nK=2", "[S]\nflag\nFLAG = 1\n",
        "[S]\nwaypoint2=b\nWAYPOINT1=a\nwaypoint=c\nWaypoint1=d\n", "[S]\nb=1\n\xC4x=2\na=3\nB=4\n",
        "[Bad\nk=1\n[Good]\nj=2\n", "[S]\na = b = c\n[]\nk=1\n", "[S]\nk = \"a;b\" ; c\nv=\"x\n", "[ A ]\nk==x",
        "[S]\r\n\r\n  key with blanks  =  value with blanks  \r\n", "[S]\nk=v // c\nj=a/b\n"};
    for (const char* text : fixed) expect_same_document(text);
    std::mt19937 random(20261219);
    for (int i = 0; i < 1500; ++i) {
        expect_same_document(random_text(random));
        if (HasFatalFailure()) return;
    }
    for (int i = 0; i < 300; ++i) {
        expect_same_document(numbered_text(random));
        if (HasFatalFailure()) return;
        expect_same_document(numbered_sections(random));
        if (HasFatalFailure()) return;
    }
}

// The name comparison against string_compare_ignore_case,
// for names of random case and bytes, at the end of a page and the start of one.
TEST(IniReference, TheNameComparisonOrdersAsTheMultibyteComparisonDoes) {
    const char alphabet[] = "aAbBzZ09_.@`[]{}~ \x7F\x80\xA0\xC4\xE4\xDF\xFF";
    const std::string shared[] = {"", "waypoint", "WAYPOINT_ROUTE_S", "waypoint_route_segment_x"};
    std::mt19937 random(37);
    auto name = [&] {
        std::string n = shared[random() % std::size(shared)];
        for (char& c : n)
            if (random() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int extra = static_cast<int>(random() % 12);
        for (int i = 0; i < extra; ++i) n += alphabet[random() % (sizeof alphabet - 1)];
        return n;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = name(), b = name();
        const int expected = sign(string_compare_ignore_case(a.c_str(), b.c_str()));
        PageEdgeBuffer x(test_support::with_nul(a)), y(test_support::with_nul(b), PageEdgeBuffer::Place::kStart);
        int got = 0;
        const test_support::EdgeRun run =
            test_support::run_at_edge([&] { got = sign(platform::ini_compare_names(x.data(), y.data())); });
        ASSERT_FALSE(run.faulted) << run.describe() << " comparing \"" << a << "\" with \"" << b << "\"";
        ASSERT_EQ(expected, got) << "\"" << a << "\" against \"" << b << "\"";
    }
}

// Neither name is read past its NUL: one name ends at a page edge, the other
// sits inside a page at every alignment with the byte after its NUL watched,
// at every length up to past three words, alike, unlike at the end, of
// other lengths and other case; the order is string_compare_ignore_case's.
TEST(IniReference, TheNameComparisonReadsNoByteAfterEitherName) {
    if (!test_support::byte_watch_available()) GTEST_SKIP() << "the processor's data breakpoints cannot be set here";
    const std::string base = "Waypoint_Route_Segment_Number_0123456789";
    for (size_t length = 0; length <= 34; ++length) {
        const std::string name = base.substr(0, length);
        std::string upper = name, unlike = name, longer = name + "x";
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (length) unlike.back() = '~';
        const std::string others[] = {name, upper, unlike, longer, name.substr(0, length / 2)};
        for (const std::string& other : others) {
            for (int edge_first = 0; edge_first < 2; ++edge_first) {
                const std::string& at_edge = edge_first ? name : other;
                const std::string& watched = edge_first ? other : name;
                PageEdgeBuffer edge(test_support::with_nul(at_edge));
                for (size_t align = 0; align < 8; ++align) {
                    PageEdgeBuffer inner(std::string(align, 'q') + test_support::with_nul(watched) + "zzzzzzzz");
                    const char* inside = inner.data() + align;
                    const char *a = edge_first ? edge.data() : inside, *b = edge_first ? inside : edge.data();
                    int got = 0;
                    const test_support::EdgeRun run = test_support::run_watching(
                        inside + watched.size() + 1, [&] { got = sign(platform::ini_compare_names(a, b)); });
                    ASSERT_FALSE(run.faulted) << run.describe() << " comparing \"" << a << "\" with \"" << b
                                              << "\", the watched name at alignment " << align;
                    ASSERT_EQ(sign(string_compare_ignore_case(a, b)), got) << "\"" << a << "\" against \"" << b << "\"";
                }
            }
        }
    }
}

// The eight-byte read of a name's chunk against the byte loop, from every
// offset, for names that end at a page edge and at every distance before it
// (the byte after the NUL watched), and that start right after a no-access page.
TEST(IniReference, TheWordReadChunkIsTheByteLoopsChunk) {
    const char* const names[] = {"", "a", "Waypoint", "WAYPOINT1", "abc\xC4", "\xC4", "abcdefgh\xC4", "zZ_@[`{~",
                                 "ab\x7F", "A\x01B", "waypoint_route_segment_x", "waypoint_route_segment_\xC4x"};
    const bool watch = test_support::byte_watch_available();
    for (const char* name : names) {
        const size_t length = std::strlen(name);
        for (size_t tail = 0; tail < 12; ++tail) {
            for (auto place : {PageEdgeBuffer::Place::kEnd, PageEdgeBuffer::Place::kStart}) {
                PageEdgeBuffer placed(test_support::with_nul(name) + std::string(tail, 'x'), place);
                const char* const end = placed.data() + length + 1;
                for (size_t offset = 0; offset <= length; ++offset) {
                    platform::IniNameChunk plain{}, word{};
                    auto read = [&] {
                        plain = platform::ini_name_chunk(placed.data() + offset);
                        word = platform::ini_name_chunk(placed.data() + offset, placed.data(), end);
                    };
                    const test_support::EdgeRun run =
                        tail && watch ? test_support::run_watching(end, read) : test_support::run_at_edge(read);
                    ASSERT_FALSE(run.faulted) << run.describe() << " for \"" << name << "\" from " << offset;
                    EXPECT_EQ(plain.kind, word.kind) << name << " + " << tail << " from " << offset;
                    EXPECT_EQ(plain.bits, word.bits) << name << " + " << tail << " from " << offset;
                }
            }
        }
    }
}

// The key order against a stable sort by string_compare_ignore_case, and the
// equal neighbours it finds against that comparison.
TEST(IniReference, TheKeyOrderIsAStableSortByTheNameComparison) {
    const bool watch = test_support::byte_watch_available();
    std::mt19937 random(1219);
    platform::IniOrderScratch scratch;
    for (int round = 0; round < 400; ++round) {
        const std::string common = round % 2 ? "waypoint_route_segment_x_and_more_of_it" : "abcdefghABCDEFGH";
        const size_t shared = random() % (common.size() + 1);
        const int count = static_cast<int>(random() % 200);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            std::string n = common.substr(0, shared);
            for (char& c : n)
                if (random() % 5 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            n += std::to_string(random() % 64);
            if (random() % 10 == 0) n += static_cast<char>(0x80 + random() % 128);
            if (random() % 10 == 0) n += common.substr(random() % common.size());
            names.push_back(n);
        }
        // All names in one buffer that ends at a page edge, as the parser's text
        // holds them, each NUL followed by a byte of no name (one of them watched).
        std::string joined;
        for (const std::string& n : names) joined += n + '\0' + '#';
        PageEdgeBuffer text(joined);
        std::vector<const char*> pointers;
        std::vector<DWORD> lengths;
        for (size_t at = 0; at < joined.size(); at += lengths.back() + 2) {
            pointers.push_back(text.data() + at);
            lengths.push_back(static_cast<DWORD>(std::strlen(text.data() + at)));
        }
        std::vector<DWORD> expected(count), got(count);
        for (int i = 0; i < count; ++i) expected[i] = static_cast<DWORD>(i);
        std::stable_sort(expected.begin(), expected.end(), [&](DWORD a, DWORD b) {
            return string_compare_ignore_case(pointers[a], pointers[b]) < 0;
        });
        std::vector<BYTE> same(count, 9);
        const DWORD* const known = round % 3 ? lengths.data() : nullptr;  // eight-byte reads, or none
        auto order = [&] {
            platform::ini_order_names(pointers.data(), static_cast<DWORD>(count), got.data(), scratch, same.data(),
                                      known);
        };
        const size_t watched = count ? random() % count : 0;
        const test_support::EdgeRun run =
            count && watch ? test_support::run_watching(pointers[watched] + lengths[watched] + 1, order)
                           : test_support::run_at_edge(order);
        ASSERT_FALSE(run.faulted) << run.describe();
        ASSERT_EQ(expected, got) << "round " << round;
        for (int i = 0; i < count; ++i) {
            const bool equal = i && string_compare_ignore_case(pointers[got[i - 1]], pointers[got[i]]) == 0;
            ASSERT_EQ(equal ? 1 : 0, same[i]) << "round " << round << ", place " << i;
        }
    }
}
