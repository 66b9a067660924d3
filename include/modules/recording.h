// The recording module as the library calls it. A module of its own (stand-in:
// standins/recording/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL recording_module_init(void);
MODULE_FUNCTION void MODULE_CALL recording_module_deinit(void);
// Throws away the recording under way (before the process ends at once).
MODULE_FUNCTION void MODULE_CALL discard_recording(void);

// The recorder and playback. Times of recording files are in 1/256 seconds.
#pragma pack(push, 4)
// How a recording is played back (72 bytes; the values the caller sets are the
// module's own choice of defaults).
typedef struct RecordFileSettings {
    INT32 value_0;             // -1
    INT32 value_4;             // -1
    BYTE text_8[24];           // an empty text: all zero
    BYTE flags_32[4];          // 1, 1, 1, 0
    BYTE flags_36[4];          // 1, 1, 0, 1
    BYTE flag_40;              // 1
    BYTE start_at_time;        // 1: start at start_time
    BYTE unused_42[2];
    INT64 start_time;          // 1/256 seconds, -1 none
    BYTE zero_52[8];
    double end_time;           // seconds, -1.0 none
    DWORD zero_68;
} RecordFileSettings;
#pragma pack(pop)

typedef struct RecordingBookmark {
    char name[260];
    INT64 time;  // 1/256 seconds
} RecordingBookmark;

// What a recording file says of itself. Texts are NUL-terminated; bookmarks
// belong to the file interface and stay valid until its next read.
typedef struct RecordingFileInfo {
    char first_text[260];
    char second_text[260];
    INT64 start_time;
    INT64 end_time;
    DWORD bookmark_count;
    const RecordingBookmark* bookmarks;
    char third_text[260];
} RecordingFileInfo;

#ifdef __cplusplus
static_assert(sizeof(RecordFileSettings) == 72, "RecordFileSettings layout");
static_assert(__builtin_offsetof(RecordFileSettings, start_time) == 44, "RecordFileSettings layout");
static_assert(__builtin_offsetof(RecordFileSettings, end_time) == 60, "RecordFileSettings layout");

class RecordFileInterface {
public:
    // Fills info from the recording file at path (with the ".qvr" extension added); negative on failure.
    virtual int STDMETHODCALLTYPE Read(const char* path, RecordingFileInfo* info, int flags) = 0;
    // The file of the recording being played, with its extension; "" while none plays.
    virtual const char* STDMETHODCALLTYPE CurrentFile() = 0;
};
#else
typedef struct RecordFileInterface RecordFileInterface;
#endif

MODULE_FUNCTION BOOL MODULE_CALL demo_is_playing(void);
MODULE_FUNCTION BOOL MODULE_CALL demo_is_recording(void);
// path: the recording without its extension.
MODULE_FUNCTION void MODULE_CALL demo_start_playback(const char* path, const RecordFileSettings* settings);
MODULE_FUNCTION void MODULE_CALL demo_save_recording(const char* title, const char* description, BOOL stop);
// Stops the recording and lets the user decide what becomes of it.
MODULE_FUNCTION void MODULE_CALL recording_stop_request(void);
MODULE_FUNCTION RecordFileInterface* MODULE_CALL GetRecordFileInterface(void);
