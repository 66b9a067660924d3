// The protocol reference for client authors (clients/PROTOCOL.md) stays true to
// the server: every request of the dispatch table is listed with the size the
// dispatcher checks and every field at its offset and position, and every
// reply id the server has is described.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "test_support.hxx"
#include "velalink/transport/dispatch/wire.hxx"
#include "velalink/transport/unpack/request_table.hxx"

namespace {

using namespace velalink;

std::string reference_path() { return test_support::source_dir() + "\\clients\\PROTOCOL.md"; }

std::string reference() {
    const std::string text = test_support::read_file(reference_path());
    if (text.empty()) ADD_FAILURE() << "cannot read " << reference_path();
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::string hex_id(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
    return text;
}

// A variant id is sent as its request's first id: the variant less whole protocol steps.
uint32_t sent_id(uint32_t variant) {
    while (variant >= kRequestIdLimit) variant -= kProtocolIdStep;
    return variant;
}

std::string size_text(const SizeRule& rule) {
    return rule.exact ? std::to_string(rule.minimum)
                      : std::to_string(rule.minimum) + " to " + std::to_string(rule.minimum + rule.extra);
}

// The index rows of a request: "| <id> | <name>[ (protocol ...)] | <size> | <section> |".
std::vector<std::string> index_rows(const std::vector<std::string>& lines, uint32_t id, const std::string& name) {
    std::vector<std::string> rows;
    const std::string start = "| " + hex_id(id) + " | " + name;
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0 && (line[start.size()] == ' ' || line[start.size()] == '('))
            rows.push_back(line);
    return rows;
}

// The lines of a request's section: from its heading to the next heading.
std::vector<std::string> section_of(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> section;
    const std::string heading = "#### `" + name + "`";
    bool in = false;
    for (const std::string& line : lines) {
        if (line.rfind("#", 0) == 0) {
            if (in) break;
            in = line == heading;
            continue;
        }
        if (in) section.push_back(line);
    }
    return section;
}

// Each request's trace name and its fields as written in the request list.
struct ListedRequest {
    uint32_t id;
    const char* name;
    const char* fields;
};
const ListedRequest kListed[] = {
#define VL_REQUEST(id, name, rule, ...) {0xF0000000u + id, #name, #__VA_ARGS__},
#define VL_VARIANT(id, name, trace_name, rule, ...) {0xF0000000u + id, trace_name, #__VA_ARGS__},
#define VL_SPECIAL(id, name, rule, ...) {0xF0000000u + id, #name, #__VA_ARGS__},
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL
};

TEST(ProtocolReference, EveryRequestIsListedWithTheSizeTheDispatcherChecks) {
    const std::vector<std::string> lines = lines_of(reference());
    uint32_t count = 0;
    const RequestCase* rows = request_cases(&count);
    ASSERT_EQ(count, sizeof kListed / sizeof kListed[0]);
    for (uint32_t i = 0; i < count; ++i) {
        const RequestCase& row = rows[i];
        ASSERT_EQ(row.id, kListed[i].id);
        const std::vector<std::string> found = index_rows(lines, sent_id(row.id), row.name);
        bool sized = false;
        for (const std::string& line : found) sized |= line.find("| " + size_text(row.rule) + " |") != std::string::npos;
        EXPECT_TRUE(sized) << row.name << " (" << hex_id(row.id) << "): no index row with id " << hex_id(sent_id(row.id))
                           << " and size " << size_text(row.rule);
    }
    const std::vector<std::string> open = index_rows(lines, kRequestOpen, "Open");
    EXPECT_TRUE(open.size() == 1 && open[0].find("| " + std::to_string(kOpenSize) + " |") != std::string::npos)
        << "Open's index row";
}

TEST(ProtocolReference, EveryFieldIsDescribedAtItsOffsetAndPosition) {
    const std::vector<std::string> lines = lines_of(reference());
    const std::regex field(R"re((\w+)<(\d+),\s*(?:\d+,\s*)?"(\w+)">)re");
    for (const ListedRequest& request : kListed) {
        const std::vector<std::string> section = section_of(lines, request.name);
        ASSERT_FALSE(section.empty()) << "no section for " << request.name;
        const std::string fields = request.fields;
        int position = 0;
        for (std::sregex_iterator it(fields.begin(), fields.end(), field), end; it != end; ++it) {
            ++position;
            const std::string row = "| " + std::to_string(position) + " | " + (*it)[2].str() + " | ";
            const std::string name = "`" + (*it)[3].str() + "`";
            bool described = false;
            for (const std::string& line : section)
                described |= line.rfind(row, 0) == 0 && line.find(name) != std::string::npos;
            EXPECT_TRUE(described) << request.name << ": field " << position << " " << name << " at offset "
                                   << (*it)[2].str() << " is not in its table";
        }
    }
}

TEST(ProtocolReference, EveryReplyIdIsDescribed) {
    const std::string doc = reference();
    const std::string wire = test_support::read_file(test_support::source_dir() +
                                                     "\\velalink\\transport\\dispatch\\wire.hxx");
    ASSERT_FALSE(wire.empty());
    const std::regex reply(R"re(REPLY_(\w+) = (0x[0-9A-Fa-f]+|\d+),)re");
    int replies = 0;
    for (std::sregex_iterator it(wire.begin(), wire.end(), reply), end; it != end; ++it) {
        ++replies;
        const unsigned long id = std::stoul((*it)[2].str(), nullptr, 0);
        char heading[48];
        std::snprintf(heading, sizeof heading, id > 0xFFFF ? "### Reply 0x%lX: `" : "### Reply %lu: `", id);
        EXPECT_NE(doc.find(heading), std::string::npos) << "reply " << (*it)[1].str() << " (" << id << ")";
    }
    EXPECT_EQ(replies, 64) << "the reply ids read from wire.hxx";
}

}  // namespace
