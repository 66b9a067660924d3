// The services registry and the add-on manager as the host and the other modules see them.
#include <cstring>

#include "appframe/services.h"
#include "test_support/library.hxx"

namespace {
using Register = HRESULT(__stdcall*)(const SIMSERVICE*);
using Info = HRESULT(__stdcall*)(const GUID*, SIMSERVICE*);
using Status = DWORD(__stdcall*)(const GUID*);
using Available = BOOL(__stdcall*)(const char*, DWORD, DWORD, DWORD);

HRESULT __stdcall no_object(const GUID*, const GUID*, void** object) {
    *object = nullptr;
    return E_FAIL;
}
}  // namespace

TEST_F(LibraryExports, ServicesAndAddonFunctionsAreExportedUndecorated) {
    expect_exports({"SimRegisterService", "SimQueryService", "SimQueryServiceInfo", "SimQueryServiceStatus",
                    "SimEnumServices", "LoadAddons", "UnloadAddons", "addon_available",
                    "addon_major_version_available", "addon_minor_version_available", "addon_version_available",
                    "get_addon_data_directory"});
    EXPECT_EQ(nullptr, proc<FARPROC>("SimQueryService@12"));
}

TEST_F(LibraryExports, ServiceRecordsCrossTheBoundaryUnchanged) {
    ASSERT_NE(nullptr, module_);
    auto register_service = proc<Register>("SimRegisterService");
    auto info = proc<Info>("SimQueryServiceInfo");
    auto status = proc<Status>("SimQueryServiceStatus");
    const GUID id = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    SIMSERVICE service{};
    service.size = SIMSERVICE_RECORD_SIZE;
    service.service = id;
    service.second = id;
    lstrcpyW(service.first_name, L"first");
    lstrcpyW(service.second_name, L"second");
    service.first_value = 1;
    service.second_value = 2;
    service.factory = no_object;
    EXPECT_EQ(0u, status(&id));
    ASSERT_EQ(S_OK, register_service(&service));
    EXPECT_EQ(16u, status(&id));
    SIMSERVICE copy{};
    ASSERT_EQ(S_OK, info(&id, &copy));
    copy.size = SIMSERVICE_RECORD_SIZE;
    EXPECT_EQ(0, std::memcmp(&service, &copy, sizeof copy));
    EXPECT_FALSE(proc<Available>("addon_available")("anything", 0, 0, 0)) << "nothing loaded";
}
