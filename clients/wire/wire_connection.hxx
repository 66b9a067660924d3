// Connections of the client-side wire library: one byte stream to the VelaLink
// server over TCP (IPv4 or IPv6 loopback, at the port the server published
// under HKEY_CURRENT_USER) or over a named pipe, with framed reads that wait
// at most a given time. Writes hand the bytes to one system call each, so a
// caller decides how messages are grouped or split on the wire.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "clients/wire/wire_messages.hxx"

namespace vlwire {

// The server's default pipe.
constexpr const char* kDefaultPipe = "\\\\.\\pipe\\Kestrom Velatrix v3\\VelaLink";

// The port the server published for its automatic TCP endpoint of that family
// (the value "VelaLink_Port_IPv4" or "VelaLink_Port_IPv6"); 0 when none.
unsigned published_port(bool ipv6);

class Connection {
public:
    virtual ~Connection() = default;
    // Writes all bytes with one call (or as few as the system allows); false when the stream is gone.
    virtual bool write(const void* data, size_t size) = 0;
    bool write(const Bytes& bytes) { return write(bytes.data(), bytes.size()); }
    // The next whole message, waiting at most timeout_ms; nothing on time-out,
    // when the peer closed, or after a framing fault (see closed()).
    std::optional<Message> read(DWORD timeout_ms);
    // True once the peer closed the stream or a read or framing fault ended it.
    bool closed() const { return closed_; }
    // Ends the stream from this side.
    virtual void close() = 0;
    virtual std::string describe() const = 0;

protected:
    // Up to size bytes, waiting at most timeout_ms: the count, 0 on time-out, -1 when the stream ended.
    virtual int read_some(void* buffer, size_t size, DWORD timeout_ms) = 0;
    bool closed_ = false;

private:
    Framer framer_;
};

// A TCP connection to the loopback address of the family (AF_INET or AF_INET6)
// at port, with TCP_NODELAY; null and the reason in error when it fails.
std::unique_ptr<Connection> connect_tcp(int family, unsigned port, std::string* error = nullptr);
// A connection to a named pipe, waiting up to timeout_ms for a free instance.
std::unique_ptr<Connection> connect_pipe(const std::string& name = kDefaultPipe, DWORD timeout_ms = 5000,
                                         std::string* error = nullptr);

// Sends a request and waits for the next message; a helper for request-reply exchanges.
std::optional<Message> exchange(Connection& connection, const Bytes& request, DWORD timeout_ms);

}  // namespace vlwire
