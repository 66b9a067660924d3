// Opening a folder or file to every signed-in user.
#include <windows.h>
#include <aclapi.h>

#include "platform/files/paths.hxx"

namespace {

// Read, write, execute and delete: enough to make the path writable, but not
// the right to change its permissions or owner.
constexpr DWORD kModifyRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL add_user_write_permission(const char* path) {
    if (!path) return ERROR_INVALID_PARAMETER;
    PACL old_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &old_list, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) return result;

    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&nt_authority, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &users)) {
        result = GetLastError();
        LocalFree(descriptor);
        return result;
    }

    EXPLICIT_ACCESS_A entry{};
    entry.grfAccessPermissions = kModifyRights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPSTR>(users);
    PACL new_list = nullptr;
    result = SetEntriesInAclA(1, &entry, old_list, &new_list);
    if (result == ERROR_SUCCESS)
        result = SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, new_list, nullptr);
    FreeSid(users);
    if (new_list) LocalFree(new_list);
    LocalFree(descriptor);
    return result;
}
