#include "platform/files/permissions.hxx"

#include <gtest/gtest.h>
#include <aclapi.h>

#include <string>

#include "appframe/paths.h"
#include "test_support.hxx"

namespace {

struct Entry {
    bool found = false;
    ACCESS_MASK mask = 0;
    BYTE flags = 0;
};

// The access-allowed entry for Authenticated Users in a list.
Entry users_entry(PACL list) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid;
    CreateWellKnownSid(WinAuthenticatedUserSid, nullptr, sid, &sid_size);
    Entry entry;
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (GetAce(list, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            EqualSid(&ace->SidStart, sid))
            entry = {true, ace->Mask, ace->Header.AceFlags};
    }
    return entry;
}

// The folder's access list as the system reports it; the caller frees the descriptor.
PACL read_list(const std::string& path, PSECURITY_DESCRIPTOR* descriptor) {
    PACL list = nullptr;
    *descriptor = nullptr;
    EXPECT_EQ(0u, GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &list, nullptr, descriptor));
    return list;
}

}  // namespace

// The list written is the folder's own list plus one modify entry (no full control).
// Wine 8 keeps no file access lists of its own (it maps them onto the Unix mode),
// so the entry is checked in the list handed to the system.
TEST(UserWritePermission, MergesAnInheritedModifyEntryForAuthenticatedUsers) {
    std::string dir = test_support::make_temp_dir("acl");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL existing = read_list(dir, &descriptor);
    ASSERT_NE(nullptr, existing);
    ASSERT_FALSE(users_entry(existing).found);

    PACL merged = nullptr;
    ASSERT_EQ(0u, platform::user_write_access_list(existing, &merged));
    Entry entry = users_entry(merged);
    ASSERT_TRUE(entry.found);
    const ACCESS_MASK modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    EXPECT_EQ(modify, entry.mask);
    EXPECT_EQ(0u, entry.mask & (WRITE_DAC | WRITE_OWNER));
    EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, entry.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
    EXPECT_EQ(0, entry.flags & INHERIT_ONLY_ACE);  // the folder itself becomes writable too
    EXPECT_EQ(existing->AceCount + 1u, merged->AceCount);  // every earlier entry stays
    LocalFree(merged);
    LocalFree(descriptor);
}

TEST(UserWritePermission, WritesTheListAndReportsWin32Errors) {
    std::string dir = test_support::make_temp_dir("acl_write");
    PSECURITY_DESCRIPTOR before_descriptor = nullptr;
    PACL before = read_list(dir, &before_descriptor);
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(0u, add_user_write_permission(dir.c_str()));
    PSECURITY_DESCRIPTOR after_descriptor = nullptr;
    PACL after = read_list(dir, &after_descriptor);
    ASSERT_NE(nullptr, after);
    EXPECT_GE(after->AceCount, before->AceCount);  // nothing was taken away
    LocalFree(before_descriptor);
    LocalFree(after_descriptor);
    EXPECT_TRUE(test_support::write_file(dir + "still_writable.txt", "x"));

    EXPECT_EQ(87u, add_user_write_permission(nullptr));
    DWORD missing = add_user_write_permission((dir + "none").c_str());
    EXPECT_NE(0u, missing);
    EXPECT_NE(APPFRAME_FAIL, missing);
}
