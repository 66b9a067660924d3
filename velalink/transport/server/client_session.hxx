// One open client: created by a successful Open on a connection, destroyed
// when the connection closes or the server stops. Its destruction tells the
// client with the quit message.
#pragma once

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
};

}  // namespace velalink
