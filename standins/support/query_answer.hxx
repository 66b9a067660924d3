// QueryInterface as the stand-ins' objects answer it, once the object has
// chosen its interface pointer for the identifier asked (null for none).
#pragma once

#include <windows.h>

namespace standin {

// E_POINTER without a place for the answer, E_NOINTERFACE (and null there)
// without an interface, else the interface with one reference more.
template <typename Object>
HRESULT query_answer(Object* self, void* found, void** out) {
    if (!out) return E_POINTER;
    *out = found;
    if (!found) return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

}  // namespace standin
