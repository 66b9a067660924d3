// The services registry with service objects that count their references and
// a factory whose answers the tests choose.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "appframe/services.h"
#include "shell/services/services.hxx"

namespace {

// {6A1F0C4E-93B2-4D7A-8E55-2C1B0D9E7F31}
const IID IID_TestFeature = {0x6A1F0C4E, 0x93B2, 0x4D7A, {0x8E, 0x55, 0x2C, 0x1B, 0x0D, 0x9E, 0x7F, 0x31}};

struct FakeService final : shell::ISimService {
    GUID service;
    LONG references = 1;  // the factory's reference, which the registry keeps
    static inline int live = 0;
    static inline int created = 0;
    static inline std::vector<GUID> released;

    explicit FakeService(const GUID& id) : service(id) { ++live, ++created; }
    HRESULT APPFRAME_CALL QueryInterface(REFIID iid, void** out) override {
        if (!IsEqualGUID(iid, IID_TestFeature) && !IsEqualGUID(iid, IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG APPFRAME_CALL AddRef() override { return ++references; }
    ULONG APPFRAME_CALL Release() override {
        LONG left = --references;
        if (left == 0) {
            released.push_back(service);
            --live;
            delete this;
        }
        return left;
    }
    HRESULT APPFRAME_CALL slot4() override { return E_NOTIMPL; }
    HRESULT APPFRAME_CALL slot5() override { return E_NOTIMPL; }
    _SIMSERVICESTATUS APPFRAME_CALL status() override { return 42; }
};

// What the factory does next: succeed, fail (optionally writing a pointer
// anyway) or succeed without an object.
struct FactoryScript {
    HRESULT result = S_OK;
    bool create = true;
    int calls = 0;
    GUID last_iid{};
} g_factory;

HRESULT APPFRAME_CALL factory(const GUID* service, const GUID* iid, void** object) {
    ++g_factory.calls;
    g_factory.last_iid = *iid;
    *object = g_factory.create ? static_cast<shell::ISimService*>(new FakeService(*service)) : nullptr;
    if (FAILED(g_factory.result) && *object) {
        static_cast<shell::ISimService*>(*object)->Release();  // a failing factory that leaves a stale pointer
        *object = reinterpret_cast<void*>(0x1234);
    }
    return g_factory.result;
}

GUID numbered_guid(DWORD number) {
    // Data1 is little-endian in memory: the byte order differs from the number order.
    return GUID{number * 0x01000193u, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}};
}

SIMSERVICE record(const GUID& id, const wchar_t* name = L"First") {
    SIMSERVICE service{};
    service.size = SIMSERVICE_RECORD_SIZE;
    service.flags = 1;
    service.service = id;
    service.second = GUID{0xABCDEF01, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    lstrcpynW(service.first_name, name, 128);
    lstrcpynW(service.second_name, L"Second", 128);
    service.first_value = 7;
    service.second_value = 9;
    service.factory = factory;
    return service;
}

class ServicesRegistry : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        shell::shutdown_services();
        EXPECT_EQ(0, FakeService::live) << "shut-down released every object";
    }
    static void reset() {
        shell::shutdown_services();
        g_factory = FactoryScript{};
        FakeService::created = 0;
        FakeService::released.clear();
    }
    static HRESULT query(const GUID& id, void** out) { return SimQueryService(&id, &IID_TestFeature, out); }
};

}  // namespace

TEST_F(ServicesRegistry, InvalidRecordsAreRefusedAndChangeNothing) {
    const GUID id = numbered_guid(1);
    struct Case {
        const char* fault;
        void (*spoil)(SIMSERVICE&);
    } cases[] = {
        {"size 560", [](SIMSERVICE& s) { s.size = 560; }},
        {"flags 2", [](SIMSERVICE& s) { s.flags = 2; }},
        {"all-zero service GUID", [](SIMSERVICE& s) { s.service = GUID{}; }},
        {"all-zero second GUID", [](SIMSERVICE& s) { s.second = GUID{}; }},
        {"empty first name", [](SIMSERVICE& s) { s.first_name[0] = 0; }},
        {"empty second name", [](SIMSERVICE& s) { s.second_name[0] = 0; }},
        {"value 0 at offset 552", [](SIMSERVICE& s) { s.first_value = 0; }},
        {"no factory", [](SIMSERVICE& s) { s.factory = nullptr; }},
    };
    for (const auto& c : cases) {
        SIMSERVICE service = record(id);
        c.spoil(service);
        EXPECT_EQ(E_INVALIDARG, SimRegisterService(&service)) << c.fault;
        EXPECT_EQ(SIMSERVICE_STATUS_NOT_REGISTERED, SimQueryServiceStatus(&id)) << c.fault;
    }
    EXPECT_EQ(E_POINTER, SimRegisterService(nullptr));
    for (DWORD flags : {0u, 1u, 3u, 0x80000001u}) {
        SIMSERVICE service = record(id);
        service.flags = flags;
        EXPECT_EQ(S_OK, SimRegisterService(&service)) << flags;
    }
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, SimQueryServiceStatus(&id));
}

