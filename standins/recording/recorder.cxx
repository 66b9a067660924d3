// The recorder, playback and recording files of the recording stand-in. The
// application's start-recorder command (0x10744, on the message chain) starts
// the recorder, which takes a frame of the user aircraft (placement, attitude,
// true airspeed) at once and then every kTicksPerFrame of simulation time,
// counted on the frame chain (not while paused), up to kMostFrames. A save
// writes them as a recording file (recording_file.hxx) named by its title in
// the simulator's Documents folder, on a thread of its own, and at the next
// frame after the write ends the recorder; a title that is no
// plain file name, a file that cannot be written or the run's budget of new
// files spent leave the recorder recording, so that nothing is lost. A stop
// request ends it unsaved (nobody answers the user's question). Each change is
// raised as RecorderStateChanged (1 recording, 0 stopped). A playback reads
// its file and puts the user aircraft at each of its frames as its time comes,
// from a bookmark's time when the settings say so, to the settings' end time
// or the file's; its start and end are raised as PlaybackStateChanged (2, 0).
// Files made by the control surface read as scripted and play until reset.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appframe/paths.h"
#include "standins/aircraft/control.h"
#include "standins/log/module_log.hxx"
#include "standins/recording/control.h"
#include "standins/recording/recorder.hxx"
#include "standins/recording/recording_file.hxx"
#include "standins/support/library_exports.hxx"
#include "standins/support/saved_files.hxx"
#include "standins/support/sim_events.hxx"
#include "standins/support/user_aircraft.hxx"

namespace {

using standin::recording::Frame;
using standin::recording::RecordingFile;

struct Scripted {
    std::string path, first, second, third;
    INT64 start, end;
    std::vector<RecordingBookmark> bookmarks;
};

constexpr int kFrameChain = 1, kPausedFrameChain = 10, kMessageChain = 8;
constexpr unsigned kStartRecorderCommand = 0x10744;
constexpr FILETYPE kTypeRecording = 50;
constexpr DWORD kPlaying = 2, kStopped = 0;

std::mutex g_mutex;
bool g_playing = false, g_recording = false, g_interface = true, g_played = false;
RecordFileSettings g_last{};
std::string g_current;  // the file of the last playback started, with its extension
std::vector<Scripted> g_scripted;
standin::SavedFiles g_saved;

// A save under way: written on a thread of its own, since an hour's recording is a megabyte and its write took
// 10 to 30 ms of a busy machine, and settled on the main thread at the next frame (the recorder takes no frames
// meanwhile). A reset or a scripted state in between makes its result a stale one.
struct SaveJob {
    RecordingFile file;
    char path[MAX_PATH];
    bool stops;
    unsigned generation;
    std::atomic<bool> done{false};
    bool saved = false;
};
SaveJob* g_save_job = nullptr;  // main thread only
HANDLE g_save_thread = nullptr;
unsigned g_generation = 0;

// The recording under way, and the simulation time it has run (frames of the frame chain).
RecordingFile g_taking;
unsigned long long g_recorded_ms = 0;
// The playback under way (no frames: a scripted file, which plays on until reset).
RecordingFile g_playback;
unsigned long long g_played_ms = 0;
int64_t g_play_from = 0, g_play_to = 0;
size_t g_next_frame = 0;
DWORD g_last_tick = 0;
bool g_ticking = false;  // g_last_tick holds the last frame chain's tick

int64_t ticks(unsigned long long ms) { return static_cast<int64_t>(ms * 256 / 1000); }

bool user_frame(int64_t time, Frame* frame) {
    STANDIN_USER_FLIGHT f{};
    if (!standin_aircraft_user_flight_get(&f)) return false;
    *frame = Frame{time, f.latitude, f.longitude, f.altitude_feet, f.pitch, f.bank, f.heading, f.true_airspeed};
    return standin::recording::frame_in_range(*frame);  // a frame the file could not hold is left out
}

void place_user(const Frame& frame) {
    STANDIN_USER_FLIGHT f{};
    if (!standin_aircraft_user_flight_get(&f)) return;
    f.latitude = frame.latitude, f.longitude = frame.longitude, f.altitude_feet = frame.altitude_feet;
    f.pitch = frame.pitch, f.bank = frame.bank, f.heading = frame.heading, f.true_airspeed = frame.true_airspeed;
    standin_aircraft_user_flight_set(&f);
}

std::string text_of(const char* text) {
    return text ? std::string(text, strnlen(text, standin::recording::kMostTextBytes)) : std::string();
}

// A recording name as the library passes it (no extension; relative to the application folder) made full.
bool recording_path(const char* path, std::string* full) {
    using Qualify = DWORD(__stdcall*)(char*, DWORD, const char*, FILETYPE);
    auto qualify = standin::library_function<Qualify>("file_path_qualify", 16);
    char out[MAX_PATH] = {};
    if (!path || !qualify || qualify(out, sizeof out, path, kTypeRecording) != 0) return false;
    *full = out;
    return true;
}

const Scripted* scripted(const char* path) {
    for (const Scripted& file : g_scripted)
        if (path && lstrcmpiA(file.path.c_str(), path) == 0) return &file;
    return nullptr;
}

void raise_recorder_state(DWORD recording) { standin::raise_sim_event(standin::kEventRecorderStateChanged, &recording); }

// Ends a recording under way; false when none was.
bool stop_recording() {
    std::lock_guard<std::mutex> lock(g_mutex);
    const bool was = g_recording;
    g_recording = false;
    return was;
}

void start_recording() {
    Frame first{};
    const bool flying = user_frame(0, &first);
    const std::string aircraft = standin::user_aircraft_title();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_taking = RecordingFile{};
    g_taking.aircraft = aircraft;
    if (flying) g_taking.frames.push_back(first);
    g_recorded_ms = 0;
}

void __stdcall on_application_command(unsigned code, void*) {
    if (code != kStartRecorderCommand) return;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        started = !g_recording && !g_playing;
        if (started) g_recording = true;
    }
    if (started) start_recording();
    standin::log_call("recording", "start recorder = %d", started ? 1 : 0);
    if (started) raise_recorder_state(1);
}

