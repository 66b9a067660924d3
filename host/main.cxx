// The host program: does what the simulator's executable does. It loads the
// library, registers its four callbacks, initialises the application, brings
// the VelaLink server up and lets it handle requests, runs the main loop,
// shuts it down and reports what happened.
//
//   host.exe                 runs about three seconds of frames
//   host.exe -RUN:<seconds>  runs that long
//   host.exe -SERVE          runs until the main window is closed or Ctrl+C
//   -LOAD:<module path>      also loads that add-on module once the server is up
//   -FPS:<n>                 at most n frames a second (default 60; 0: a frame on every
//                            turn of the main loop, unpaced)
//   -FRAMESTATS              prints once a second how long the frame chain and the
//                            VelaLink hand-overs held the main thread, and the longest
//                            single piece of client work (a request, a walk, a close),
//                            and what the VelaLink transport holds for its clients; and
//                            where the frame chain's time went, per frame and per answer
//   -CFGDIR:<folder>         the settings folder (below)
//   the application's own switches (-SAFEMODE, -RESETINI, -CFG:<file>, -FLT:<file>, ...)
//                            are passed on to the library; any other argument is refused
//                            (exit status 2, as for a bad -RUN or -FPS, or -SERVE with -RUN;
//                            a run that fails otherwise ends with 1, one whose shut-down did not end within its
//                            bound with 3)
//
// Between paced frames the main thread waits for its input, so that client
// requests handed over to it are answered at once, not at the next frame.
//
// However the run ends, it ends through the application's exit path: the
// server's clients get their quit message before the server stops.
//
// Started without -CFGDIR it makes a fresh settings folder (a first run) in
// the temporary folder, runs itself again with -CFGDIR naming it and the
// other arguments, and removes the folder at the end (it keeps it when the run
// failed).
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/clock.h"
#include "appframe/velalink_transport.h"
#include "host/frame_pacer.hxx"
#include "host/user_aircraft.hxx"
#include "host/world.hxx"

