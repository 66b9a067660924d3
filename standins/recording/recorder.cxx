// The recorder, playback and recording files of the recording stand-in: a
// scripted state, files made by the control surface, calls logged. The
// application's start-recorder command (0x10744, on the message chain) starts
// the recorder, and a save or a stop request ends it; each change is raised as
// RecorderStateChanged (1 recording, 0 stopped).
#include <mutex>
#include <string>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/recording/control.h"
#include "standins/recording/recorder.hxx"
#include "standins/support/library_exports.hxx"
#include "standins/support/sim_events.hxx"

namespace {

struct File {
    std::string path, first, second, third;
    INT64 start, end;
    std::vector<RecordingBookmark> bookmarks;
};

std::mutex g_mutex;
bool g_playing = false, g_recording = false, g_interface = true, g_played = false;
RecordFileSettings g_last{};
std::string g_current;  // the file of the last playback started, with its extension
std::vector<File> g_files;

void copy_text(char* out, const std::string& text) { standin::copy_out(text, out, 260); }

constexpr int kMessageChain = 8;
constexpr unsigned kStartRecorderCommand = 0x10744;

void raise_recorder_state(DWORD recording) { standin::raise_sim_event(standin::kEventRecorderStateChanged, &recording); }

// Ends a recording under way; false when none was.
bool stop_recording() {
    std::lock_guard<std::mutex> lock(g_mutex);
    const bool was = g_recording;
    g_recording = false;
    return was;
}

void __stdcall on_application_command(unsigned code, void*) {
    if (code != kStartRecorderCommand) return;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        started = !g_recording && !g_playing;
        if (started) g_recording = true;
    }
    standin::log_call("recording", "start recorder = %d", started ? 1 : 0);
    if (started) raise_recorder_state(1);
}

class FileInterface final : public RecordFileInterface {
public:
    int STDMETHODCALLTYPE Read(const char* path, RecordingFileInfo* info, int flags) override {
        int result = -1;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            for (const File& file : g_files) {
                if (!path || !info || lstrcmpiA(file.path.c_str(), path) != 0) continue;
                copy_text(info->first_text, file.first);
                copy_text(info->second_text, file.second);
                copy_text(info->third_text, file.third);
                info->start_time = file.start;
                info->end_time = file.end;
                bookmarks_ = file.bookmarks;
                info->bookmark_count = static_cast<DWORD>(bookmarks_.size());
                info->bookmarks = bookmarks_.data();
                result = 0;
                break;
            }
        }
        standin::log_call("recording", "file.Read(%s, %d) = %d", standin::text_arg(path), flags, result);
        return result;
    }

    const char* STDMETHODCALLTYPE CurrentFile() override {
        std::lock_guard<std::mutex> lock(g_mutex);
        current_copy_ = g_playing ? g_current : std::string();
        return current_copy_.c_str();
    }

private:
    std::vector<RecordingBookmark> bookmarks_;
    std::string current_copy_;  // what the last CurrentFile handed out
};
FileInterface g_file_interface;

}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL demo_is_playing(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_playing;
}

MODULE_FUNCTION BOOL MODULE_CALL demo_is_recording(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_recording;
}

MODULE_FUNCTION void MODULE_CALL demo_start_playback(const char* path, const RecordFileSettings* settings) {
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (path && settings) {
            g_last = *settings;
            g_played = true;
            g_playing = true;
            g_current = std::string(path) + ".qvr";
            started = true;
        }
    }
    standin::log_call("recording", "demo_start_playback(%s)", standin::text_arg(path));
    // The module tells the simulator that a playback runs (state 2).
    DWORD playing = 2;
    if (started) standin::raise_sim_event(standin::kEventPlaybackStateChanged, &playing);
}

MODULE_FUNCTION void MODULE_CALL demo_save_recording(const char* title, const char* description, BOOL stop) {
    const bool stopped = stop && stop_recording();
    standin::log_call("recording", "demo_save_recording(%s, %s, %d)", standin::text_arg(title),
                      standin::text_arg(description), stop ? 1 : 0);
    if (stopped) raise_recorder_state(0);
}

// The user would be asked what to do with the recording; nobody answers, so it ends unsaved.
MODULE_FUNCTION void MODULE_CALL recording_stop_request(void) {
    const bool stopped = stop_recording();
    standin::log_call("recording", "recording_stop_request()");
    if (stopped) raise_recorder_state(0);
}

void standin::recorder_listen(bool listen) {
    using ChainProc = void(__stdcall*)(unsigned, void*);
    using ChainChange = unsigned long(__stdcall*)(int, ChainProc);
    if (auto change = library_function<ChainChange>(listen ? "chain_insert" : "chain_delete", 8))
        change(kMessageChain, on_application_command);
}

MODULE_FUNCTION RecordFileInterface* MODULE_CALL GetRecordFileInterface(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_interface ? &g_file_interface : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_state_set(BOOL playing, BOOL recording) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_playing = playing != FALSE;
    g_recording = recording != FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_interface_set(BOOL exists) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_interface = exists != FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_file_add(const char* path, const char* first, const char* second,
                                                           const char* third, INT64 start, INT64 end, DWORD count,
                                                           const char* const* names, const INT64* times) {
    if (!path) return;
    File file{path, first ? first : "", second ? second : "", third ? third : "", start, end, {}};
    for (DWORD i = 0; i < count && names && times; ++i) {
        RecordingBookmark mark{};
        standin::copy_out(names[i] ? names[i] : "", mark.name, sizeof mark.name);
        mark.time = times[i];
        file.bookmarks.push_back(mark);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_files.push_back(std::move(file));
}

MODULE_FUNCTION BOOL MODULE_CALL standin_recording_last_playback(RecordFileSettings* settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_played) return FALSE;
    if (settings) *settings = g_last;
    return TRUE;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_playing = g_recording = g_played = false;
    g_current.clear();
    g_interface = true;
    g_last = RecordFileSettings{};
    g_files.clear();
}
