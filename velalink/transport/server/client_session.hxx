// One open client: created by a successful Open on a connection, destroyed
// when the connection closes or the server stops. Its end tells the client
// with the quit message, then every request family forgets it; the close poll
// takes those steps within its budget (EndStep), the destructor any left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velalink {

class ClientSession {
public:
    ClientSession(int32_t connection_index, int32_t client_number);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // True with the name, protocol version and compatibility flag set; otherwise
    // exception 5 (index 0) to the current client.
    bool CheckClientVersion(uint32_t protocol_version, const char* application_name, uint32_t tag, uint32_t major,
                            uint32_t minor, uint32_t build_major, uint32_t build_minor);

    // One step of the session's end: the quit message (its requests stop answering, it leaves the server's
    // clients), then one request family's end. True once every step is done.
    bool EndStep();
    // Whether every step of its end is done.
    bool Ended() const;

    int32_t connection_index() const { return connection_index_; }
    int32_t client_number() const { return client_number_; }
    const std::string& application_name() const { return application_name_; }
    uint32_t protocol_version() const { return protocol_version_; }
    bool compatibility() const { return (compatibility_ & 1) != 0; }

private:
    int32_t connection_index_;
    int32_t client_number_;
    std::string application_name_;
    uint32_t protocol_version_ = 0;
    uint8_t compatibility_ = 0;
    size_t end_steps_ = 0;  // of the session's end, done
};

}  // namespace velalink