namespace {

// How long the main loop runs; 0: until the main window is closed or Ctrl+C.
DWORD g_run_ms = 3000;
std::vector<std::string> g_load_modules;
volatile LONG g_interrupted = 0;
volatile LONG g_exit_requested = 0;  // by the frame or by Ctrl+C, whichever came first
volatile LONGLONG g_interrupted_at = 0;  // the performance counter at the first Ctrl+C
constexpr unsigned kDefaultFramesPerSecond = 60;
constexpr unsigned kMostFramesPerSecond = 1000;
unsigned g_frames_per_second = kDefaultFramesPerSecond;
host::FramePacer g_pacer;
bool g_woke_for_input = false;

template <typename T>
T export_of(HMODULE module, const char* name) {
    auto proc = reinterpret_cast<T>(reinterpret_cast<void*>(module ? GetProcAddress(module, name) : nullptr));
    if (!proc) {
        std::printf("host: %s is not exported\n", name);
        ExitProcess(2);
    }
    return proc;
}

using ChainExecute = DWORD(__stdcall*)(int id, unsigned code, void* pointer);
using Open = DWORD(__stdcall*)(const APPOPEN*);
using Exit = DWORD(__stdcall*)(DWORD);
using Get = IApplication*(__stdcall*)();

ChainExecute g_chain_execute;
Clock* g_clock = nullptr;
Exit g_exit;
void(APPFRAME_CALL* g_inproc_dispatch)() = nullptr;
DWORD(APPFRAME_CALL* g_take_longest_work)(char*, DWORD) = nullptr;
void(APPFRAME_CALL* g_take_request_shares)(DWORD*, DWORD*, DWORD*) = nullptr;
void(APPFRAME_CALL* g_time_frame_phases)(BOOL) = nullptr;
DWORD(APPFRAME_CALL* g_take_frame_phases)(DWORD*, DWORD*, DWORD*, DWORD) = nullptr;
DWORD g_first_frame = 0;

// The periodic chains: each is due a whole period after its last due time, not after the frame
// that ran it, so that however the frames fall the chain keeps its rate on average. A late frame
// runs it once; one more than a period late skips the periods it missed.
struct PeriodicChain {
    const char* name;
    int chain;
    double period_ms;
    double due_ms = 0;
    unsigned runs = 0, skipped = 0;
};
PeriodicChain g_periodic[] = {{"6Hz", 5, 1000.0 / 6}, {"1sec", 3, 1000.0}, {"4sec", 4, 4000.0}};
double g_first_frame_ms = 0, g_last_frame_ms = 0;
unsigned g_frames = 0, g_events = 0, g_started = 0, g_closed = 0;
bool g_exit_asked = false;
unsigned g_handover_events = 0;

// -FRAMESTATS: the main thread's time in the frame chain (the periodic requests,
// the connection checks, the in-process clients) and in the message chain for
// VelaLink hand-overs, summed since the last line.
bool g_frame_stats = false;
struct FrameStats {
    unsigned frames = 0;
    LONGLONG frame_chain = 0, frame_chain_max = 0, message_chain = 0;  // performance-counter ticks
    LONGLONG simulation = 0, simulation_max = 0;  // the simulation frames of the host's frames
    LONGLONG frame_gap_max = 0;  // the longest time from one frame's start to the next
    DWORD since = 0;
} g_stats;
// Each frame's frame-chain time since the last line, for its median: on a busy
// machine a few frames the thread spent preempted weigh heavily in the sum.
std::vector<LONGLONG> g_frame_times;
LONGLONG g_counter_frequency = 1;
LONGLONG g_last_frame_at = 0;

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double to_us(LONGLONG ticks) { return double(ticks) * 1e6 / double(g_counter_frequency); }

// What the VelaLink transport holds for its clients, for the frame stats.
DWORD(__stdcall* g_held_bytes)() = nullptr;
DWORD(__stdcall* g_slots_in_use)() = nullptr;
void(__stdcall* g_take_write_stats)(DWORD*, DWORD*, DWORD*) = nullptr;
DWORD(__stdcall* g_take_write_gap)(DWORD*, DWORD) = nullptr;
DWORD(__stdcall* g_take_echo_stages)(DWORD, DWORD*, DWORD*, DWORD*) = nullptr;
DWORD(__stdcall* g_take_late_echoes)(DWORD, DWORD*) = nullptr;

// Where the Test echoes written since the start spent their way from the answer to the write (the wire
// benchmark's split on the host's side of it).
void print_echo_stages() {
    for (DWORD pipe = 0; g_take_echo_stages && pipe < 2; ++pipe) {
        DWORD p50[3], p90[3], p99[3];
        const DWORD echoes = g_take_echo_stages(pipe, p50, p90, p99);
        DWORD late_over_ms = 0;
        const DWORD late = g_take_late_echoes ? g_take_late_echoes(pipe, &late_over_ms) : 0;
        if (echoes == 0 && late == 0) continue;
        std::printf("host: Test echoes written over %s: %lu; answer to hand-over p50 %lu p90 %lu p99 %lu us, "
                    "to a send thread's take p50 %lu p90 %lu p99 %lu us, the write call p50 %lu p90 %lu p99 %lu us; "
                    "%lu more written after an earlier write's completion (%lu of them 1 ms or more after the answer)\n",
                    pipe ? "the pipe" : "TCP", echoes, p50[0], p90[0], p99[0], p50[1], p90[1], p99[1], p50[2],
                    p90[2], p99[2], late, late_over_ms);
    }
}

// Where the frame chain's time went, as the library split it: the medians over the line's frames, per frame
// and per answer the walks made (the whole chain, the walks' own work, the shares' run of them, the sends into
// the gathering, the hand-overs to the send threads, the connection polls, the rest).
void print_frame_phases() {
    if (!g_take_frame_phases) return;
    constexpr int kPhases = 7;
    DWORD answers = 0, frame_ns[kPhases] = {}, answer_ns[kPhases] = {};
    const DWORD frames = g_take_frame_phases(&answers, frame_ns, answer_ns, kPhases);
    char line[640];
    const int n = std::snprintf(
        line, sizeof line,
        "host: frame phases: phase_frames=%lu answers_per_frame=%lu phase_chain_us=%.1f phase_walk_us=%.1f "
        "phase_shares_us=%.1f phase_sends_us=%.1f phase_handover_us=%.1f phase_polls_us=%.1f phase_other_us=%.1f "
        "answer_chain_ns=%lu answer_walk_ns=%lu answer_shares_ns=%lu answer_sends_ns=%lu answer_handover_ns=%lu "
        "answer_polls_ns=%lu answer_other_ns=%lu\n",
        frames, answers, frame_ns[0] / 1000.0, frame_ns[1] / 1000.0, frame_ns[2] / 1000.0, frame_ns[3] / 1000.0,
        frame_ns[4] / 1000.0, frame_ns[5] / 1000.0, frame_ns[6] / 1000.0, answer_ns[0], answer_ns[1], answer_ns[2],
        answer_ns[3], answer_ns[4], answer_ns[5], answer_ns[6]);
    if (n > 0) std::fwrite(line, 1, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1, stdout);
}

void print_frame_stats(DWORD now) {
    if (now - g_stats.since < 1000) return;
    LONGLONG median = 0;
    if (!g_frame_times.empty()) {
        auto middle = g_frame_times.begin() + g_frame_times.size() / 2;
        std::nth_element(g_frame_times.begin(), middle, g_frame_times.end());
        median = *middle;
        g_frame_times.clear();
    }
    // The longest single piece of client work of the second, and what it was.
    char work[96] = "none";
    const DWORD work_us = g_take_longest_work ? g_take_longest_work(work, sizeof work) : 0;
    // The transport's write calls since the last line, the messages they carried, a reply's longest wait
    // for its send thread.
    DWORD writes = 0, written = 0, send_wait_us = 0;
    if (g_take_write_stats) g_take_write_stats(&writes, &written, &send_wait_us);
    // A client's longest time between two writes and where it went (CommServer_TakeWriteGap's order).
    DWORD gap[7] = {};
    if (g_take_write_gap) g_take_write_gap(gap, 7);
    // The most one client's requests, and all clients' together, took of one frame interval, and the median
    // over the intervals of the most one client's took (a busy machine holds up a request now and then).
    DWORD session_requests_us = 0, all_requests_us = 0, session_median_us = 0;
    if (g_take_request_shares) g_take_request_shares(&session_requests_us, &all_requests_us, &session_median_us);
    // How late past their due time the frames of the line started.
    LONGLONG late_most = 0, late_median = 0;
    g_pacer.take_late_starts_us(&late_most, &late_median);
    // How late past their due time the last pieces of client work before the frames began and ended: what
    // the library's drains control, beside what the machine adds.
    LONGLONG began_most = 0, began_median = 0, ended_most = 0, ended_median = 0;
    g_pacer.take_late_work_us(&began_most, &began_median, &ended_most, &ended_median);
    // One write: the unbuffered output writes a character at a time, each a wineserver call.
    char line[1536];
    const int n = std::snprintf(line, sizeof line,
                                "host: frame stats: frames=%u frame_chain_us=%.1f max_frame_chain_us=%.1f "
                                "message_chain_us=%.1f median_frame_chain_us=%.1f max_frame_gap_ms=%.1f "
                                "simulation_us=%.1f max_simulation_us=%.1f longest_work_us=%lu longest_work=\"%s\" "
                                "velalink_held_kib=%lu velalink_clients=%lu stats_ms=%lu writes=%lu "
                                "written_messages=%lu longest_send_wait_us=%lu max_frame_late_us=%lu median_frame_late_us=%lu "
                                "max_work_began_late_us=%lu median_work_began_late_us=%lu max_work_ended_late_us=%lu "
                                "median_work_ended_late_us=%lu most_session_requests_us=%lu most_requests_us=%lu "
                                "median_session_requests_us=%lu write_gap_us=%lu write_gap_writes_between=%lu write_gap_idle_us=%lu "
                                "write_gap_waited_us=%lu write_gap_thread_us=%lu write_gap_completion_us=%lu write_call_us=%lu\n",
                                g_stats.frames, to_us(g_stats.frame_chain), to_us(g_stats.frame_chain_max),
                                to_us(g_stats.message_chain), to_us(median), to_us(g_stats.frame_gap_max) / 1000,
                                to_us(g_stats.simulation), to_us(g_stats.simulation_max), work_us, work, g_held_bytes ? g_held_bytes() / 1024 : 0ul,
                                g_slots_in_use ? g_slots_in_use() : 0ul, now - g_stats.since, writes, written,
                                send_wait_us, static_cast<unsigned long>(late_most),
                                static_cast<unsigned long>(late_median), static_cast<unsigned long>(began_most),
                                static_cast<unsigned long>(began_median), static_cast<unsigned long>(ended_most),
                                static_cast<unsigned long>(ended_median), session_requests_us, all_requests_us,
                                session_median_us, gap[0], gap[1], gap[2], gap[3], gap[4], gap[5], gap[6]);
    if (n > 0) std::fwrite(line, 1, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1, stdout);
    print_frame_phases();
    g_stats = FrameStats{};
    g_stats.since = now;
}

// The VelaLink hand-over raises this event for every message it queues for the main thread.
constexpr DWORD kVelaLinkEvent = 0x2002A;

// However the run ends, the process ends within this time of the first request to end it (the run's end, Ctrl+C,
// the main window's close), whatever its clients do: past it the host says so and ends itself (exit status 3).
constexpr DWORD kShutdownBoundMs = 60000;
constexpr DWORD kShutdownOverdueStatus = 3;
HANDLE g_shutdown_done = nullptr;  // set when main returns: what is left is the process's own exit
volatile LONG g_watchdog_started = 0;

DWORD WINAPI say_overdue(void*) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "host: the shut-down did not end within %lu s; ending the process\n",
                                kShutdownBoundMs / 1000);
    DWORD written = 0;
    // Past the runtime's lock on stdout, which a thread held up in the shut-down may hold.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
    return 0;
}

