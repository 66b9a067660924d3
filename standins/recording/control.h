// Control surface of the recording stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "recording".
#pragma once

#include "modules/recording.h"

// Whether a recording plays or is being recorded (neither until scripted).
MODULE_FUNCTION void MODULE_CALL standin_recording_state_set(BOOL playing, BOOL recording);
// Whether GetRecordFileInterface answers an interface (yes until scripted).
MODULE_FUNCTION void MODULE_CALL standin_recording_interface_set(BOOL exists);
// A recording file the interface can read: path as the read receives it,
// its texts, times and bookmarks (names and times, count of them).
MODULE_FUNCTION void MODULE_CALL standin_recording_file_add(const char* path, const char* first, const char* second,
                                                           const char* third, INT64 start, INT64 end, DWORD count,
                                                           const char* const* names, const INT64* times);
// The settings of the last demo_start_playback; FALSE when none was started.
MODULE_FUNCTION BOOL MODULE_CALL standin_recording_last_playback(RecordFileSettings* settings);
// Forgets files and playbacks, and returns to the start state.
MODULE_FUNCTION void MODULE_CALL standin_recording_reset(void);
