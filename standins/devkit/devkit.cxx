// Stand-in for the development-kit module: its entry points, logged, and the
// development-kit object, a counted COM object.
#include "standins/devkit/control.h"
#include "standins/log/module_log.hxx"

namespace {

// {4B31D75B-44CA-4AAA-97F4-30ACD23F14E7}
const GUID kVdkInterface = {0x4B31D75B, 0x44CA, 0x4AAA, {0x97, 0xF4, 0x30, 0xAC, 0xD2, 0x3F, 0x14, 0xE7}};

volatile LONG g_live = 0;

class VdkObject final : public IUnknown {
public:
    VdkObject() { InterlockedIncrement(&g_live); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, kVdkInterface)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            InterlockedDecrement(&g_live);
            delete this;
        }
        return static_cast<ULONG>(left);
    }

private:
    LONG references_ = 1;
};

}  // namespace

namespace VLX {

MODULE_DLL void MODULE_CALL InitVDK() { standin_log_init("devkit", "VLX::InitVDK()"); }

MODULE_DLL void MODULE_CALL DeinitVDK() { standin_log_deinit("devkit", "VLX::DeinitVDK()"); }

MODULE_DLL HRESULT MODULE_CALL GetVdk(REFGUID id, void** out) {
    HRESULT result = E_POINTER;
    if (out) {
        *out = nullptr;
        result = E_NOINTERFACE;
        if (IsEqualGUID(id, kVdkInterface)) {
            *out = static_cast<IUnknown*>(new VdkObject());
            result = S_OK;
        }
    }
    standin::log_call("devkit", "VLX::GetVdk() = 0x%08lX", static_cast<unsigned long>(result));
    return result;
}

}  // namespace VLX

MODULE_FUNCTION LONG MODULE_CALL standin_devkit_live_objects(void) { return g_live; }