DWORD WINAPI shutdown_watchdog(void*) {
    if (WaitForSingleObject(g_shutdown_done, kShutdownBoundMs) == WAIT_OBJECT_0) return 0;
    // The line is written by a thread of its own: a reader that never reads keeps a write waiting, not the end.
    if (HANDLE writer = CreateThread(nullptr, 0, say_overdue, nullptr, 0, nullptr)) {
        WaitForSingleObject(writer, 2000);
        CloseHandle(writer);
    }
    TerminateProcess(GetCurrentProcess(), kShutdownOverdueStatus);
    return 0;
}

void start_shutdown_watchdog() {
    if (!g_shutdown_done || InterlockedExchange(&g_watchdog_started, 1) != 0) return;
    if (HANDLE thread = CreateThread(nullptr, 64 * 1024, shutdown_watchdog, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr))
        CloseHandle(thread);
}

void ask_exit() {
    start_shutdown_watchdog();
    if (InterlockedExchange(&g_exit_requested, 1) == 0) g_exit(1);
}

// Ctrl+C and the console's close ask the application to exit at once (the request only
// posts to the main window): a main thread held in a client's synchronous block runs no
// frames, and ends its wait when it sees the request. The next frame reports it.
BOOL WINAPI on_console_signal(DWORD signal) {
    if (signal != CTRL_C_EVENT && signal != CTRL_BREAK_EVENT && signal != CTRL_CLOSE_EVENT) return FALSE;
    if (InterlockedExchange(&g_interrupted, 1) == 0) g_interrupted_at = counter_now();
    if (g_exit) ask_exit();
    return TRUE;
}

