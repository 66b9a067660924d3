// The VelaLink demo client: one client's conversation with the server, over
// TCP and over the named pipe, printed request by request and reply by reply.
//
//   velalink_demo --host <host.exe>   starts the host as a server, talks to it, stops it
//   velalink_demo                     talks to a server that is already running
//                                     (ports from HKEY_CURRENT_USER, the default pipe)
//   --seconds <n>                     how long to watch the periodic replies (default 4)
//
// It is built on the client-side wire library alone (clients/wire): the
// server is seen only through its bytes.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"

using namespace vlwire;

namespace {

// The server's texts are 8-bit Windows-1252; the terminal wants UTF-8.
std::string printable(const std::string& text) {
    wchar_t wide[1024];
    const int n = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide, 1024);
    char out[3072];
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
    return std::string(out, m > 0 ? m : 0);
}

void say(const std::string& line) { std::printf("demo: %s\n", printable(line).c_str()); }

// The datums the demo defines on the user aircraft, in definition order.
struct Datum {
    const char* name;
    const char* units;
    const char* label;
    const char* unit_label;
    int decimals;
};
constexpr Datum kDatums[] = {
    {"PLANE ALTITUDE", "feet", "altitude", " ft", 1},
    {"PLANE LATITUDE", "degrees", "latitude", " deg", 6},
    {"PLANE LONGITUDE", "degrees", "longitude", " deg", 6},
    {"PLANE HEADING DEGREES TRUE", "degrees", "heading", " deg", 2},
    {"AIRSPEED TRUE", "knots", "true airspeed", " kt", 2},
};
constexpr uint32_t kDefineId = 1;

// A reply, decoded; object data of the demo's definition with its values.
std::string decode(const Message& m) {
    std::string line = describe(m);
    if (m.id() == kReplyObjectData && m.u32(20) == kDefineId) {
        line += ":";
        size_t at = kObjectDataHeaderSize;
        for (const Datum& d : kDatums) {
            char value[96];
            std::snprintf(value, sizeof value, " %s %.*f%s", d.label, d.decimals, m.f64(at), d.unit_label);
            line += value;
            at += 8;
        }
    }
    return line;
}

class Session {
public:
    Session(Connection& connection, const char* tag) : c_(connection), tag_(tag) {}

    // Sends one request and says so.
    bool send(const Bytes& request, const std::string& what) {
        const Message m(request);
        char head[256];
        std::snprintf(head, sizeof head, "%s > %s (send id %u, %u bytes)", tag_, what.c_str(), m.u32(12), m.size());
        say(head);
        return c_.write(request);
    }
    // Prints every reply arriving within ms; the number printed.
    int watch(DWORD ms, uint32_t until_id = 0) {
        int n = 0;
        const DWORD start = GetTickCount();
        for (DWORD spent = 0; spent < ms; spent = GetTickCount() - start) {
            auto m = c_.read(ms - spent);
            if (!m) break;
            say(std::string(tag_) + " < " + decode(*m));
            ++n;
            if (until_id && m->id() == until_id) break;
        }
        if (c_.closed()) say(std::string(tag_) + " (the server closed the connection)");
        return n;
    }
    uint32_t next() { return ++send_id_; }

private:
    Connection& c_;
    const char* tag_;
    uint32_t send_id_ = 0;
};

bool open_session(Session& s) {
    s.send(open_request(s.next(), "VelaLink demo client"), "Open \"VelaLink demo client\", protocol 21, client 3.0.0.0");
    return s.watch(5000, kReplyOpen) > 0;
}

// Over TCP: the user aircraft's datums once, then every second, and the "1sec" system event.
bool tcp_conversation(unsigned port, int family, DWORD seconds) {
    std::string error;
    auto connection = connect_tcp(family, port, &error);
    if (!connection) return say("cannot connect over TCP: " + error), false;
    say("connected over " + connection->describe());
    Session s(*connection, "[tcp] ");
    if (!open_session(s)) return false;
    s.send(test_request(s.next(), 1), "Test, type 1");
    s.watch(3000, kReplyTestEcho);
    for (const Datum& d : kDatums)
        s.send(add_to_data_definition(s.next(), kDefineId, d.name, d.units, kFloat64),
               std::string("AddToDataDefinition define 1: \"") + d.name + "\" in " + d.units + ", 64-bit float");
    s.send(request_data_on_sim_object(s.next(), 1, kDefineId, kUserObject, kOnce),
           "RequestDataOnSimObject request 1, define 1, user aircraft, once");
    s.watch(3000, kReplyObjectData);
    s.send(request_data_on_sim_object(s.next(), 2, kDefineId, kUserObject, kSecond),
           "RequestDataOnSimObject request 2, define 1, user aircraft, every second");
    s.send(subscribe_to_system_event(s.next(), 10, "1sec"), "SubscribeToSystemEvent event 10, \"1sec\"");
    say("[tcp]   ... watching the replies for " + std::to_string(seconds) + " s");
    s.watch(seconds * 1000);
    s.send(close_request(s.next()), "Close");
    connection->close();
    say("[tcp]   connection closed");
    return true;
}

