// The server's lists ("VelaLink.xml", "EXE.xml", "DLL.xml") as property sets:
// a document whose root element is "Document", holding the document's own
// properties and its entries, each entry a child element holding its
// properties as child elements with text. A property is named by its GUID;
// an absent property, an empty text or a value that does not read as its kind
// keeps the caller's default.
//
//   <Document>
//     <Disabled>False</Disabled>
//     <Endpoint><Protocol>IPv4</Protocol><Port>0</Port></Endpoint>
//   </Document>
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "modules/utility.h"

namespace velalink {

struct ListProperty {
    GUID id;
    const wchar_t* element;
};

// Document and entry properties.
extern const ListProperty kPropertyDisabled;
extern const ListProperty kPropertyManualLoad;
// Entry kinds: the endpoints of "VelaLink.xml"; the programs and modules of the add-on lists.
extern const ListProperty kEntryEndpoint;
extern const ListProperty kEntryAddon;
// Endpoint properties.
extern const ListProperty kPropertyProtocol, kPropertyScope, kPropertyAddress, kPropertyPort, kPropertyMaxClients,
    kPropertyMaxRecvSize, kPropertyDisableNagle, kPropertyAllowedPeers;
// Add-on properties.
extern const ListProperty kPropertyName, kPropertyPath, kPropertyCommandLine, kPropertyNewConsole, kPropertyType,
    kPropertyStartFunction, kPropertyStopFunction;

// One property set: the document's root or one entry.
class PropertySet {
public:
    explicit PropertySet(const CXmlNode& node) : node_(node) {}
    // Each keeps *value when the property is absent or does not read as its kind.
    void GetBool(const ListProperty& property, bool* value) const;
    void GetText(const ListProperty& property, std::string* value) const;
    void GetULong(const ListProperty& property, DWORD* value) const;
    // The entries of a kind, in file order.
    std::vector<PropertySet> Children(const ListProperty& kind) const;

private:
    const wchar_t* text_of(const ListProperty& property) const;
    CXmlNode node_;
};

class ListDocument {
public:
    // False for a missing, unreadable or malformed file, or one that is no list document.
    bool Read(const char* path);
    PropertySet Root() const { return PropertySet(root_); }

private:
    CXmlDoc document_;
    CXmlNode root_;
};

}  // namespace velalink
