#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/support/control.hxx"
#include "standins/utility/control.h"
#include "test_support.hxx"

namespace {

std::wstring wide(const std::string& text) {
    std::wstring out(text.size() * 2 + 1, L'\0');
    out.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), out.size())));
    return out;
}

std::string utf16(const std::wstring& text, bool big_endian, bool mark) {
    std::string bytes;
    auto put = [&](wchar_t c) {
        char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        bytes += big_endian ? hi : lo;
        bytes += big_endian ? lo : hi;
    };
    if (mark) put(0xFEFF);
    for (wchar_t c : text) put(c);
    return bytes;
}

class XmlDocument : public testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("xml");
        standin_utility_reset();
    }
    std::wstring write(const std::string& bytes) {
        std::string path = dir_ + "doc" + std::to_string(++files_) + ".xml";
        EXPECT_TRUE(test_support::write_file(path, bytes));
        return wide(path);
    }
    bool load(CXmlDoc& doc, const std::string& bytes) { return doc.Load(write(bytes).c_str()); }

    std::string dir_;
    int files_ = 0;
};

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- an add-on description -->\n"
    "<SimBase.Document Type=\"AddOnXml\" version=\"1,0\">\n"
    "  <Name>  Fish &amp; Chips &lt;Deluxe&gt; \xC3\xA9&#233;&#x20AC;&#x1F600;</Name>\n"
    "  <!-- <Name>commented out</Name> -->\n"
    "  <Version Major='2' Minor=\"0\" Sub=\"&quot;7&quot;\"/>\n"
    "  <LoadList><Module>one</Module><Module><![CDATA[two<&>]]></Module></LoadList>\n"
    "  <Caf\xC3\xA9>mixed<b/>text</Caf\xC3\xA9>\n"
    "</SimBase.Document>\n";

std::vector<std::wstring> child_names(const CXmlNode& parent) {
    std::vector<std::wstring> names;
    for (CXmlNode n = parent.GetFirstChild(); n.IsValid(); n = n.GetNextSibling()) names.push_back(n.GetName());
    return names;
}

// The same document in every supported encoding reads the same.
TEST_F(XmlDocument, ReadsElementsAttributesTextAndEntitiesInEveryEncoding) {
    const std::wstring text = wide(kDocument);
    const struct {
        const char* name;
        std::string bytes;
    } encodings[] = {
        {"UTF-8", kDocument},
        {"UTF-8 with mark", std::string("\xEF\xBB\xBF") + kDocument},
        {"UTF-16LE with mark", utf16(text, false, true)},
        {"UTF-16BE with mark", utf16(text, true, true)},
        {"UTF-16LE without mark", utf16(text, false, false)},
        {"UTF-16BE without mark", utf16(text, true, false)},
    };
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        CXmlDoc doc;
        ASSERT_TRUE(load(doc, encoding.bytes));
        CXmlNode root = doc.GetDocumentElement();
        ASSERT_TRUE(root.IsValid());
        EXPECT_STREQ(L"SimBase.Document", root.GetName());
        EXPECT_STREQ(L"AddOnXml", root.GetAttribute(L"Type"));
        EXPECT_EQ(nullptr, root.GetAttribute(L"type"));  // names compare exactly
        EXPECT_EQ((std::vector<std::wstring>{L"Name", L"Version", L"LoadList", L"Caf\u00E9"}), child_names(root));

        CXmlNode name = root.GetFirstChild();
        EXPECT_STREQ(L"Fish & Chips <Deluxe> \u00E9\u00E9\u20AC\U0001F600", name.GetText());
        CXmlNode version = name.GetNextSibling();
        EXPECT_STREQ(L"2", version.GetAttribute(L"Major"));
        EXPECT_STREQ(L"\"7\"", version.GetAttribute(L"Sub"));
        EXPECT_STREQ(L"", version.GetText());
        CXmlNode list = version.GetNextSibling();
        EXPECT_EQ((std::vector<std::wstring>{L"Module", L"Module"}), child_names(list));
        EXPECT_STREQ(L"two<&>", list.GetFirstChild().GetNextSibling().GetText());
        EXPECT_STREQ(L"mixedtext", list.GetNextSibling().GetText());
        EXPECT_FALSE(list.GetNextSibling().GetNextSibling().IsValid());
    }
}