void __stdcall on_start(DWORD argument) {
    g_started = argument;
    std::printf("host: start callback (%lu): the modules are callable\n", argument);
}

// The main window is being closed: from here the shut-down is bounded, the window's own destruction included.
void __stdcall on_close() {
    g_closed = 1;
    start_shutdown_watchdog();
}

// One host frame: a simulated frame of the user aircraft, the periodic chains,
// and at the end of the run (or at Ctrl+C) the request to exit. Paced, it
// returns without a frame when input came before the frame was due.
void __stdcall on_frame() {
    // In-process clients take the replies to what the last input brought, as they would at a frame.
    if (g_woke_for_input && g_inproc_dispatch) g_inproc_dispatch();
    g_woke_for_input = !g_pacer.frame_due();
    if (g_woke_for_input) return;
    const DWORD now = GetTickCount();
    const double now_ms = to_us(counter_now()) / 1000;
    if (g_frames++ == 0) {
        g_first_frame = now;
        g_first_frame_ms = now_ms;
        for (PeriodicChain& p : g_periodic) p.due_ms = now_ms + p.period_ms;
    }
    g_last_frame_ms = now_ms;
    // The clock's frame time line: what the frame events report as the frame rate.
    if (g_clock) g_clock->FrameStep();
    // While the simulation is paused its frame chain stands and the pause-frame chain runs.
    const bool paused = host::simulation_paused();
    const int frame_chain = paused ? 10 : 1;
    if (paused && g_inproc_dispatch) g_inproc_dispatch();
    const LONGLONG simulation_began = g_frame_stats ? counter_now() : 0;
    host::user_aircraft_frame(now, paused, [] { return to_us(counter_now()) / 1000; });
    if (g_frame_stats) {
        const LONGLONG took = counter_now() - simulation_began;
        g_stats.simulation += took;
        if (took > g_stats.simulation_max) g_stats.simulation_max = took;
    }
    host::world_frame(now, paused);
    if (g_frame_stats) {
        const LONGLONG start = counter_now();
        if (g_last_frame_at && start - g_last_frame_at > g_stats.frame_gap_max)
            g_stats.frame_gap_max = start - g_last_frame_at;
        g_last_frame_at = start;
        g_chain_execute(frame_chain, 0, nullptr);
        const LONGLONG took = counter_now() - start;
        ++g_stats.frames;
        g_stats.frame_chain += took;
        if (took > g_stats.frame_chain_max) g_stats.frame_chain_max = took;
        g_frame_times.push_back(took);
        print_frame_stats(now);
    } else {
        g_chain_execute(frame_chain, 0, nullptr);
    }
    g_chain_execute(6, 0, nullptr);
    for (PeriodicChain& p : g_periodic) {
        if (now_ms < p.due_ms) continue;
        p.due_ms += p.period_ms;
        if (p.due_ms <= now_ms) {
            const double missed = std::floor((now_ms - p.due_ms) / p.period_ms) + 1;
            p.due_ms += p.period_ms * missed;
            p.skipped += static_cast<unsigned>(missed);
        }
        ++p.runs;
        g_chain_execute(p.chain, 0, nullptr);
    }
    g_pacer.frame_ended();
    const bool interrupted = InterlockedCompareExchange(&g_interrupted, 0, 0) != 0;
    if (!g_exit_asked && (interrupted || (g_run_ms && now - g_first_frame >= g_run_ms))) {
        g_exit_asked = true;
        std::printf("host: %s%u frames in %lu ms; asking the application to exit\n", interrupted ? "Ctrl+C; " : "",
                    g_frames, now - g_first_frame);
        ask_exit();
    }
}

// What the message chain is given with each event: the event's data is its fourth word.
struct EventRecord {
    DWORD code;
    DWORD parameter;
    DWORD source;
    void* data;
};
static_assert(sizeof(EventRecord) == 16, "the data is the fourth 32-bit word");

DWORD __stdcall on_event(DWORD code, DWORD parameter, DWORD source, void* data) {
    ++g_events;
    EventRecord record{code, parameter, source, data};
    const LONGLONG start = g_frame_stats && code == kVelaLinkEvent ? counter_now() : 0;
    g_chain_execute(8, code, &record);
    if (start) g_stats.message_chain += counter_now() - start;
    if (code == kVelaLinkEvent)
        ++g_handover_events;  // one per client message: counted, not printed
    else
        std::printf("host: event 0x%lX (parameter %lu, source %lu)\n", code, parameter, source);
    return 0;
}

int __stdcall on_message(DWORD id, const char* text, const char* caption, UINT, DWORD, HMODULE) {
    std::printf("host: message %lu [%s]%s%s\n", id, caption ? caption : "", text ? ": " : "", text ? text : "");
    return IDOK;
}