void __stdcall on_frame(unsigned, void*) {
    const DWORD now = GetTickCount();
    const DWORD passed = g_ticking ? now - g_last_tick : 0;
    g_last_tick = now, g_ticking = true;
    if (passed) standin_recording_advance(passed);
}

void settle_save(bool wait);

// Paused, the simulation's time stands (the next frame counts from here), but a save ends.
void __stdcall on_paused_frame(unsigned, void*) {
    g_ticking = false;
    settle_save(false);
}

void fill_info(const RecordingFile& file, RecordingFileInfo* info, std::vector<RecordingBookmark>* bookmarks) {
    standin::copy_out(file.title, info->first_text, 260);
    standin::copy_out(file.description, info->second_text, 260);
    standin::copy_out(file.aircraft, info->third_text, 260);
    info->start_time = file.start, info->end_time = file.end;
    bookmarks->clear();
    for (const auto& b : file.bookmarks) {
        RecordingBookmark mark{};
        standin::copy_out(b.name, mark.name, sizeof mark.name);
        mark.time = b.time;
        bookmarks->push_back(mark);
    }
    info->bookmark_count = static_cast<DWORD>(bookmarks->size());
    info->bookmarks = bookmarks->data();
}

class FileInterface final : public RecordFileInterface {
public:
    int STDMETHODCALLTYPE Read(const char* path, RecordingFileInfo* info, int flags) override {
        const int result = path && info ? read(path, info) : -1;
        standin::log_call("recording", "file.Read(%s, %d) = %d", standin::text_arg(path), flags, result);
        return result;
    }

    const char* STDMETHODCALLTYPE CurrentFile() override {
        std::lock_guard<std::mutex> lock(g_mutex);
        current_copy_ = g_playing ? g_current : std::string();
        return current_copy_.c_str();
    }

private:
    int read(const char* path, RecordingFileInfo* info) {
        auto copy_text = [](char* out, const std::string& text) { standin::copy_out(text, out, 260); };
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (const Scripted* file = scripted(path)) {
                copy_text(info->first_text, file->first);
                copy_text(info->second_text, file->second);
                copy_text(info->third_text, file->third);
                info->start_time = file->start, info->end_time = file->end;
                bookmarks_ = file->bookmarks;
                info->bookmark_count = static_cast<DWORD>(bookmarks_.size());
                info->bookmarks = bookmarks_.data();
                return 0;
            }
        }
        std::string full;
        if (!recording_path(path, &full)) return -1;
        const Cached* file = cached(full);
        if (!file) return -1;
        fill_info(file->file, info, &bookmarks_);
        return 0;
    }

    // The information of the file at the full path (with its extension) as it is now: read once for each size and time of last write,
    // since a client may ask again and again, and a whole read of the largest takes milliseconds of the main thread.
    struct Cached {
        std::string path;
        ULONGLONG size = 0;
        FILETIME written{};
        RecordingFile file;  // without its frames
    };
    const Cached* cached(const std::string& path) {
        WIN32_FILE_ATTRIBUTE_DATA now{};
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &now)) return nullptr;
        const ULONGLONG size = (static_cast<ULONGLONG>(now.nFileSizeHigh) << 32) | now.nFileSizeLow;
        for (const Cached& c : cache_)
            if (c.size == size && CompareFileTime(&c.written, &now.ftLastWriteTime) == 0 &&
                lstrcmpiA(c.path.c_str(), path.c_str()) == 0)
                return &c;
        Cached read{path, size, now.ftLastWriteTime, {}};
        if (!standin::recording::recording_file_read(path.c_str(), &read.file, false)) return nullptr;
        Cached& slot = cache_[next_++ % kCachedFiles];
        slot = std::move(read);
        return &slot;
    }

    static constexpr size_t kCachedFiles = 4;
    Cached cache_[kCachedFiles];
    size_t next_ = 0;

    std::vector<RecordingBookmark> bookmarks_;  // the last read's, until the next
    std::string current_copy_;  // what the last CurrentFile handed out
};
FileInterface g_file_interface;

