// An add-on module for the in-process channel's end-to-end test: from a thread
// of its own it opens a session over the server's pipe, offers handshake records
// that are wrong (a zero context, a wrong size) before the right one, then hands
// in blocks that do not match their size words, and prints one line saying what
// came back: how often its callback was called, with which kinds, and the types
// of the Test echoes its receive function got.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clients/wire/wire_connection.hxx"

namespace {

using ApplicationEvent = DWORD(WINAPI*)(DWORD command, DWORD parameter, void* data);
using Alloc = void*(WINAPI*)(DWORD generation, DWORD context, DWORD size);
using Inject = DWORD(WINAPI*)(DWORD generation, DWORD context, DWORD size, void* block);
using Free = void(WINAPI*)(DWORD generation, DWORD context, void* block);

constexpr DWORD kContext = 0x50524F42;
HANDLE g_thread = nullptr, g_attached = nullptr, g_last_echo = nullptr;
std::vector<DWORD> g_kinds;  // of the records the callback was called with (main thread)
Alloc g_alloc = nullptr;
Inject g_inject = nullptr;
Free g_free = nullptr;
CRITICAL_SECTION g_lock;
std::vector<DWORD> g_echoes;  // Test types of the echoes received
constexpr DWORD kLastType = 4;

DWORD WINAPI callback(const DWORD* record) {
    g_kinds.push_back(record[1]);
    if (record[1] == 2) {
        g_alloc = reinterpret_cast<Alloc>(static_cast<DWORD_PTR>(record[4]));
        g_free = reinterpret_cast<Free>(static_cast<DWORD_PTR>(record[5]));
        g_inject = reinterpret_cast<Inject>(static_cast<DWORD_PTR>(record[6]));
    }
    if (record[1] == 3) SetEvent(g_attached);
    return 1;
}

DWORD WINAPI receive(DWORD generation, DWORD context, DWORD size, void* block) {
    const DWORD* words = static_cast<const DWORD*>(block);
    if (size >= 32 && words[2] == vlwire::kReplyTestEcho) {
        EnterCriticalSection(&g_lock);
        g_echoes.push_back(words[7]);
        LeaveCriticalSection(&g_lock);
        if (words[7] == kLastType) SetEvent(g_last_echo);
    }
    g_free(generation, context, block);
    return 0;
}

void say(const std::string& text) {
    const std::string line = "inproc probe: " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Hands in bytes as one block of size bytes (the bytes padded or cut to it).
void inject(DWORD generation, const vlwire::Bytes& bytes, DWORD size) {
    void* block = g_alloc(generation, kContext, size);
    std::memset(block, 0, size);
    std::memcpy(block, bytes.data(), bytes.size() < size ? bytes.size() : size);
    g_inject(generation, kContext, size, block);
}

DWORD WINAPI probe(void*) {
    std::string error;
    auto server = vlwire::connect_pipe(vlwire::kDefaultPipe, 10000, &error);
    if (!server || !server->write(vlwire::open_request(1, "inproc probe"))) return say("no pipe: " + error), 1;
    auto reply = server->read(60000);
    if (!reply || reply->id() != vlwire::kReplyOpen) return say("no Open reply"), 1;
    const DWORD generation = reply->u32(300);
    HMODULE library = GetModuleHandleA("appframe.dll");
    auto raise = reinterpret_cast<ApplicationEvent>(
        reinterpret_cast<void*>(library ? GetProcAddress(library, "application_event") : nullptr));
    if (!raise) return say("no application_event"), 1;
    const DWORD function = static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(&callback));
    const DWORD receiver = static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(&receive));
    // Handled in order on the main thread; the records outlive the waits below.
    static DWORD no_context[6] = {24, 1, generation, 0, function, receiver};
    static DWORD short_record[6] = {20, 1, generation, kContext, function, receiver};
    static DWORD record[6] = {24, 1, generation, kContext, function, receiver};
    raise(0x2002A, 0, no_context);
    raise(0x2002A, 0, short_record);
    raise(0x2002A, 0, record);
    if (WaitForSingleObject(g_attached, 60000) != WAIT_OBJECT_0) return say("no handshake"), 1;

    const vlwire::Bytes lying = vlwire::test_request(2, 1);  // its size word says 64, the block holds 20
    vlwire::Bytes claims = lying;
    claims[0] = 64;
    inject(generation, claims, 20);
    vlwire::Bytes two = vlwire::test_request(3, 2);  // one block, two Tests: only the first is a message
    const vlwire::Bytes second = vlwire::test_request(4, 3);
    two.insert(two.end(), second.begin(), second.end());
    inject(generation, two, static_cast<DWORD>(two.size()));
    inject(generation, vlwire::test_request(5, kLastType), 20);
    const bool last = WaitForSingleObject(g_last_echo, 60000) == WAIT_OBJECT_0;
    std::string kinds, echoes;
    for (DWORD kind : g_kinds) kinds += " " + std::to_string(kind);
    EnterCriticalSection(&g_lock);
    for (DWORD type : g_echoes) echoes += " " + std::to_string(type);
    LeaveCriticalSection(&g_lock);
    say("callbacks" + kinds + "; echoes" + echoes + (last ? "; done" : "; no last echo"));
    server->close();
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) void __stdcall DLLStart(void) {
    InitializeCriticalSection(&g_lock);
    g_attached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_last_echo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_thread = CreateThread(nullptr, 0, probe, nullptr, 0, nullptr);
}

extern "C" __declspec(dllexport) void __stdcall DLLStop(void) {
    if (g_thread) WaitForSingleObject(g_thread, 10000), CloseHandle(g_thread);
    CloseHandle(g_attached);
    CloseHandle(g_last_echo);
    DeleteCriticalSection(&g_lock);
}