TEST_F(ServicesRegistry, QueriesCreateTheObjectOnceWhenAnInterfaceIsAskedFor) {
    const GUID id = numbered_guid(2), unknown = numbered_guid(3), zero{};
    SIMSERVICE service = record(id);
    ASSERT_EQ(S_OK, SimRegisterService(&service));
    void* out = nullptr;
    EXPECT_EQ(SIM_E_SERVICE_NOT_REGISTERED, query(unknown, &out));
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_REGISTERED, SimQueryServiceStatus(&unknown));
    EXPECT_EQ(SIM_E_SERVICE_NOT_AVAILABLE, SimQueryService(&id, &IID_TestFeature, nullptr));
    EXPECT_EQ(SIM_E_SERVICE_NOT_AVAILABLE, SimQueryService(&id, &zero, &out));
    EXPECT_EQ(0, g_factory.calls) << "nothing is created without an interface asked for";
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, SimQueryServiceStatus(&id));

    ASSERT_EQ(S_OK, query(id, &out));
    auto* object = static_cast<FakeService*>(out);
    EXPECT_TRUE(IsEqualGUID(id, object->service));
    EXPECT_TRUE(IsEqualGUID(IID_ISimService, g_factory.last_iid));
    void* again = nullptr;
    ASSERT_EQ(S_OK, query(id, &again));
    EXPECT_EQ(out, again);
    EXPECT_EQ(1, g_factory.calls);
    EXPECT_EQ(3, object->references) << "the registry's own and one per successful query";
    EXPECT_EQ(42u, SimQueryServiceStatus(&id)) << "the object's status once it exists";
    EXPECT_EQ(E_NOINTERFACE, SimQueryService(&id, &IID_ISimService, &again)) << "the object's own answer";
    object->Release();
    object->Release();

    shell::shutdown_services();
    EXPECT_EQ(0, FakeService::live);
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_REGISTERED, SimQueryServiceStatus(&id));
}

TEST_F(ServicesRegistry, FactoryFailuresArePassedOnAndTriedAgain) {
    const GUID id = numbered_guid(4);
    SIMSERVICE service = record(id);
    ASSERT_EQ(S_OK, SimRegisterService(&service));
    void* out = nullptr;
    g_factory.result = E_FAIL;
    EXPECT_EQ(E_FAIL, query(id, &out));
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, SimQueryServiceStatus(&id)) << "a failing factory's pointer is not kept";
    g_factory.result = S_OK;
    g_factory.create = false;
    EXPECT_EQ(E_UNEXPECTED, query(id, &out));
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, SimQueryServiceStatus(&id));
    g_factory.create = true;
    ASSERT_EQ(S_OK, query(id, &out));
    EXPECT_EQ(3, g_factory.calls) << "each query after a failure tries the factory again";
    EXPECT_EQ(42u, SimQueryServiceStatus(&id));
    static_cast<FakeService*>(out)->Release();
}

TEST_F(ServicesRegistry, RegisteringAgainReplacesTheEntryAndItsObject) {
    const GUID id = numbered_guid(5);
    SIMSERVICE service = record(id, L"Old");
    ASSERT_EQ(S_OK, SimRegisterService(&service));
    void* out = nullptr;
    ASSERT_EQ(S_OK, query(id, &out));
    static_cast<FakeService*>(out)->Release();

    std::wstring long_name(130, L'n');
    service = record(id);
    std::memcpy(service.first_name, long_name.data(), sizeof service.first_name);  // not terminated
    service.second_value = 77;
    ASSERT_EQ(S_OK, SimRegisterService(&service));
    EXPECT_EQ(1u, FakeService::released.size()) << "the old object is released";
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, SimQueryServiceStatus(&id));

    SIMSERVICE info;
    std::memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(S_OK, SimQueryServiceInfo(&id, &info));
    EXPECT_EQ(0xCCCCCCCCu, info.size) << "the size field is not written";
    EXPECT_EQ(1u, info.flags);
    EXPECT_TRUE(IsEqualGUID(id, info.service));
    EXPECT_TRUE(IsEqualGUID(service.second, info.second));
    EXPECT_EQ(std::wstring(127, L'n'), info.first_name) << "names keep at most 127 characters";
    EXPECT_STREQ(L"Second", info.second_name);
    EXPECT_EQ(7u, info.first_value);
    EXPECT_EQ(77u, info.second_value);
    EXPECT_EQ(&factory, info.factory);
    const GUID unknown = numbered_guid(6);
    EXPECT_EQ(SIM_E_SERVICE_NOT_REGISTERED, SimQueryServiceInfo(&unknown, &info));

    ASSERT_EQ(S_OK, query(id, &out));
    EXPECT_EQ(2, FakeService::created) << "the next asking query creates a new object";
    static_cast<FakeService*>(out)->Release();
}