bool key_opens(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void create_key(const char* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(key);
}

// The keys the start-up checks, as the library opens them. A 32-bit prefix
// takes the path as it stands; a 64-bit one redirects the 32-bit view there.
void create_install_keys() {
    for (const char* product : {"Velatrix v3 Content", "Velatrix v3 Scenery"}) {
        const std::string wow = std::string("SOFTWARE\\Wow6432Node\\Kestrom\\") + product;
        if (!key_opens(wow.c_str())) create_key(wow.c_str(), 0);
        if (!key_opens(wow.c_str())) create_key((std::string("SOFTWARE\\Kestrom\\") + product).c_str(), KEY_WOW64_32KEY);
        std::printf("host: install key HKLM\\%s %s\n", wow.c_str(), key_opens(wow.c_str()) ? "present" : "missing");
    }
}

// The shared log of the stand-in modules: the calls of one kind (initialisations
// or de-initialisations), in order. Read right after the step that made them:
// the log keeps only its latest entries, and drawing calls fill it every frame.
void print_module_calls(const char* what, const char* marker) {
    HMODULE log = GetModuleHandleA("standinlog.dll");
    if (!log) return;
    auto count = export_of<int(__stdcall*)()>(log, "standin_log_count");
    auto get = export_of<int(__stdcall*)(int, char*, int)>(log, "standin_log_get");
    std::string modules;
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        char call[256];
        get(i, call, sizeof call);
        const std::string text = call;
        const size_t at = text.find(marker);
        if (at == std::string::npos) continue;
        ++n;
        modules += (modules.empty() ? "" : " ") + text.substr(0, at);
    }
    std::printf("host: modules %s in order (%d): %s\n", what, n, modules.c_str());
}

// The value of a switch "-NAME:value" or "/NAME:value" (case ignored), or null when not given.
const char* switch_value(const char* argument, const char* name) {
    const size_t n = std::strlen(name);
    if ((argument[0] != '-' && argument[0] != '/') || _strnicmp(argument + 1, name, n) != 0) return nullptr;
    const char* rest = argument + 1 + n;
    return *rest == ':' ? rest + 1 : *rest == 0 ? rest : nullptr;
}

// The switches the library reads from the command line itself; the host passes them on.
constexpr const char* kApplicationSwitches[] = {
    "FLT",      "FXML",        "CFG",         "NET",      "INDEX",      "SAFEMODE",   "OBJECTLIST",
    "TESTTOOL", "RATE",        "DUR",         "LOP",      "SWREND",     "RESETINI",   "UNITTEST",
    "DEBUG_UI", "MV",          "MODELPATH",   "TEXTUREPATH", "VERBOSE", "MANUALLOAD", "RESETTRUST",
    "NOPOOL",   "KIOSKMODE",   "MP",          "MPJOIN",   "MPPLAYER",   "SCENERY",    "STAGEWRIGHT",
    "OPENLF",   "CONFIGURE",   "DELETEDOCUMENTS", "DELETEGENERATED", "DELETESHADERCACHE"};

bool is_application_switch(const char* argument) {
    for (const char* name : kApplicationSwitches)
        if (switch_value(argument, name)) return true;
    return false;
}

bool has_cfgdir() {
    for (int i = 1; i < __argc; ++i)
        if (switch_value(__argv[i], "CFGDIR")) return true;
    return false;
}

// The host's own switches and -CFGDIR; false (after a message) for a run time or a frame rate that is not a
// number, or for any other argument.
bool read_options() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_counter_frequency = frequency.QuadPart;
    const char* how_long = nullptr;  // the first of -SERVE and -RUN: one run cannot be both
    for (int i = 1; i < __argc; ++i) {
        const char* run = switch_value(__argv[i], "RUN");
        const char* serve = run ? nullptr : switch_value(__argv[i], "SERVE");
        if (run || (serve && !*serve)) {
            if (how_long) {
                std::printf("host: \"%s\" and \"%s\" both say how long to run; give one of -SERVE and "
                            "-RUN:<seconds>\n", how_long, __argv[i]);
                return false;
            }
            how_long = __argv[i];
        }
        if (const char* seconds = run) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(seconds, &end, 10);
            if (!*seconds || *end || value == 0 || value > 86400) {
                std::printf("host: -RUN wants a number of seconds from 1 to 86400, not \"%s\"\n", seconds);
                return false;
            }
            g_run_ms = static_cast<DWORD>(value) * 1000;
        } else if (serve && !*serve) {
            g_run_ms = 0;
        } else if (const char* stats = switch_value(__argv[i], "FRAMESTATS"); stats && !*stats) {
            g_frame_stats = true;
        } else if (const char* module = switch_value(__argv[i], "LOAD"); module && *module) {
            g_load_modules.push_back(module);
        } else if (const char* rate = switch_value(__argv[i], "FPS")) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(rate, &end, 10);
            if (!std::isdigit(static_cast<unsigned char>(*rate)) || *end || value > kMostFramesPerSecond) {
                std::printf("host: -FPS wants a number of frames a second from 0 (unpaced) to %u, not \"%s\"\n",
                            kMostFramesPerSecond, rate);
                return false;
            }
            g_frames_per_second = static_cast<unsigned>(value);
        } else if (const char* folder = switch_value(__argv[i], "CFGDIR");
                   (!folder || !*folder) && !is_application_switch(__argv[i])) {
            std::printf("host: unknown argument \"%s\"; the host takes -SERVE, -RUN:<seconds>, -FPS:<n>, "
                        "-FRAMESTATS, -LOAD:<module path>, -CFGDIR:<settings folder> and the application's "
                        "switches\n", __argv[i]);
            return false;
        }
    }
    return true;
}