// The file's frames from where the settings start to where they end.
void begin_playback(RecordingFile&& file, const RecordFileSettings& settings) {
    g_playback = std::move(file);
    g_play_from = settings.start_at_time ? std::clamp<int64_t>(settings.start_time, g_playback.start, g_playback.end)
                                         : g_playback.start;
    g_play_to = g_playback.end;
    if (settings.end_time >= 0 && std::isfinite(settings.end_time) && settings.end_time * 256 < g_play_to)
        g_play_to = std::max(g_play_from, static_cast<int64_t>(settings.end_time * 256));
    g_played_ms = 0;
    g_next_frame = 0;
}

// The frame due at the playback's time, if a new one is; whether the playback has ended.
bool playback_step(unsigned long ms, bool* place, Frame* frame) {
    g_played_ms += ms;
    const int64_t at = g_play_from + ticks(g_played_ms);
    while (g_next_frame < g_playback.frames.size() && g_playback.frames[g_next_frame].time <= std::min(at, g_play_to)) {
        *frame = g_playback.frames[g_next_frame++];
        *place = true;
    }
    return at > g_play_to;
}

DWORD WINAPI write_recording(void* job_pointer) {
    SaveJob* job = static_cast<SaveJob*>(job_pointer);
    const std::vector<char> bytes = standin::recording::recording_file_bytes(job->file);
    job->saved = !bytes.empty() && g_saved.write_taken(job->path, bytes.data(), bytes.size());
    job->done.store(true);
    return 0;
}

// The save under way ended (or, waiting, once it ends): the recorder stops, or records on with what it had.
void settle_save(bool wait) {
    SaveJob* job = g_save_job;
    if (!job || (!wait && !job->done.load())) return;
    WaitForSingleObject(g_save_thread, INFINITE);
    CloseHandle(g_save_thread);
    g_save_thread = nullptr;
    g_save_job = nullptr;
    bool stopped = false, current = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        current = job->generation == g_generation;
        if (current && g_recording) {
            stopped = job->saved && job->stops;
            if (stopped) g_recording = false;
            else g_taking = std::move(job->file);  // it records on with what it has
        }
    }
    if (current) standin::log_call("recording", "recording %s %s", job->saved ? "saved as" : "not saved as", job->path);
    delete job;
    if (stopped) raise_recorder_state(0);
}

}  // namespace

MODULE_FUNCTION void MODULE_CALL standin_recording_advance(DWORD milliseconds) {
    settle_save(false);
    bool take = false, place = false, ended = false;
    int64_t time = 0;
    Frame frame{};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_recording && !g_save_job) {
            g_recorded_ms += milliseconds;
            time = ticks(g_recorded_ms);
            using standin::recording::kTicksPerFrame;
            const int64_t last = g_taking.frames.empty() ? -kTicksPerFrame : g_taking.frames.back().time;
            take = time - last >= kTicksPerFrame && g_taking.frames.size() < standin::recording::kMostFrames;
        }
        if (g_playing && !g_playback.frames.empty()) {
            ended = playback_step(milliseconds, &place, &frame);
            if (ended) g_playing = false;
        }
    }
    if (place) place_user(frame);
    if (take && user_frame(time, &frame)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_recording) g_taking.frames.push_back(frame);
    }
    if (ended) {
        standin::log_call("recording", "playback ended");
        DWORD state = kStopped;
        standin::raise_sim_event(standin::kEventPlaybackStateChanged, &state);
    }
}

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
    RecordingFile file;
    std::string full;
    bool is_scripted = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        is_scripted = scripted(path) != nullptr;
    }
    const bool readable = path && settings &&
                          (is_scripted || (recording_path(path, &full) &&
                                           standin::recording::recording_file_read(full.c_str(), &file)));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (readable && !g_playing && !g_recording) {
            g_last = *settings;
            g_played = true;
            g_playing = true;
            g_current = std::string(path) + ".qvr";
            begin_playback(std::move(file), *settings);
            started = true;
        }
    }
    standin::log_call("recording", "demo_start_playback(%s)", standin::text_arg(path));
    DWORD playing = kPlaying;
    if (started) standin::raise_sim_event(standin::kEventPlaybackStateChanged, &playing);
}