namespace {
struct Visits {
    std::vector<GUID> services;
    std::vector<DWORD> sizes;
    LONG answer = 0;
};
LONG APPFRAME_CALL visit(const SIMSERVICE* service, void* user) {
    auto* visits = static_cast<Visits*>(user);
    visits->services.push_back(service->service);
    visits->sizes.push_back(service->size);
    return visits->answer;
}
}  // namespace

TEST_F(ServicesRegistry, EnumerationVisitsTheTableInRegistrationOrder) {
    Visits visits;
    EXPECT_EQ(E_POINTER, SimEnumServices(nullptr, &visits));
    EXPECT_EQ(S_OK, SimEnumServices(visit, &visits)) << "0 without entries";
    EXPECT_TRUE(visits.services.empty());
    std::vector<GUID> registered;
    for (DWORD n : {9u, 3u, 7u, 1u}) {
        registered.push_back(numbered_guid(n));
        SIMSERVICE service = record(registered.back());
        ASSERT_EQ(S_OK, SimRegisterService(&service));
    }
    visits.answer = 5;
    EXPECT_EQ(5, SimEnumServices(visit, &visits)) << "the last result";
    ASSERT_EQ(registered.size(), visits.services.size());
    for (size_t i = 0; i < registered.size(); ++i) EXPECT_TRUE(IsEqualGUID(registered[i], visits.services[i])) << i;
    EXPECT_EQ(std::vector<DWORD>(4, 0u), visits.sizes) << "records handed out with size 0";

    visits = Visits{};
    visits.answer = -1;
    EXPECT_EQ(-1, SimEnumServices(visit, &visits));
    EXPECT_EQ(1u, visits.services.size()) << "a negative result stops the enumeration";
}

TEST_F(ServicesRegistry, ManyServicesMoveIntoTheGuidOrderedMap) {
    std::vector<GUID> ids;
    for (DWORD n = 1; n <= 200; ++n) {
        ids.push_back(numbered_guid(n));
        SIMSERVICE service = record(ids.back());
        ASSERT_EQ(S_OK, SimRegisterService(&service)) << n;
        if (n == 100) {  // objects created while in the table go along into the map
            void* out = nullptr;
            ASSERT_EQ(S_OK, query(ids[10], &out));
            static_cast<FakeService*>(out)->Release();
        }
    }
    for (const GUID& id : {ids[0], ids[127], ids[128], ids[199]}) {
        void* out = nullptr;
        ASSERT_EQ(S_OK, query(id, &out));
        static_cast<FakeService*>(out)->Release();
    }
    EXPECT_EQ(42u, SimQueryServiceStatus(&ids[10]));
    for (size_t i = 0; i < ids.size(); ++i) {
        SIMSERVICE info{};
        EXPECT_EQ(S_OK, SimQueryServiceInfo(&ids[i], &info)) << i;
    }
    SIMSERVICE replaced = record(ids[150], L"Replaced");
    ASSERT_EQ(S_OK, SimRegisterService(&replaced));

    Visits visits;
    ASSERT_EQ(S_OK, SimEnumServices(visit, &visits));
    ASSERT_EQ(200u, visits.services.size()) << "replacing added no entry";
    for (size_t i = 1; i < visits.services.size(); ++i)
        EXPECT_LT(std::memcmp(&visits.services[i - 1], &visits.services[i], sizeof(GUID)), 0) << i;

    EXPECT_EQ(5, FakeService::live);
    shell::shutdown_services();
    EXPECT_EQ(0, FakeService::live) << "shut-down releases every created object";
    EXPECT_EQ(5u, FakeService::released.size());
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_REGISTERED, SimQueryServiceStatus(&ids[199]));
    visits = Visits{};
    EXPECT_EQ(S_OK, SimEnumServices(visit, &visits));
    EXPECT_TRUE(visits.services.empty());

    SIMSERVICE service = record(ids[0]);
    ASSERT_EQ(S_OK, SimRegisterService(&service)) << "the registry starts again from the table";
    EXPECT_EQ(SIMSERVICE_STATUS_NOT_CREATED, SimQueryServiceStatus(&ids[0]));
}
