// CXmlDoc and CXmlNode: the file is decoded to UTF-8, parsed with rapidxml and
// copied into an immutable tree of wide strings that nodes share by reference.
#include <rapidxml.hpp>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/utility.h"
#include "standins/utility/control.h"
#include "standins/utility/utility_state.hxx"

struct CXmlElement {
    std::wstring name;
    std::wstring text;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    const CXmlElement* first_child = nullptr;
    const CXmlElement* next_sibling = nullptr;
};

struct CXmlTree {
    LONG references = 1;
    std::deque<CXmlElement> elements;  // a deque keeps element addresses stable
    const CXmlElement* root = nullptr;
};

namespace {

constexpr DWORD kMaxFileBytes = 64u << 20;
// rapidxml recurses once per level; deeper documents are refused before parsing.
constexpr int kMaxDepth = 256;

void add_ref(CXmlTree* tree) {
    if (tree) InterlockedIncrement(&tree->references);
}

void release(CXmlTree* tree) {
    if (tree && InterlockedDecrement(&tree->references) == 0) delete tree;
}

bool read_file(const wchar_t* path, std::string& bytes, std::string& why) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "cannot open";
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD done = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                               done == bytes.size());
    }
    CloseHandle(file);
    if (!ok) why = "cannot read";
    return ok;
}

bool utf16_to_utf8(std::string_view bytes, size_t start, bool big_endian, std::string& out) {
    if ((bytes.size() - start) % 2) return false;
    std::wstring wide((bytes.size() - start) / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        auto hi = static_cast<unsigned char>(bytes[start + 2 * i + (big_endian ? 0 : 1)]);
        auto lo = static_cast<unsigned char>(bytes[start + 2 * i + (big_endian ? 1 : 0)]);
        wide[i] = static_cast<wchar_t>(hi << 8 | lo);
    }
    if (wide.empty()) return true;
    int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    out.resize(static_cast<size_t>(length));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(),
                               length, nullptr, nullptr) == length;
}

bool valid_utf8(const char* text, size_t length) {
    return length == 0 ||
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0) > 0;
}

// The document as UTF-8 without a byte-order mark, by the mark or by the first "<".
bool decode(std::string_view bytes, std::string& text, std::string& why) {
    auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    bool ok;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        text.assign(bytes.substr(3));
        ok = valid_utf8(text.data(), text.size());
    } else if (at(0) == 0xFF && at(1) == 0xFE) {
        ok = utf16_to_utf8(bytes, 2, false, text);
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
        ok = utf16_to_utf8(bytes, 2, true, text);
    } else if (at(0) == '<' && at(1) == 0) {
        ok = utf16_to_utf8(bytes, 0, false, text);
    } else if (at(0) == 0 && at(1) == '<') {
        ok = utf16_to_utf8(bytes, 0, true, text);
    } else {
        text.assign(bytes);
        ok = valid_utf8(text.data(), text.size());
    }
    if (!ok) {
        why = "bad encoding";
        return false;
    }
    // rapidxml reads up to a NUL; XML has no NUL character anyway.
    if (text.find('\0') != std::string::npos) {
        why = "NUL character";
        return false;
    }
    return true;
}

// Skips to just past the terminator; false when the text ends first.
bool skip_past(const char*& p, const char* terminator) {
    const char* end = std::strstr(p, terminator);
    if (!end) return false;
    p = end + std::strlen(terminator);
    return true;
}

// A lexical count of element nesting; unterminated constructs are left for the
// parser to report.
bool nesting_within_limit(const char* p) {
    int depth = 0;
    while (*p) {
        if (*p != '<') {
            ++p;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            if (!skip_past(p, "-->")) return true;
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            if (!skip_past(p, "]]>")) return true;
        } else if (p[1] == '?') {
            if (!skip_past(p, "?>")) return true;
        } else if (p[1] == '!') {
            if (!skip_past(p, ">")) return true;
        } else if (p[1] == '/') {
            --depth;
            p += 2;
        } else {
            if (++depth > kMaxDepth) return false;
            char quote = 0, last = 0;
            for (++p; *p && (quote || *p != '>'); ++p) {
                if (quote ? *p == quote : (*p == '"' || *p == '\''))
                    quote = quote ? 0 : *p;
                last = *p;
            }
            if (last == '/') --depth;
        }
    }
    return true;
}

bool widen(const char* text, size_t length, std::wstring& out) {
    out.clear();
    if (length == 0) return true;
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0) return false;
    out.resize(static_cast<size_t>(count));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), out.data(), count) ==
           count;
}

std::wstring trimmed(const std::wstring& text) {
    const wchar_t* space = L" \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

using Node = rapidxml::xml_node<char>;

// Copies an element and, depth first, its descendants; false on text that is
// not valid UTF-8 (such as a character reference to a surrogate).
bool copy_element(CXmlTree& tree, const Node& source, CXmlElement& target) {
    if (!widen(source.name(), source.name_size(), target.name)) return false;
    for (auto* a = source.first_attribute(); a; a = a->next_attribute()) {
        std::pair<std::wstring, std::wstring> attribute;
        if (!widen(a->name(), a->name_size(), attribute.first) ||
            !widen(a->value(), a->value_size(), attribute.second))
            return false;
        target.attributes.push_back(std::move(attribute));
    }
    std::wstring text, piece;
    const CXmlElement** link = &target.first_child;
    for (Node* child = source.first_node(); child; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_data || child->type() == rapidxml::node_cdata) {
            if (!widen(child->value(), child->value_size(), piece)) return false;
            text += piece;
        } else if (child->type() == rapidxml::node_element) {
            CXmlElement& element = tree.elements.emplace_back();
            if (!copy_element(tree, *child, element)) return false;
            *link = &element;
            link = &element.next_sibling;
        }
    }
    target.text = trimmed(text);
    return true;
}