MODULE_FUNCTION void MODULE_CALL demo_save_recording(const char* title, const char* description, BOOL stop) {
    standin::log_call("recording", "demo_save_recording(%s, %s, %d)", standin::text_arg(title),
                      standin::text_arg(description), stop ? 1 : 0);
    auto job = std::make_unique<SaveJob>();
    job->file.title = text_of(title);
    if (g_save_job || !standin::plain_file_name(job->file.title.c_str(), job->file.title.size()) ||
        !standin::documents_path((job->file.title + ".qvr").c_str(), job->path, sizeof job->path))
        return;  // a save under way, or a title that names no file: it records on
    if (!g_saved.take(job->path, standin::saving_session())) return;  // past the budget of new files too
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_recording) return;
        std::string title_text = std::move(job->file.title);
        job->file = std::move(g_taking);  // the frames of an hour are a megabyte: moved, not copied
        job->file.title = std::move(title_text);
        job->generation = g_generation;
    }
    job->file.description = text_of(description);
    job->file.end = job->file.frames.empty() ? 0 : job->file.frames.back().time;
    job->stops = stop != FALSE;
    g_save_thread = CreateThread(nullptr, 0, write_recording, job.get(), 0, nullptr);
    if (!g_save_thread) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_taking = std::move(job->file);
        return;
    }
    g_save_job = job.release();
}

MODULE_FUNCTION void MODULE_CALL standin_recording_save_wait(void) { settle_save(true); }

// The user would be asked what to do with the recording; nobody answers, so it ends unsaved.
MODULE_FUNCTION void MODULE_CALL recording_stop_request(void) {
    const bool stopped = stop_recording();
    standin::log_call("recording", "recording_stop_request()");
    if (stopped) raise_recorder_state(0);
}

void standin::recorder_listen(bool listen) {
    using ChainProc = void(__stdcall*)(unsigned, void*);
    using ChainChange = unsigned long(__stdcall*)(int, ChainProc);
    auto change = library_function<ChainChange>(listen ? "chain_insert" : "chain_delete", 8);
    if (!change) return;
    change(kMessageChain, on_application_command);
    change(kFrameChain, on_frame);
    change(kPausedFrameChain, on_paused_frame);
    g_ticking = false;
    if (!listen) settle_save(true);  // no thread of the module's left running as it unloads
}

MODULE_FUNCTION RecordFileInterface* MODULE_CALL GetRecordFileInterface(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_interface ? &g_file_interface : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_state_set(BOOL playing, BOOL recording) {
    if (recording) start_recording();
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_generation;
    g_playing = playing != FALSE;
    g_recording = recording != FALSE;
    if (g_playing) g_playback = RecordingFile{};
}

MODULE_FUNCTION void MODULE_CALL standin_recording_interface_set(BOOL exists) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_interface = exists != FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_file_add(const char* path, const char* first, const char* second,
                                                           const char* third, INT64 start, INT64 end, DWORD count,
                                                           const char* const* names, const INT64* times) {
    if (!path) return;
    Scripted file{path, first ? first : "", second ? second : "", third ? third : "", start, end, {}};
    for (DWORD i = 0; i < count && names && times; ++i) {
        RecordingBookmark mark{};
        standin::copy_out(names[i] ? names[i] : "", mark.name, sizeof mark.name);
        mark.time = times[i];
        file.bookmarks.push_back(mark);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripted.push_back(std::move(file));
}

MODULE_FUNCTION BOOL MODULE_CALL standin_recording_last_playback(RecordFileSettings* settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_played) return FALSE;
    if (settings) *settings = g_last;
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_recording_file_parse(const void* bytes, DWORD size, RecordingFileInfo* info,
                                                              DWORD* frames) {
    static std::vector<RecordingBookmark> bookmarks;  // the last parse's
    RecordingFile file;
    if (!bytes || !standin::recording::recording_file_parse(static_cast<const char*>(bytes), size, &file)) return FALSE;
    if (info) fill_info(file, info, &bookmarks);
    if (frames) *frames = static_cast<DWORD>(file.frames.size());
    return TRUE;
}

MODULE_FUNCTION void MODULE_CALL standin_recording_reset(void) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_generation;
    }
    settle_save(true);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_playing = g_recording = g_played = false;
    g_current.clear();
    g_interface = true;
    g_last = RecordFileSettings{};
    g_scripted.clear();
    g_taking = g_playback = RecordingFile{};
    g_saved.forget();
}