// Over the named pipe: a client event through a notification group and a
// refused request. The session stays open: the caller ends it.
bool pipe_conversation(Session& s) {
    if (!open_session(s)) return false;
    s.send(test_request(s.next(), 2), "Test, type 2");
    s.watch(3000, kReplyTestEcho);
    s.send(map_client_event_to_sim_event(s.next(), 1, "Demo.Ping"), "MapClientEventToSimEvent event 1, \"Demo.Ping\"");
    s.send(add_client_event_to_notification_group(s.next(), 1, 1), "AddClientEventToNotificationGroup group 1, event 1");
    s.send(set_notification_group_priority(s.next(), 1, 1), "SetNotificationGroupPriority group 1, priority 1");
    // Sent at priority 1, the group's own: a group hears the events that run at or below its priority.
    s.send(transmit_client_event(s.next(), kUserObject, 1, 42, 1, 0x10),
           "TransmitClientEvent event 1, data 42, at priority 1 (flag 0x10)");
    s.watch(3000, kReplyEvent);
    s.send(request_data_on_sim_object(s.next(), 3, 99, kUserObject, kOnce),
           "RequestDataOnSimObject request 3, define 99 (never defined), once");
    s.watch(3000, kReplyException);
    return true;
}

DWORD WINAPI stop_host(void* host) { return static_cast<HostProcess*>(host)->stop(60000); }

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::string host_path;
    DWORD seconds = 4;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--host") && i + 1 < argc) {
            host_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            const char* text = argv[++i];
            char* end = nullptr;
            seconds = std::strtoul(text, &end, 10);
            if (!std::isdigit(static_cast<unsigned char>(*text)) || *end || seconds == 0 || seconds > 600)
                return std::printf("demo: --seconds wants a number of seconds from 1 to 600, not \"%s\"\n", text), 2;
        } else {
            std::printf("usage: velalink_demo [--host <host.exe>] [--seconds <n>]\n");
            return 2;
        }
    }

    HostProcess host;
    unsigned port4 = 0, port6 = 0;
    std::string pipe = kDefaultPipe;
    if (!host_path.empty()) {
        say("starting " + host_path + " -SERVE");
        if (!host.start(host_path, "", stdout, "  | ")) return say("cannot start the host: " + host.error()), 1;
        if (!host.wait_ready(120000)) return say("the host did not come up"), host.stop(), 1;
        port4 = host.port_v4(), port6 = host.port_v6();
    } else {
        port4 = published_port(false), port6 = published_port(true);
        if (!port4 && !port6)
            return say("no VelaLink server serves in this Wine prefix (no port published under "
                       "HKCU\\Software\\Kestrom\\Velatrix v3): start the host with bash demo.sh --host-only -SERVE "
                       "and run this client with WINEPREFIX set to the prefix it prints, or give --host <host.exe>"),
                   1;
    }
    say("server ports: IPv4 " + std::to_string(port4) + ", IPv6 " + std::to_string(port6) + "; pipe " + pipe);

    bool ok = port4 ? tcp_conversation(port4, AF_INET, seconds) : tcp_conversation(port6, AF_INET6, seconds);

    std::string error;
    auto connection = connect_pipe(pipe, 5000, &error);
    if (!connection) {
        say("cannot connect over the pipe: " + error);
        if (!host_path.empty()) host.stop();
        return 1;
    }
    say("connected over " + connection->describe());
    Session s(*connection, "[pipe]");
    ok = pipe_conversation(s) && ok;

    if (!host_path.empty()) {
        say("[pipe]  stopping the host while this session is open: its main window is closed");
        HANDLE stopper = CreateThread(nullptr, 0, stop_host, &host, 0, nullptr);
        ok = s.watch(30000, kReplyQuit) > 0 && ok;  // the quit message comes with the shut-down
        WaitForSingleObject(stopper, 90000);
        DWORD code = STILL_ACTIVE;
        GetExitCodeThread(stopper, &code);
        CloseHandle(stopper);
        say("host exit status " + std::to_string(code));
        ok = ok && code == 0;
    } else {
        s.send(close_request(s.next()), "Close");
    }
    say(ok ? "done" : "failed");
    return ok ? 0 : 1;
}
