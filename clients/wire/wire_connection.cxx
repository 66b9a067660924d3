#include "clients/wire/wire_connection.hxx"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vlwire {

namespace {

std::string error_text(const char* what, DWORD code) {
    char line[128];
    std::snprintf(line, sizeof line, "%s failed (error %lu)", what, code);
    return line;
}

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool winsock_started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

class SocketConnection final : public Connection {
public:
    SocketConnection(SOCKET s, std::string name) : socket_(s), name_(std::move(name)) {}
    ~SocketConnection() override { close(); }

    bool write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0 && socket_ != INVALID_SOCKET) {
            const int sent = send(socket_, p, static_cast<int>(size), 0);
            if (sent <= 0) return false;
            p += sent, size -= static_cast<size_t>(sent);
        }
        return size == 0;
    }

    void close() override {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

    std::string describe() const override { return name_; }

protected:
    int read_some(void* buffer, size_t size, DWORD timeout_ms) override {
        if (socket_ == INVALID_SOCKET) return -1;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
        const int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0) return 0;
        if (ready < 0) return -1;
        const int got = recv(socket_, static_cast<char*>(buffer), static_cast<int>(size), 0);
        return got > 0 ? got : -1;
    }

private:
    SOCKET socket_;
    std::string name_;
};

class PipeConnection final : public Connection {
public:
    PipeConnection(HANDLE pipe, std::string name) : pipe_(pipe), name_(std::move(name)) {
        read_io_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        write_io_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~PipeConnection() override {
        close();
        CloseHandle(read_io_.hEvent);
        CloseHandle(write_io_.hEvent);
    }

    bool write(const void* data, size_t size) override {
        if (pipe_ == INVALID_HANDLE_VALUE) return false;
        ResetEvent(write_io_.hEvent);
        DWORD done = 0;
        if (!WriteFile(pipe_, data, static_cast<DWORD>(size), nullptr, &write_io_) &&
            GetLastError() != ERROR_IO_PENDING)
            return false;
        return GetOverlappedResult(pipe_, &write_io_, &done, TRUE) && done == size;
    }

    void close() override {
        if (pipe_ == INVALID_HANDLE_VALUE) return;
        if (read_pending_) {
            CancelIo(pipe_);
            DWORD done;
            GetOverlappedResult(pipe_, &read_io_, &done, TRUE);
            read_pending_ = false;
        }
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }

    std::string describe() const override { return name_; }

protected:
    // One read stays posted across time-outs: the bytes land in the connection's own buffer.
    int read_some(void* buffer, size_t size, DWORD timeout_ms) override {
        if (pipe_ == INVALID_HANDLE_VALUE) return -1;
        if (!read_pending_) {
            ResetEvent(read_io_.hEvent);
            if (!ReadFile(pipe_, chunk_, sizeof chunk_, nullptr, &read_io_) && GetLastError() != ERROR_IO_PENDING)
                return -1;
            read_pending_ = true;
        }
        if (WaitForSingleObject(read_io_.hEvent, timeout_ms) != WAIT_OBJECT_0) return 0;
        read_pending_ = false;
        DWORD got = 0;
        if (!GetOverlappedResult(pipe_, &read_io_, &got, FALSE) || got == 0) return -1;
        const size_t n = got < size ? got : size;  // size is always the chunk size here
        std::memcpy(buffer, chunk_, n);
        return static_cast<int>(n);
    }

private:
    HANDLE pipe_;
    std::string name_;
    OVERLAPPED read_io_{}, write_io_{};
    bool read_pending_ = false;
    char chunk_[65536];
};

}  // namespace

unsigned published_port(bool ipv6) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kestrom\\Velatrix v3", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    char value[32] = "";
    DWORD size = sizeof value - 1, type = 0;
    const LONG result = RegQueryValueExA(key, ipv6 ? "VelaLink_Port_IPv6" : "VelaLink_Port_IPv4", nullptr, &type,
                                         reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return 0;
    value[size < sizeof value ? size : sizeof value - 1] = 0;
    const unsigned long port = std::strtoul(value, nullptr, 10);
    return port <= 65535 ? static_cast<unsigned>(port) : 0;
}

std::optional<Message> Connection::read(DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (auto message = framer_.next()) return message;
        if (framer_.faulted()) {
            closed_ = true;
            close();
            return std::nullopt;
        }
        if (closed_) return std::nullopt;
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeout_ms) return std::nullopt;
        char chunk[65536];
        const int got = read_some(chunk, sizeof chunk, timeout_ms - spent);
        if (got < 0) {
            closed_ = true;
            return std::nullopt;
        }
        framer_.push(chunk, static_cast<size_t>(got));
    }
}

std::unique_ptr<Connection> connect_tcp(int family, unsigned port, std::string* error) {
    if (!winsock_started()) return set_error(error, "WSAStartup failed"), nullptr;
    if (port == 0 || port > 65535) return set_error(error, "no port"), nullptr;
    sockaddr_storage address{};
    int length = 0;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<u_short>(port));
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<u_short>(port));
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    }
    SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return set_error(error, error_text("socket", WSAGetLastError())), nullptr;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        set_error(error, error_text("connect", WSAGetLastError()));
        closesocket(s);
        return nullptr;
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    char name[64];
    std::snprintf(name, sizeof name, "TCP %s port %u", family == AF_INET6 ? "[::1]" : "127.0.0.1", port);
    return std::make_unique<SocketConnection>(s, name);
}

std::unique_ptr<Connection> connect_pipe(const std::string& name, DWORD timeout_ms, std::string* error) {
    const DWORD start = GetTickCount();
    for (;;) {
        HANDLE pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) return std::make_unique<PipeConnection>(pipe, "pipe " + name);
        const DWORD code = GetLastError();
        const DWORD spent = GetTickCount() - start;
        if ((code != ERROR_PIPE_BUSY && code != ERROR_FILE_NOT_FOUND) || spent >= timeout_ms) {
            set_error(error, error_text("CreateFile of the pipe", code));
            return nullptr;
        }
        if (code == ERROR_PIPE_BUSY)
            WaitNamedPipeA(name.c_str(), timeout_ms - spent);
        else
            Sleep(50);
    }
}

std::optional<Message> exchange(Connection& connection, const Bytes& request, DWORD timeout_ms) {
    if (!connection.write(request)) return std::nullopt;
    return connection.read(timeout_ms);
}

}  // namespace vlwire
