// Documents that end at every byte: a document of every length up to a whole
// one, with and without a line end after its root, in every encoding, is read
// or refused as a whole, never past the file's last byte (the reader's buffer
// is the file's size, so its end is where the file ends).
#include <gtest/gtest.h>

#include <string>

#include "standins/utility/control.h"
#include "test_support.hxx"

namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

}  // namespace

TEST(XmlFileEdges, ADocumentCutAtEveryByteIsReadOrRefusedWhole) {
    standin_utility_reset();
    const std::string folder = test_support::make_temp_dir("xml_edges");
    for (const char* end : {"", "\n", "\r\n"}) {
        for (size_t text : {0u, 1u, 5u}) {
            const std::string whole = "<?xml version=\"1.0\"?><Document a='1'><Port>" + std::string(text, '7') +
                                      "</Port><!-- c --><![CDATA[x]]></Document>" + end;
            for (bool sixteen : {false, true}) {
                const std::string bytes = sixteen ? utf16le(whole) : whole;
                for (size_t length = 0; length <= bytes.size(); ++length) {
                    const std::string path = folder + "doc.xml";
                    ASSERT_TRUE(test_support::write_file(path, bytes.substr(0, length)));
                    CXmlDoc document;
                    const bool read = document.Load(wide(path).c_str());
                    // Whole, or cut only in what follows the root element.
                    const size_t root_end = (sixteen ? 2 + 2 * (whole.size() - std::string(end).size())
                                                     : whole.size() - std::string(end).size());
                    // UTF-16 cut inside a character is a damaged encoding.
                    if (length >= root_end && !(sixteen && length % 2)) {
                        ASSERT_TRUE(read) << length << " of " << bytes.size();
                        EXPECT_EQ(std::wstring(text, L'7'), document.GetDocumentElement().GetFirstChild().GetText());
                    } else {
                        ASSERT_FALSE(read) << length << " of " << bytes.size();
                    }
                }
            }
        }
    }
}
