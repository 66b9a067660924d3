// The XML reader over a document's bytes placed at the edge of inaccessible
// memory (its last byte the last before a no-access page, or its first right
// after one): every cut of a few real documents, in UTF-8 and UTF-16, with and
// without a final line end, reads without a fault and as from ordinary memory.
#include <gtest/gtest.h>

#include <string>

#include "page_edge.hxx"
#include "standins/utility/control.h"

namespace {

// The tree as text, or why the bytes were refused.
std::string parse(const char* bytes, size_t size) {
    char out[8192];
    const int length = standin_utility_xml_parse(bytes, static_cast<DWORD>(size), out, sizeof out);
    return (length < 0 ? "refused: " : "") + std::string(out);
}

std::string utf16(const std::string& ascii, bool big_endian, bool mark) {
    std::string bytes = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// Documents of the kinds the library reads: a package description, an endpoint list, a flight plan.
const char* const kDocuments[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Package>\r\n  <Name>Tower &amp; Ground</Name>\r\n"
    "  <Version major=\"2\" minor='11'/>\r\n  <!-- modules load in order -->\r\n"
    "  <Module>tower.dll</Module>\r\n  <Module><![CDATA[ground.dll]]></Module>\r\n</Package>",
    "<?xml version=\"1.0\"?>\n<VelaLink.Comm>\n  <Descr>Endpoints</Descr>\n  <VelaLink.Comm Protocol=\"IPv4\">\n"
    "    <Scope>local</Scope><Port>500</Port><MaxClients>64</MaxClients>\n  </VelaLink.Comm>\n"
    "  <VelaLink.Comm><Protocol>Pipe</Protocol><Address>&#x41;&#66;</Address></VelaLink.Comm>\n</VelaLink.Comm>",
    "<SimBase.Document Type=\"AceXML\" version=\"1,0\"><FlightPlan.FlightPlan><Title>EGBB to EGLL</Title>"
    "<ATCWaypoint id=\"EGBB\"><WorldPosition>N52\xC2\xB0 27' 2.00\",W1\xC2\xB0 44' 53.00\",+000327.00"
    "</WorldPosition></ATCWaypoint></FlightPlan.FlightPlan></SimBase.Document>",
};

}  // namespace

TEST(XmlPageEdge, EveryCutOfARealDocumentReadsAsFromOrdinaryMemory) {
    standin_utility_reset();
    for (const char* document : kDocuments) {
        for (const char* end : {"", "\n", "\r\n"}) {
            const std::string text = std::string(document) + end;
            // UTF-8 as it is and with a mark; UTF-16 both ways, with a mark and by the first "<".
            const std::string forms[] = {text,
                                         "\xEF\xBB\xBF" + text,
                                         utf16(text, false, true),
                                         utf16(text, true, true),
                                         utf16(text, false, false),
                                         utf16(text, true, false)};
            for (const std::string& bytes : forms) {
                for (size_t length = 0; length <= bytes.size(); ++length) {
                    const std::string failed = test_support::read_at_edges(bytes.substr(0, length), parse);
                    ASSERT_EQ("", failed) << length << " of " << bytes.size() << " bytes of:\n" << text;
                }
            }
            // Whole, each reads, and a mark or the byte order changes nothing.
            EXPECT_EQ(std::string::npos, parse(forms[0].data(), forms[0].size()).find("refused")) << text;
            EXPECT_EQ(parse(forms[0].data(), forms[0].size()), parse(forms[1].data(), forms[1].size()));
            for (int i = 3; i < 6; ++i)
                EXPECT_EQ(parse(forms[2].data(), forms[2].size()), parse(forms[i].data(), forms[i].size())) << i;
        }
    }
}

// Texts that end inside every construct the reader's depth count and the parser meet, at many sizes.
TEST(XmlPageEdge, UnterminatedConstructsAtTheEdgeAreRefusedWithoutAFault) {
    const char* const kTails[] = {"<", "<a", "<a b", "<a b=", "<a b=\"", "<a b=\"v", "<a b='v'", "<a/",
                                  "<!--", "<!-- c -", "<![CDATA[", "<![CDATA[x]]", "<?xml", "<?x ?",
                                  "<!DOCTYPE", "</", "</r", "&", "&amp", "&#", "&#x4", "\xC3", "\xE2\x82"};
    for (const char* tail : kTails) {
        for (size_t pad = 0; pad < 9; ++pad) {
            for (const char* end : {"", "\n"}) {
                const std::string bytes = "<r>" + std::string(pad, 't') + tail + end;
                EXPECT_EQ("", test_support::read_at_edges(bytes, parse)) << bytes;
                EXPECT_EQ(0u, parse(bytes.data(), bytes.size()).find("refused")) << bytes;
            }
        }
    }
}

// The placements catch what these tests look for: a reader that takes one byte
// past its bytes, or one before them, and one whose result depends on where they lie.
TEST(XmlPageEdge, ThePlacementsCatchAReadOutsideTheBytes) {
    const auto past = [](const char* bytes, size_t size) { return std::string(1, bytes[size]); };
    const auto before = [](const char* bytes, size_t) { return std::string(1, bytes[-1]); };
    const auto where = [](const char* bytes, size_t) { return std::to_string(reinterpret_cast<UINT_PTR>(bytes) & 0xFFF); };
    EXPECT_NE(std::string::npos, test_support::read_at_edges("<r/>", past).find("at the end: fault"));
    // Before the bytes at the end lie filler bytes (a difference); at the start, the no-access page.
    EXPECT_NE("", test_support::read_at_edges("<r/>", before));
    EXPECT_NE("", test_support::read_at_edges("<r/>", where));
}