// The arguments after the program's name, each quoted.
std::string passed_arguments() {
    std::string arguments;
    for (int i = 1; i < __argc; ++i) arguments += std::string(" \"") + __argv[i] + "\"";
    return arguments;
}

// A new empty folder under the temporary folder, without a trailing backslash.
std::string fresh_settings_folder() {
    char temp[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, temp)) return {};
    for (unsigned n = 0; n < 100; ++n) {
        const std::string folder = std::string(temp) + "host-settings-" + std::to_string(GetCurrentProcessId()) +
                                   (n ? "-" + std::to_string(n) : "");
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

// Removes a folder with everything in it; true when it is gone.
bool remove_folder(const std::string& folder) {
    std::string from = folder;
    from.push_back('\0');  // the list of names ends with an empty one
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    return SHFileOperationA(&operation) == 0 && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The messages the library would have shown in boxes, which it appended to the log instead.
void print_message_log(const std::string& path) {
    FILE* log = std::fopen(path.c_str(), "r");
    if (!log) return;
    char line[1024];
    while (std::fgets(line, sizeof line, log)) std::printf("host: logged message: %s", line);
    std::fclose(log);
}

// Waits for the run this first run started. The run ends itself within its bound of Ctrl+C (which reaches it too);
// should it not (held up past its own end), it is ended a little later, exit status 3.
void wait_for_run(HANDLE run) {
    LONGLONG interrupted_at = 0;
    while (WaitForSingleObject(run, 200) == WAIT_TIMEOUT) {
        if (!interrupted_at) {
            interrupted_at = InterlockedCompareExchange64(&g_interrupted_at, 0, 0);
            continue;
        }
        if (to_us(counter_now() - interrupted_at) / 1000 < kShutdownBoundMs + 15000) continue;
        std::printf("host: the run did not end within %lu s of Ctrl+C; ending it\n", kShutdownBoundMs / 1000 + 15);
        TerminateProcess(run, kShutdownOverdueStatus);
        WaitForSingleObject(run, 5000);
        return;
    }
}

// Runs this program again with a fresh settings folder; its exit code.
int run_first_time() {
    const std::string folder = fresh_settings_folder();
    if (folder.empty()) {
        std::printf("host: cannot make a settings folder in the temporary folder (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("host: first run, settings folder %s\n", folder.c_str());
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command = std::string("\"") + exe + "\" -CFGDIR:\"" + folder + "\"" + passed_arguments();
    const std::string message_log = folder + "\\messages.log";
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", message_log.c_str());
    SetEnvironmentVariableA("HOST_PREFIX_SHOWN", "1");  // the run itself does not print the prefix again
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD code = 1;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        wait_for_run(pi.hProcess);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        std::printf("host: cannot run itself with the settings folder (error %lu)\n", GetLastError());
    }
    WIN32_FILE_ATTRIBUTE_DATA settings{};
    const std::string settings_file = folder + "\\host.cfg";
    if (GetFileAttributesExA(settings_file.c_str(), GetFileExInfoStandard, &settings))
        std::printf("host: settings file %s, %lu bytes\n", settings_file.c_str(), settings.nFileSizeLow);
    print_message_log(message_log);
    if (code != 0)
        std::printf("host: settings folder kept for a look: %s\n", folder.c_str());
    else if (!remove_folder(folder))
        std::printf("host: cannot remove the settings folder %s\n", folder.c_str());
    std::printf("host: exit status %lu\n", code);
    return static_cast<int>(code);
}

using MenuCreate = DWORD(APPFRAME_CALL*)();
using LaunchAddons = void(APPFRAME_CALL*)();
using LoadAddonModule = HRESULT(APPFRAME_CALL*)(const char*);
using ProcessingSwitch = void(APPFRAME_CALL*)();  // VelaLink_EnableProcessing, VelaLink_DisableProcessing

// A Windows-1252 text (the pipe names of the older generations hold a 0x99) as UTF-8, for the terminal.
std::string utf8_of(const std::string& text) {
    wchar_t wide[512];
    const int n = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide, 512);
    char out[1536];
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
    return std::string(out, m > 0 ? m : 0);
}

// The server's named pipes that are up: the default pipe and those of the older generations; returns them.
std::vector<std::string> print_pipes() {
    std::vector<std::string> printed;
    static const char* const kPipes[] = {
        "Kestrom Velatrix v3\\VelaLink",        "Kestrom Velatrix v2\\VelaLink",
        "Kestrom(R) Velatrix\x99\\VelaLink",   "Kestrom Velatrix Classic\\VelaLink",
        "Kestrom Velatrix Classic Professional\\VelaLink",
    };
    for (const char* name : kPipes) {
        const std::string path = std::string("\\\\.\\pipe\\") + name;
        // Waiting for a free instance does not connect to it.
        if (WaitNamedPipeA(path.c_str(), 1)) {
            std::printf("host: VelaLink server pipe %s\n", utf8_of(path).c_str());
            printed.push_back(path);
        }
    }
    return printed;
}

// Where else the server listens: its sockets (the fixed ports of the endpoint list among them) and the pipes the
// list names, those not printed already.
void print_endpoints(HMODULE lib, const std::vector<std::string>& pipes_printed) {
    using EndpointName = BOOL(APPFRAME_CALL*)(DWORD, char*, DWORD);
    const auto name_of = reinterpret_cast<EndpointName>(GetProcAddress(lib, "CommServer_EndpointName"));
    char text[300];
    for (DWORD i = 0; name_of && name_of(i, text, sizeof text); ++i) {
        if (!text[0]) continue;
        const std::string endpoint = text;
        if (endpoint.rfind("pipe ", 0) == 0) {
            const std::string path = endpoint.substr(5);
            bool known = false;
            for (const std::string& printed : pipes_printed) known = known || lstrcmpiA(printed.c_str(), path.c_str()) == 0;
            if (!known) std::printf("host: VelaLink server pipe %s\n", utf8_of(path).c_str());
        } else {
            std::printf("host: VelaLink server %s\n", text);
        }
    }
}

// The pipes of the in-process relays among the add-on modules loaded.
void print_relay_pipes(const std::vector<std::string>& modules) {
    using RelayPipeName = void(__stdcall*)(char*, int);
    for (const std::string& module : modules) {
        const HMODULE handle = GetModuleHandleA(module.c_str());
        const auto name_of = handle ? reinterpret_cast<RelayPipeName>(GetProcAddress(handle, "RelayPipeName")) : nullptr;
        if (!name_of) continue;
        char name[260] = "";
        name_of(name, sizeof name);
        std::printf("host: VelaLink in-process relay pipe %s\n", name);
    }
}

// The ports the server published for its automatic TCP endpoints.
void print_published_ports() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kestrom\\Velatrix v3", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::printf("host: VelaLink server published no ports\n");
        return;
    }
    for (const char* name : {"VelaLink_Port_IPv4", "VelaLink_Port_IPv6"}) {
        char value[32] = "";
        DWORD size = sizeof value - 1;
        const bool found = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == 0;
        std::printf("host: VelaLink server %s = %s\n", name, found ? value : "(none)");
    }
    RegCloseKey(key);
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    // Under Wine: the prefix that clients of this host must run in to reach its pipes and its published ports.
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix && !std::getenv("HOST_PREFIX_SHOWN")) std::printf("host: Wine prefix %s\n", prefix);
    if (!read_options()) return 2;
    g_shutdown_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_signal, TRUE);
    if (!has_cfgdir()) return run_first_time();
    create_install_keys();

    HMODULE lib = LoadLibraryA("appframe.dll");
    if (!lib) {
        std::printf("host: cannot load appframe.dll (error %lu)\n", GetLastError());
        return 1;
    }
    g_chain_execute = export_of<ChainExecute>(lib, "chain_execute");
    g_clock = export_of<Clock*(APPFRAME_CALL*)()>(lib, "application_ClockGet")();
    g_exit = export_of<Exit>(lib, "application_exit");
    g_inproc_dispatch = export_of<decltype(g_inproc_dispatch)>(lib, "VelaLink_InProcessDispatch");
    g_take_longest_work = export_of<decltype(g_take_longest_work)>(lib, "VelaLink_TakeLongestWork");
    g_take_request_shares = export_of<decltype(g_take_request_shares)>(lib, "VelaLink_TakeRequestShares");
    if (g_frame_stats) {
        g_time_frame_phases = export_of<decltype(g_time_frame_phases)>(lib, "VelaLink_TimeFramePhases");
        g_take_frame_phases = export_of<decltype(g_take_frame_phases)>(lib, "VelaLink_TakeFramePhases");
        if (g_time_frame_phases) g_time_frame_phases(TRUE);
    }
    g_held_bytes = export_of<decltype(g_held_bytes)>(lib, "CommServer_HeldBytes");
    g_slots_in_use = export_of<decltype(g_slots_in_use)>(lib, "CommServer_SlotsInUse");
    g_take_write_stats = export_of<decltype(g_take_write_stats)>(lib, "CommServer_TakeWriteStats");
    g_take_write_gap = export_of<decltype(g_take_write_gap)>(lib, "CommServer_TakeWriteGap");
    g_take_echo_stages = export_of<decltype(g_take_echo_stages)>(lib, "CommServer_TakeEchoStages");
    g_take_late_echoes = export_of<decltype(g_take_late_echoes)>(lib, "CommServer_TakeLateEchoes");
    IApplication* application = export_of<Get>(lib, "GetApplication")();
    if (!application) return 1;
    const APPOPEN callbacks{on_start, on_close, on_frame, on_event};
    export_of<Open>(lib, "application_open")(&callbacks);

    const DWORD result = application->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL, 1, on_message, 1);
    std::printf("host: Initialize = 0x%lX%s\n", result, result == 0 ? " (started)" : "");
    print_module_calls("initialised", "_module_init(");
    if (result == 0) {
        // The menu bar is built once the modules are up; add-ons and clients put their items in it.
        if (const DWORD menus = export_of<MenuCreate>(lib, "menu_create")(); menus != 0)
            std::printf("host: no menu bar (menu_create = %ld)\n", static_cast<long>(menus));
        // The simulator's executable brings the VelaLink server up once the application has started.
        export_of<LaunchAddons>(lib, "VelaLink_LaunchAddons")();
        for (const std::string& module : g_load_modules)
            std::printf("host: add-on module %s: %s\n", module.c_str(),
                        export_of<LoadAddonModule>(lib, "VelaLink_LoadModule")(module.c_str()) == 0 ? "started" : "failed");
        if (host::user_aircraft_start()) std::printf("host: the user aircraft flies a climbing turn\n");
        host::world_start();
        // Requests are handled from now on; any that arrived meanwhile waited in the queue.
        export_of<ProcessingSwitch>(lib, "VelaLink_EnableProcessing")();
        print_endpoints(lib, print_pipes());
        print_relay_pipes(g_load_modules);
        print_published_ports();
        if (g_run_ms)
            std::printf("host: serving VelaLink clients for %lu s\n", g_run_ms / 1000);
        else
            std::printf("host: serving VelaLink clients until the main window is closed or Ctrl+C\n");
        g_pacer.set_rate(g_frames_per_second);
        g_pacer.set_hand_over(export_of<host::FramePacer::Awake>(lib, "VelaLink_MainThreadAwake"),
                              export_of<host::FramePacer::Waits>(lib, "VelaLink_MainThreadWaits"));
        g_pacer.set_turns(export_of<host::FramePacer::Waits>(lib, "VelaLink_MainThreadTurns"));
        g_pacer.set_await(export_of<host::FramePacer::Await>(lib, "VelaLink_MainThreadAwait"));
        g_pacer.set_frame_due(export_of<host::FramePacer::FrameDue>(lib, "application_frame_due"));
        g_pacer.set_last_work(export_of<host::FramePacer::LastWork>(lib, "VelaLink_LastWorkSpan"));
        if (g_frames_per_second)
            std::printf("host: at most %u frames a second (-FPS:<n>, 0 for unpaced)\n", g_frames_per_second);
        else
            std::printf("host: frames unpaced, one on every turn of the main loop\n");
        std::printf("host: main window %p; running frames\n", static_cast<void*>(application->GetWindowHandle(0)));
        // Paced waits end within a millisecond of their time, not at the system's default 15.6 ms tick.
        if (g_frames_per_second) timeBeginPeriod(1);
        application->Run();
        start_shutdown_watchdog();  // the main window was closed: the shut-down is bounded as after Ctrl+C
        // The main loop has ended: no request is handled during the shut-down (the server's stop tells the clients).
        export_of<ProcessingSwitch>(lib, "VelaLink_DisableProcessing")();
        if (g_frames_per_second) timeEndPeriod(1);
        // Ctrl+C between paced frames ends the loop before another frame could report it.
        if (!g_exit_asked && InterlockedCompareExchange(&g_interrupted, 0, 0))
            std::printf("host: Ctrl+C; %u frames in %lu ms; the application was asked to exit\n", g_frames,
                        GetTickCount() - g_first_frame);
        std::printf("host: main loop ended after %u frames in %lu ms, %u events (%u VelaLink hand-overs)\n",
                    g_frames, g_frames ? GetTickCount() - g_first_frame : 0, g_events, g_handover_events);
        print_echo_stages();
        unsigned looks = 0, queue_looks = 0, sleeping_looks = 0;
        double look_ms = 0;
        g_pacer.look_counts(&looks, &look_ms, &queue_looks, &sleeping_looks);
        std::printf("host: %u looks for input after input over %.1f ms, %u looks at the thread's queue in them; "
                    "%u slept from their start (no processor to spare)\n",
                    looks, look_ms, queue_looks, sleeping_looks);
        // On the host's own clock, whatever the machine's load does to the lines' delivery.
        if (const LONGLONG at = g_interrupted_at)
            std::printf("host: the main loop ended %.1f ms after Ctrl+C\n", to_us(counter_now() - at) / 1000);
        // On the frames' own clock: from the first frame to the last, and how often each periodic chain ran.
        std::printf("host: periodic chains over %.1f ms of frames:", g_last_frame_ms - g_first_frame_ms);
        for (const PeriodicChain& p : g_periodic) std::printf(" %s %u (%u skipped)", p.name, p.runs, p.skipped);
        std::printf("\n");
    }
    application->Shutdown();
    // On the host's own clock after Ctrl+C, as the main loop's end above.
    if (const LONGLONG at = g_interrupted_at)
        std::printf("host: shut-down complete %.1f ms after Ctrl+C\n", to_us(counter_now() - at) / 1000);
    else
        std::printf("host: shut-down complete\n");
    print_module_calls("de-initialised", "_module_deinit(");
    SetEvent(g_shutdown_done);
    return result == 0 ? 0 : 1;
}
