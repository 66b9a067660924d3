// A connection over a socket or pipe that the test made itself, whose
// delivered messages are recorded, and the client-side helpers the tests use.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "velalink/transport/connections/comm_connection.hxx"
#include "velalink/transport/connections/transport_state.hxx"

namespace connection_test {

using Bytes = std::string;

// A message of the given total size: size word, then a counting pattern from seed.
inline Bytes message(DWORD size, int seed = 0) {
    Bytes m(size, '\0');
    for (DWORD i = 4; i < size; ++i) m[i] = static_cast<char>(seed + i);
    if (size >= 4) memcpy(&m[0], &size, 4);
    return m;
}
inline Bytes size_word(DWORD n) { return Bytes(reinterpret_cast<const char*>(&n), 4); }

class RecordingConnection : public velalink::CommConnection {
public:
    using CommConnection::CommConnection;
    int Deliver(velalink::PendingMessage* m, DWORD generation) override {
        if (on_deliver) on_deliver();
        std::lock_guard<std::mutex> hold(lock);
        received.emplace_back(reinterpret_cast<const char*>(m->data), m->size);
        generations.push_back(generation);
        return 0;
    }
    // Adopted connected: no accept to complete.
    void OnAccepted() override {}
    void OnAcceptComplete() override {}
    // Takes a connected handle for a new tenure and posts the first read.
    void Adopt(HANDLE h) {
        handle = h;
        Rearm();
        state = velalink::CONNECTION_CONNECTED;
        BindIoCompletionCallback(h, CommServer_OnIoComplete, 0);
        PostReceive();
    }
    std::vector<Bytes> messages() {
        std::lock_guard<std::mutex> hold(lock);
        return received;
    }
    std::mutex lock;
    std::vector<Bytes> received;
    std::vector<DWORD> generations;  // of the read that delivered each message
    std::function<void()> on_deliver;  // runs on the completing thread before the message is kept
};

inline bool wait_until(const std::function<bool()>& done, DWORD ms = 5000) {
    for (DWORD waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        Sleep(5);
    }
    return done();
}

inline void send_all(SOCKET s, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        ASSERT_GT(n, 0) << WSAGetLastError();
        sent += n;
    }
}

inline Bytes recv_exactly(SOCKET s, size_t count) {
    Bytes out;
    char chunk[4096];
    while (out.size() < count) {
        const int n = recv(s, chunk, static_cast<int>(std::min(sizeof(chunk), count - out.size())), 0);
        if (n <= 0) break;
        out.append(chunk, n);
    }
    return out;
}

// A message block (as the transport takes them) holding these bytes.
inline void* block_of(const Bytes& bytes) {
    void* block = velalink::alloc_message_block(static_cast<DWORD>(bytes.size()));
    memcpy(block, bytes.data(), bytes.size());
    return block;
}

// A client connected to the loopback port over IPv4, Nagle off; INVALID_SOCKET when refused.
inline SOCKET connect_loopback(WORD port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
    return s;
}

// A connected pair over loopback: the client's blocking socket and the
// server's overlapped one.
inline void socket_pair(SOCKET* client, SOCKET* server) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_EQ(listen(listener, 1), 0);
    *client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
    ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    *server = accept(listener, nullptr, nullptr);
    ASSERT_NE(*server, INVALID_SOCKET);
    closesocket(listener);
}

class ConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
        baseline = velalink::live_connection_count();
    }
    void TearDown() override {
        for (SOCKET s : clients) closesocket(s);
        for (auto* c : connections) {
            c->Close(velalink::CLOSE_BY_TRANSPORT, 0);
            c->release_io();
        }
        // Every outstanding I/O completes and the objects go.
        EXPECT_TRUE(wait_until([&] { return velalink::live_connection_count() == baseline; }));
        velalink::take_closed_flag();
        WSACleanup();
    }
    // A socket connection with that receive limit, connected to a client of the test.
    RecordingConnection* socket_connection(DWORD limit, SOCKET* client) {
        SOCKET server = INVALID_SOCKET;
        socket_pair(client, &server);
        clients.push_back(*client);
        auto* c = new RecordingConnection(velalink::CONNECTION_SOCKET);
        c->Init(true, reinterpret_cast<HANDLE>(server), AF_INET, limit, false);
        c->Adopt(reinterpret_cast<HANDLE>(server));
        connections.push_back(c);
        return c;
    }
    LONG baseline = 0;
    std::vector<SOCKET> clients;
    std::vector<RecordingConnection*> connections;
};

}  // namespace connection_test
