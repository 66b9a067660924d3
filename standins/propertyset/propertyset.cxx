// Stand-in for the property-set module: its entry points, logged.
#include "modules/propertyset.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(propertyset)

MODULE_FUNCTION HRESULT MODULE_CALL SimPropertySet_GetGUID(ISimPropertySet* set, REFGUID property, DWORD, DWORD,
                                                           GUID* value) {
    if (!set || !value) return E_POINTER;
    return set->FindGuid(property, value) ? S_OK : E_FAIL;
}
