#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/utility/control.h"

namespace {

// The names this program imports from one module, read from its own import table.
std::vector<std::string> imported_names(const char* module) {
    auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), module) != 0) continue;
        for (auto* t = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk); t->u1.AddressOfData;
             ++t) {
            if (IMAGE_SNAP_BY_ORDINAL(t->u1.Ordinal)) continue;
            names.push_back(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + t->u1.AddressOfData)->Name);
        }
    }
    return names;
}

// A module that exports only the plain names could take the stand-in's place.
TEST(Exports, AreImportedByTheirUndecoratedNames) {
    decompress_method_2(nullptr, 0, nullptr, 0);  // make sure the import exists
    std::vector<std::string> names = imported_names("utility.dll");
    ASSERT_FALSE(names.empty());
    bool found = false;
    for (const std::string& name : names) {
        EXPECT_EQ(std::string::npos, name.find('@')) << name;
        found = found || name == "decompress_method_2";
    }
    EXPECT_TRUE(found);
    HMODULE module = GetModuleHandleA("utility.dll");
    for (const char* name : {"decompress_method_2", "AllocMultiByteToWideChar", "GetUnitsEnum", "QVAlert",
                             "directory_exists", "config_items_read", "ContentErrorReportImpl"})
        EXPECT_NE(nullptr, GetProcAddress(module, name)) << name;
}

}  // namespace
