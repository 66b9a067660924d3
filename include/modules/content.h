// The content module as the library calls it: its entry points, the content
// manager (readiness, folder lists and the splash picture) and the front-end reset. A module of its
// own (stand-in: standins/content/); the library imports it.
#pragma once

#include "modules/module_api.h"

#ifdef __cplusplus
#include <stdexcept>
#include <string>
#endif

MODULE_FUNCTION void MODULE_CALL content_module_init(void);
MODULE_FUNCTION void MODULE_CALL content_module_deinit(void);

// Folder-list kinds of IContentManager.
#define CONTENT_FOLDERS_FONTS 4
// Content-list kinds of IContentManager::GetContentList.
#define CONTENT_LIST_WEATHER_THEMES 5

#ifdef __cplusplus
// Slot order is fixed: no virtual destructor.
struct IContentManager {
    // 0 when the content is ready; otherwise a status that start-up passes on.
    virtual DWORD GetReadyStatus() = 0;
    // The folders of a list kind, in order; GetFolder gives null past the end.
    virtual int GetFolderCount(int kind) = 0;
    virtual const char* GetFolder(int kind, int index) = 0;
    // The path of the start-up splash picture (a bitmap file), or null.
    virtual const char* GetSplashImagePath() = 0;
    // Expands the add-on path variables (%NAME%) of input into output (260
    // bytes); false, output empty, for an unknown variable or a result too long.
    virtual bool ExpandAddonPath(const char* input, char* output) = 0;
    // The content list of a kind (null for a kind without one); it stays the manager's.
    virtual struct IContentList* GetContentList(int kind) = 0;
};
// A list of content items of one kind, found by name in the kind's folders.
struct IContentList {
    // True with the item's file path (260 bytes, terminated) when an item of that name exists.
    virtual bool Find(const char* name, char* path) = 0;
};
#else
typedef struct IContentManager IContentManager;
#endif

// The content manager, made on the first successful call; null when it could
// not be made, with the reason copied into error (cut to size, terminated).
MODULE_FUNCTION IContentManager* MODULE_CALL content_manager_get(char* error, int size);
// Whether a content manager has been made.
MODULE_FUNCTION BOOL MODULE_CALL HasContentManager(void);
// Resets the content front end (the library passes 1).
MODULE_FUNCTION void MODULE_CALL fe_reset(int flag);

#ifdef __cplusplus
// The content manager; when it cannot be made, a standard exception carrying the
// reason. The exception is raised here, on the caller's side: with the statically
// linked runtime an exception cannot unwind from one DLL into another.
inline IContentManager* GetContentManager() {
    char error[512] = "";
    IContentManager* manager = content_manager_get(error, sizeof error);
    if (!manager) throw std::runtime_error(error);
    return manager;
}
#endif
