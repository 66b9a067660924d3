// Files the stand-ins write for a client and read back: saves go only into the
// simulator's folder under the user's Documents folder, each through a file
// beside the target renamed over it, within the budgets of new files (the
// user's own per run, a client session's while it lasts); reads take a file
// of the disk only (no device, pipe or network path), never more than the
// caller's bound.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// New files a module may make in one run for the user's own saves (saving over a file it made already counts once).
constexpr size_t kMostNewSavedFiles = 64;
// New files a module may make for one VelaLink session while it lasts, and for all live sessions together: a
// session's files leave both counts when it ends (saving over a file made already, by anyone, counts nothing).
constexpr size_t kMostNewSavedFilesPerSession = 16;
constexpr size_t kMostNewSavedFilesOfAllSessions = 256;
// Whom a save is for: the client number of the VelaLink session whose request is saving, or kUserSave.
constexpr long kUserSave = -1;
long saving_session();

// A name that is one plain file name: not empty, no folder, drive or wildcard characters, no control
// characters, not "." or "..", not ending in a dot or a space, not a device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension).
bool plain_file_name(const char* name, size_t length);
// The name in the simulator's folder under the Documents folder; false when that does not fit MAX_PATH.
bool documents_path(const char* name, char* out, DWORD size);
// The path, made full, lies below the simulator's Documents folder, and every part below it is a plain file name.
bool inside_documents(const char* path);

// The data written to a file beside the path and renamed over it: false, and the file there as it was, when any
// step fails. The first write of a path not written before takes one of the budget's new files: the user's, or
// the session's (and of all sessions') whose request saves now.
class SavedFiles {
public:
    bool write(const char* path, const void* data, size_t size) { return take(path, saving_session()) &&
                                                                          write_taken(path, data, size); }
    // The two steps apart, for a save that writes later on a thread of its own: take on the requesting thread.
    bool take(const char* path, long session);
    static bool write_taken(const char* path, const void* data, size_t size);
    void forget();  // a new run's budget (tests)

private:
    struct Made {
        std::string path;  // full, in upper case
        long session;
    };
    std::vector<Made> made_;
};

// The whole file, when it is a file of the disk and at most most bytes long.
bool read_file_bounded(const char* path, size_t most, std::vector<char>* bytes);

}  // namespace standin
