// Control surface of the recording stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "recording".
#pragma once

#include "modules/recording.h"

// Whether a recording plays or is being recorded (neither until scripted).
MODULE_FUNCTION void MODULE_CALL standin_recording_state_set(BOOL playing, BOOL recording);
// Whether GetRecordFileInterface answers an interface (yes until scripted).
MODULE_FUNCTION void MODULE_CALL standin_recording_interface_set(BOOL exists);
// A scripted recording file the interface reads in place of the disk's: path
// as the read receives it, its texts, times and bookmarks (names and times,
// count of them). Played back, it has no frames and plays until reset.
MODULE_FUNCTION void MODULE_CALL standin_recording_file_add(const char* path, const char* first, const char* second,
                                                           const char* third, INT64 start, INT64 end, DWORD count,
                                                           const char* const* names, const INT64* times);
// The settings of the last demo_start_playback; FALSE when none was started.
MODULE_FUNCTION BOOL MODULE_CALL standin_recording_last_playback(RecordFileSettings* settings);
// Waits for a save under way (demo_save_recording writes on a thread of its
// own) and settles it as the next frame would: the recorder stops, or records on.
MODULE_FUNCTION void MODULE_CALL standin_recording_save_wait(void);
// Simulation time passing for the recorder and the playback, as the frame
// chain hands it on (the milliseconds since its last frame, not while paused).
MODULE_FUNCTION void MODULE_CALL standin_recording_advance(DWORD milliseconds);
// The bytes of a recording file read as the file interface reads a file (the
// texts, times and bookmarks, which stay valid until the next parse) and its
// count of frames; FALSE for bytes that are not a whole recording file.
MODULE_FUNCTION BOOL MODULE_CALL standin_recording_file_parse(const void* bytes, DWORD size, RecordingFileInfo* info,
                                                              DWORD* frames);
// Forgets scripted files, recordings, playbacks and the run's budget of new
// files, and returns to the start state.
MODULE_FUNCTION void MODULE_CALL standin_recording_reset(void);