TEST_F(XmlDocument, InvalidNodesEndWalksAndAnswerEmpty) {
    CXmlDoc doc;
    CXmlNode none = doc.GetDocumentElement();  // nothing loaded yet
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.GetFirstChild().IsValid());
    EXPECT_FALSE(none.GetNextSibling().IsValid());
    EXPECT_STREQ(L"", none.GetName());
    EXPECT_STREQ(L"", none.GetText());
    EXPECT_EQ(nullptr, none.GetAttribute(L"Major"));
    ASSERT_TRUE(load(doc, "<a><b/></a>"));
    CXmlNode b = doc.GetDocumentElement().GetFirstChild();
    EXPECT_FALSE(b.GetFirstChild().IsValid());
    EXPECT_FALSE(b.GetNextSibling().IsValid());
    EXPECT_FALSE(doc.GetDocumentElement().GetNextSibling().IsValid());
}

TEST_F(XmlDocument, NodesOutliveTheirDocumentAndItsReloading) {
    CXmlNode kept, copy;
    {
        CXmlDoc doc;
        ASSERT_TRUE(load(doc, "<first><child>one</child></first>"));
        kept = doc.GetDocumentElement().GetFirstChild();
        ASSERT_TRUE(load(doc, "<second/>"));
        EXPECT_STREQ(L"second", doc.GetDocumentElement().GetName());
        EXPECT_FALSE(load(doc, "<broken>"));
        EXPECT_FALSE(doc.GetDocumentElement().IsValid());
    }
    copy = kept;
    kept = CXmlNode();
    EXPECT_STREQ(L"child", copy.GetName());
    EXPECT_STREQ(L"one", copy.GetText());
}

TEST_F(XmlDocument, MalformedInputIsRefusedWithItsReason) {
    std::string deep, too_deep;
    for (int i = 0; i < 256; ++i) deep = "<e>" + deep + "</e>";
    for (int i = 0; i < 300; ++i) too_deep = "<e a='>'>" + too_deep + "</e>";
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty file", "", "no root element"},
        {"only a declaration", "<?xml version=\"1.0\"?>", "no root element"},
        {"unclosed element", "<a><b></b>", "expected"},
        {"mismatched end tag", "<a><b></a></b>", "invalid closing tag name"},
        {"two roots", "<a/><b/>", "more than one root element"},
        {"text outside the root", "<a/>text", "expected <"},
        {"unquoted attribute", "<a b=c/>", "expected ' or \""},
        {"unterminated comment", "<a><!-- </a>", "unexpected end of data"},
        {"bad UTF-8", "<a>\xC3\x28</a>", "bad encoding"},
        {"NUL character", std::string("<a>x\0y</a>", 10), "NUL character"},
        {"odd UTF-16 length", utf16(L"<a/>", false, true) + "x", "bad encoding"},
        {"lone surrogate in UTF-16", utf16(L"<a>\xD800</a>", false, true), "bad encoding"},
        {"surrogate reference", "<a>&#xD800;</a>", "bad character"},
        {"reference beyond Unicode", "<a>&#x110000;</a>", "invalid numeric character entity"},
        {"nested too deeply", too_deep, "nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_utility_log_clear();
        CXmlDoc doc;
        EXPECT_FALSE(load(doc, c.bytes));
        EXPECT_FALSE(doc.GetDocumentElement().IsValid());
        auto log = standin::read_texts(standin_utility_log_count, standin_utility_log_get);
        ASSERT_EQ(1u, log.size());
        EXPECT_NE(std::string::npos, log[0].find(") = 0 (")) << log[0];
        EXPECT_NE(std::string::npos, log[0].find(c.reason)) << log[0];
    }
    CXmlDoc doc;
    EXPECT_FALSE(doc.Load((wide(dir_) + L"missing.xml").c_str()));
    EXPECT_FALSE(doc.Load(nullptr));
    EXPECT_TRUE(load(doc, deep));  // the deepest nesting accepted
}

// Every cut of a document and byte-level damage to it are refused or read, never a crash.
TEST_F(XmlDocument, TruncatedAndDamagedDocumentsNeverCrash) {
    const std::string whole = kDocument;
    const size_t root_end = whole.rfind('>') + 1;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CXmlDoc doc;
        bool loaded = load(doc, whole.substr(0, cut));
        EXPECT_EQ(cut >= root_end, loaded) << "cut at " << cut;
        EXPECT_EQ(loaded, doc.GetDocumentElement().IsValid());
    }
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const char noise[] = "<>/='\"&;![]-?x \xC3\xA9";
    for (int round = 0; round < 400; ++round) {
        std::string damaged = whole;
        for (int edits = 1 + next() % 4; edits > 0; --edits)
            damaged[next() % damaged.size()] = noise[next() % (sizeof noise - 1)];
        CXmlDoc doc;
        bool loaded = load(doc, damaged);
        EXPECT_EQ(loaded, doc.GetDocumentElement().IsValid());
        for (CXmlNode n = doc.GetDocumentElement().GetFirstChild(); n.IsValid(); n = n.GetNextSibling())
            EXPECT_NE(nullptr, n.GetText());
    }
}

}  // namespace
