#include "velalink/transport/launcher/list_document.hxx"

#include <cstdlib>
#include <cwchar>

namespace velalink {

const ListProperty kPropertyDisabled{{0x0882927D, 0x81A3, 0x42C7, {0xAF, 0x2F, 0xD6, 0x9D, 0x73, 0xFE, 0x74, 0x5E}},
                                     L"Disabled"};
const ListProperty kPropertyManualLoad{
    {0x9169FECC, 0x0E1A, 0x495B, {0x90, 0x02, 0xBA, 0x99, 0xC3, 0x98, 0x2A, 0x95}}, L"ManualLoad"};
const ListProperty kEntryEndpoint{{0x433A02FE, 0xD648, 0x4DEF, {0x86, 0xC0, 0xC1, 0xF7, 0x23, 0xDB, 0x1B, 0x1C}},
                                  L"Endpoint"};
const ListProperty kEntryAddon{{0x564B5CF6, 0x2FA6, 0x4988, {0xA7, 0xFE, 0x47, 0x20, 0xBA, 0x09, 0xC9, 0x3F}},
                               L"Addon"};
const ListProperty kPropertyProtocol{{0x277A4B72, 0x1AFD, 0x4495, {0x9A, 0x46, 0xF9, 0x42, 0x2A, 0x07, 0x28, 0x87}},
                                     L"Protocol"};
const ListProperty kPropertyScope{{0x99D5570F, 0x53B7, 0x4E9B, {0xAF, 0xA4, 0x12, 0x6A, 0xC8, 0x09, 0x94, 0xF9}},
                                  L"Scope"};
const ListProperty kPropertyAddress{{0xBEE8483E, 0xBFBD, 0x4EF6, {0x8A, 0xC4, 0x84, 0x26, 0x0F, 0x9E, 0x1F, 0x2E}},
                                    L"Address"};
const ListProperty kPropertyPort{{0xB47ACFC2, 0x4C69, 0x4185, {0x97, 0xB6, 0x09, 0x16, 0x69, 0x46, 0x46, 0x32}},
                                 L"Port"};
const ListProperty kPropertyMaxClients{
    {0x694EE6D3, 0xF587, 0x4B0D, {0xA1, 0xA7, 0x4B, 0x04, 0xCC, 0x3C, 0x94, 0xF4}}, L"MaxClients"};
const ListProperty kPropertyMaxRecvSize{
    {0x9A988B19, 0x23F5, 0x4347, {0x8F, 0xE0, 0x2D, 0x7D, 0x14, 0x9B, 0x4A, 0xF8}}, L"MaxRecvSize"};
const ListProperty kPropertyDisableNagle{
    {0xBE998207, 0x9FB9, 0x4809, {0x96, 0x37, 0x96, 0x53, 0x76, 0x29, 0xC7, 0x54}}, L"DisableNagle"};
// The peers an endpoint beyond the loopback lets in (a property of this library's own).
const ListProperty kPropertyAllowedPeers{
    {0x922C3B25, 0x7399, 0x40BE, {0xBE, 0xE6, 0x24, 0x11, 0x9E, 0x59, 0x96, 0xDF}}, L"AllowedPeers"};
const ListProperty kPropertyName{{0x8FD32F84, 0xADF1, 0x4E82, {0xB1, 0x9B, 0x4B, 0xBD, 0xAB, 0x30, 0x18, 0x23}},
                                 L"Name"};
const ListProperty kPropertyPath{{0x9E362607, 0xA7B1, 0x4049, {0xA4, 0xF9, 0x14, 0xBB, 0x37, 0x14, 0x68, 0xAE}},
                                 L"Path"};
const ListProperty kPropertyCommandLine{
    {0x9A9ED21D, 0x71BA, 0x44A5, {0xB8, 0xCC, 0xEF, 0xEF, 0x27, 0xA1, 0x93, 0xC7}}, L"CommandLine"};
const ListProperty kPropertyNewConsole{
    {0x822033C3, 0x04C9, 0x4569, {0x86, 0x35, 0x3E, 0xE3, 0x4B, 0x11, 0x3A, 0x32}}, L"NewConsole"};
const ListProperty kPropertyType{{0xEABD5EDB, 0x08DC, 0x4FD3, {0x9F, 0x0E, 0x68, 0x20, 0x91, 0x92, 0xCF, 0xA4}},
                                 L"Type"};
const ListProperty kPropertyStartFunction{
    {0x82A0B36D, 0x1C75, 0x4DA0, {0xA2, 0x79, 0x08, 0x67, 0x05, 0x8D, 0x3B, 0x22}}, L"StartFunction"};
const ListProperty kPropertyStopFunction{
    {0xD31B6A4A, 0xB063, 0x48BD, {0xA6, 0x72, 0x62, 0x31, 0x57, 0x1A, 0xA0, 0x82}}, L"StopFunction"};

namespace {

std::string narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

}  // namespace

const wchar_t* PropertySet::text_of(const ListProperty& property) const {
    for (CXmlNode child = node_.GetFirstChild(); child.IsValid(); child = child.GetNextSibling())
        if (wcscmp(child.GetName(), property.element) == 0) return child.GetText();
    return nullptr;
}

void PropertySet::GetBool(const ListProperty& property, bool* value) const {
    const wchar_t* text = text_of(property);
    if (!text) return;
    for (const wchar_t* word : {L"true", L"yes", L"on", L"1"})
        if (_wcsicmp(text, word) == 0) *value = true;
    for (const wchar_t* word : {L"false", L"no", L"off", L"0"})
        if (_wcsicmp(text, word) == 0) *value = false;
}

void PropertySet::GetText(const ListProperty& property, std::string* value) const {
    const wchar_t* text = text_of(property);
    if (text && *text) *value = narrow(text);
}

void PropertySet::GetULong(const ListProperty& property, DWORD* value) const {
    const wchar_t* text = text_of(property);
    if (!text || !*text || wcsspn(text, L"0123456789") != wcslen(text) || wcslen(text) > 10) return;
    const unsigned long long number = wcstoull(text, nullptr, 10);
    if (number <= 0xFFFFFFFFull) *value = static_cast<DWORD>(number);
}

std::vector<PropertySet> PropertySet::Children(const ListProperty& kind) const {
    std::vector<PropertySet> out;
    for (CXmlNode child = node_.GetFirstChild(); child.IsValid(); child = child.GetNextSibling())
        if (wcscmp(child.GetName(), kind.element) == 0) out.emplace_back(child);
    return out;
}

bool ListDocument::Read(const char* path) {
    wchar_t wide[MAX_PATH];
    if (!path || !MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return false;
    if (!document_.Load(wide)) return false;
    root_ = document_.GetDocumentElement();
    return root_.IsValid() && wcscmp(root_.GetName(), L"Document") == 0;
}

}  // namespace velalink
