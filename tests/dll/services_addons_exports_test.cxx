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

namespace {
// A service object of the registering module's making: the registry creates it on the first query.
class CountedService final : public IUnknown {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_ISimService) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return ULONG(++references); }
    ULONG __stdcall Release() override { return ULONG(--references); }
    virtual HRESULT __stdcall slot4() { return S_OK; }
    virtual HRESULT __stdcall slot5() { return S_OK; }
    virtual DWORD __stdcall status() { return 7; }
    int references = 0;
};
CountedService g_service_object;
int g_factory_calls = 0;

HRESULT __stdcall make_object(const GUID*, const GUID*, void** object) {
    ++g_factory_calls;
    g_service_object.AddRef();
    *object = &g_service_object;
    return S_OK;
}

LONG __stdcall count_service(const SIMSERVICE* service, void* user) {
    if (service->service.Data2 == 0x5E5E) ++*static_cast<int*>(user);
    return 0;
}
}  // namespace

// Past the table's 128 entries the registry moves everything into its map: every service stays registered,
// each is created once on its first query, and the enumeration sees them all.
TEST_F(LibraryExports, ServicesAreCreatedOnTheirFirstQueryAndEnumeratedPastTheTable) {
    ASSERT_NE(nullptr, module_);
    auto register_service = proc<Register>("SimRegisterService");
    auto query = proc<HRESULT(__stdcall*)(const GUID*, const GUID*, void**)>("SimQueryService");
    auto status = proc<Status>("SimQueryServiceStatus");
    auto enumerate = proc<HRESULT(__stdcall*)(SIMENUMSERVICESPROC, void*)>("SimEnumServices");
    constexpr int kServices = 140;
    auto id_of = [](int i) { return GUID{0x5E000000u + DWORD(i), 0x5E5E, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}}; };
    for (int i = 0; i < kServices; ++i) {
        SIMSERVICE service{};
        service.size = SIMSERVICE_RECORD_SIZE;
        service.service = service.second = id_of(i);
        lstrcpyW(service.first_name, L"counted");
        lstrcpyW(service.second_name, L"service");
        service.first_value = 1;
        service.factory = make_object;
        ASSERT_EQ(S_OK, register_service(&service)) << i;
    }
    int seen = 0;
    EXPECT_EQ(0, enumerate(count_service, &seen));
    EXPECT_EQ(kServices, seen);
    EXPECT_EQ(E_POINTER, enumerate(nullptr, nullptr));
    for (int i : {0, 127, 139}) {
        const GUID id = id_of(i);
        EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, status(&id)) << i;
        void* object = nullptr;
        EXPECT_EQ(SIM_E_SERVICE_NOT_AVAILABLE, query(&id, nullptr, &object)) << "no interface asked for";
        const int calls = g_factory_calls;
        ASSERT_EQ(S_OK, query(&id, &IID_ISimService, &object)) << i;
        EXPECT_EQ(&g_service_object, object);
        EXPECT_EQ(S_OK, query(&id, &IID_IUnknown, &object));
        EXPECT_EQ(calls + 1, g_factory_calls) << "created once";
        EXPECT_EQ(7u, status(&id)) << "the object's own status";
    }
    const GUID unknown = id_of(kServices);
    void* object = nullptr;
    EXPECT_EQ(SIM_E_SERVICE_NOT_REGISTERED, query(&unknown, &IID_ISimService, &object));
}

namespace {

using ServicesShutDown = LibraryExports;

// In a child: a module's service, created by a query, is released by the application's shut-down and its
// registration goes with it.
TEST_F(ServicesShutDown, ChildReleasesTheServicesAtShutDown) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{});
    ASSERT_NE(nullptr, application);
    auto register_service = proc<Register>("SimRegisterService");
    auto query = proc<HRESULT(__stdcall*)(const GUID*, const GUID*, void**)>("SimQueryService");
    auto status = proc<Status>("SimQueryServiceStatus");
    const GUID id = {0x5D000001, 0x5D5D, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    SIMSERVICE service{};
    service.size = SIMSERVICE_RECORD_SIZE;
    service.service = service.second = id;
    lstrcpyW(service.first_name, L"shut-down");
    lstrcpyW(service.second_name, L"service");
    service.first_value = 1;
    service.factory = make_object;
    ASSERT_EQ(S_OK, register_service(&service));
    void* object = nullptr;
    ASSERT_EQ(S_OK, query(&id, &IID_ISimService, &object));
    static_cast<IUnknown*>(object)->Release();  // the caller's reference
    EXPECT_EQ(1, g_service_object.references) << "the registry's reference";
    EXPECT_EQ(0u, application->Shutdown());
    EXPECT_EQ(0, g_service_object.references) << "released by the shut-down";
    EXPECT_EQ(0u, status(&id)) << "no longer registered";
}

TEST_F(ServicesShutDown, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("services_dll");
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "\\messages.log").c_str());
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=ServicesShutDown.ChildReleasesTheServicesAtShutDown --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace
