// File names and folders: file types (extensions), qualifying and splitting
// paths, known folders and folder operations.
#pragma once

#include "appframe/base.h"

// A file-name extension: 0 none, 1 to 78 the built-in extensions, 79 onward the
// extensions registered at run time, -2 none with the demand that the name be a folder.
typedef int FILETYPE;

#define FILETYPE_NONE 0
#define FILETYPE_FOLDER (-2)

// The library's own folder id, which no Windows folder has: the application folder.
// {9BB32517-475F-4AC7-A93C-24B7DF9C7240}
static const GUID FOLDERID_ApplicationFolder = {
    0x9BB32517, 0x475F, 0x4AC7, {0xA9, 0x3C, 0x24, 0xB7, 0xDF, 0x9C, 0x72, 0x40}};

// Folder and name parts whose pointer value is below 0x10000 are numbers of
// resource strings, loaded in their place.

APPFRAME_API DWORD APPFRAME_CALL file_path_qualify(char* output, DWORD size, const char* name, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_path_make_n(char* output, const char* drive, const char* folder,
                                                  const char* name, DWORD size);
APPFRAME_API DWORD APPFRAME_CALL file_path_split(const char* path, char* drive, DWORD drive_size, char* folder,
                                                 DWORD folder_size, char* base_name, DWORD base_name_size,
                                                 FILETYPE* type);
APPFRAME_API DWORD APPFRAME_CALL file_name_length(const char* name, FILETYPE type, DWORD* length);
APPFRAME_API DWORD APPFRAME_CALL file_name_temp(char* output, const char* folder);
APPFRAME_API DWORD APPFRAME_CALL file_name_validate(char* name, DWORD count, BOOL fix);
APPFRAME_API BOOL APPFRAME_CALL file_is_full_path(const char* text);
APPFRAME_API BOOL APPFRAME_CALL file_is_network_path(const char* text);
APPFRAME_API DWORD APPFRAME_CALL file_generate_unique_name(char* output, DWORD size);
APPFRAME_API DWORD APPFRAME_CALL file_app_dir(char* output, DWORD size);

APPFRAME_API DWORD APPFRAME_CALL file_shell_path_make(REFGUID folder, DWORD flags, char* output, DWORD size,
                                                      const char* sub_path, const char* file_name);
APPFRAME_API DWORD APPFRAME_CALL file_shell_path_make_temp(DWORD flags, char* output, DWORD size,
                                                           const char* sub_path, const char* file_name);

APPFRAME_API DWORD APPFRAME_CALL file_type_register(char* extension, FILETYPE* type);
APPFRAME_API const char* APPFRAME_CALL get_file_extension(FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL find_file_extension(FILETYPE type, char* output, DWORD size);

APPFRAME_API BOOL APPFRAME_CALL is_same_file(const char* first, const char* second);
APPFRAME_API DWORD APPFRAME_CALL add_user_write_permission(const char* path);

APPFRAME_API DWORD APPFRAME_CALL directory_copy(const char* source, const char* destination, BYTE content_only);
APPFRAME_API DWORD APPFRAME_CALL directory_create(const char* name);
APPFRAME_API DWORD APPFRAME_CALL directory_create_recursive(const char* path);
APPFRAME_API DWORD APPFRAME_CALL directory_delete(const char* path);
APPFRAME_API DWORD APPFRAME_CALL directory_exist(const char* path);