// The document of a file's bytes; the file's reader and the parse of bytes in memory both come here.
CXmlTree* parse_tree(std::string_view bytes, std::string& why) {
    std::string text;
    if (!decode(bytes, text, why)) return nullptr;
    if (!nesting_within_limit(text.c_str())) {
        why = "nested too deeply";
        return nullptr;
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    auto document = std::make_unique<rapidxml::xml_document<char>>();  // holds a 64 KiB pool
    try {
        document->parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml::parse_error& error) {
        why = standin::format("%s at offset %ld", error.what(),
                              static_cast<long>(error.where<char>() - buffer.data()));
        return nullptr;
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        return nullptr;
    }
    const Node* root = nullptr;
    for (Node* node = document->first_node(); node; node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element) continue;
        if (root) {
            why = "more than one root element";
            return nullptr;
        }
        root = node;
    }
    if (!root) {
        why = "no root element";
        return nullptr;
    }
    auto tree = std::make_unique<CXmlTree>();
    CXmlElement& element = tree->elements.emplace_back();
    if (!copy_element(*tree, *root, element)) {
        why = "bad character";
        return nullptr;
    }
    tree->root = &element;
    return tree.release();
}

CXmlTree* load_tree(const wchar_t* path, std::string& why) {
    std::string bytes;
    if (!path) {
        why = "no path";
        return nullptr;
    }
    if (!read_file(path, bytes, why)) return nullptr;
    return parse_tree(bytes, why);
}

void dump_element(const CXmlElement& element, std::string& out) {
    const auto utf8 = [](const std::wstring& text) { return standin::utf8(text.c_str()); };
    out += "<" + utf8(element.name);
    for (const auto& attribute : element.attributes)
        out += " " + utf8(attribute.first) + "=\"" + utf8(attribute.second) + "\"";
    out += ">" + utf8(element.text);
    for (const CXmlElement* child = element.first_child; child; child = child->next_sibling) dump_element(*child, out);
    out += "</>";
}

}  // namespace

CXmlNode::CXmlNode() : tree_(nullptr), element_(nullptr) {}

CXmlNode::CXmlNode(CXmlTree* tree, const CXmlElement* element) : tree_(element ? tree : nullptr), element_(element) {
    add_ref(tree_);
}

CXmlNode::CXmlNode(const CXmlNode& other) : tree_(other.tree_), element_(other.element_) { add_ref(tree_); }

CXmlNode& CXmlNode::operator=(const CXmlNode& other) {
    add_ref(other.tree_);
    release(tree_);
    tree_ = other.tree_;
    element_ = other.element_;
    return *this;
}

CXmlNode::~CXmlNode() { release(tree_); }

bool CXmlNode::IsValid() const { return element_ != nullptr; }

CXmlNode CXmlNode::GetFirstChild() const { return CXmlNode(tree_, element_ ? element_->first_child : nullptr); }

CXmlNode CXmlNode::GetNextSibling() const { return CXmlNode(tree_, element_ ? element_->next_sibling : nullptr); }

const wchar_t* CXmlNode::GetName() const { return element_ ? element_->name.c_str() : L""; }

const wchar_t* CXmlNode::GetText() const { return element_ ? element_->text.c_str() : L""; }

const wchar_t* CXmlNode::GetAttribute(const wchar_t* name) const {
    if (!element_ || !name) return nullptr;
    for (const auto& attribute : element_->attributes) {
        if (attribute.first == name) return attribute.second.c_str();
    }
    return nullptr;
}

CXmlDoc::CXmlDoc() : tree_(nullptr) {}

CXmlDoc::~CXmlDoc() { release(tree_); }

bool CXmlDoc::Load(const wchar_t* path) {
    release(tree_);
    std::string why;
    tree_ = load_tree(path, why);
    if (tree_)
        utility::call_log().addf("CXmlDoc::Load(%s) = 1", standin::utf8(path).c_str());
    else
        utility::call_log().addf("CXmlDoc::Load(%s) = 0 (%s)", standin::utf8(path).c_str(), why.c_str());
    return tree_ != nullptr;
}

CXmlNode CXmlDoc::GetDocumentElement() const { return CXmlNode(tree_, tree_ ? tree_->root : nullptr); }

UTILITY_FUNCTION int UTILITY_CALL standin_utility_xml_parse(const void* bytes, DWORD size, char* out, int capacity) {
    std::string why, dump;
    CXmlTree* tree = parse_tree(std::string_view(static_cast<const char*>(bytes), bytes ? size : 0), why);
    const bool parsed = tree != nullptr;
    if (parsed) dump_element(*tree->root, dump);
    release(tree);
    const std::string& said = parsed ? dump : why;
    if (out && capacity > 0) {
        const size_t n = said.size() < static_cast<size_t>(capacity) ? said.size() : static_cast<size_t>(capacity) - 1;
        std::memcpy(out, said.data(), n);
        out[n] = '\0';
    }
    return parsed ? static_cast<int>(dump.size()) : -1;
}
