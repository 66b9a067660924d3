// Opening a folder or file to every signed-in user.
#include "platform/files/permissions.hxx"

#include <aclapi.h>

#include "platform/files/paths.hxx"

namespace platform {
namespace {

// Read, write, execute and delete: enough to make the path writable, but not
// the right to change its permissions or owner.
constexpr DWORD kModifyRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

}  // namespace

DWORD user_write_access_list(PACL existing, PACL* merged) {
    *merged = nullptr;
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&nt_authority, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &users))
        return GetLastError();
    EXPLICIT_ACCESS_A entry{};
    entry.grfAccessPermissions = kModifyRights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPSTR>(users);
    DWORD result = SetEntriesInAclA(1, &entry, existing, merged);
    FreeSid(users);
    return result;
}

}  // namespace platform

APPFRAME_API DWORD APPFRAME_CALL add_user_write_permission(const char* path) {
    if (!path) return ERROR_INVALID_PARAMETER;
    PACL existing = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &existing, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) return result;
    PACL merged = nullptr;
    result = platform::user_write_access_list(existing, &merged);
    if (result == ERROR_SUCCESS)
        result = SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, merged, nullptr);
    if (merged) LocalFree(merged);
    LocalFree(descriptor);
    return result;
}
