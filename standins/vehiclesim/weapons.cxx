// Weapon damage reports, logged in the order they came.
#include "standins/log/module_log.hxx"
#include "standins/vehiclesim/control.h"

MODULE_FUNCTION HRESULT MODULE_CALL ReportWeaponInflictedDamage(DWORD first, DWORD second, DWORD third) {
    standin::log_call("vehiclesim", "ReportWeaponInflictedDamage(%lu, %lu, %lu)", first, second, third);
    return S_OK;
}
