// The peers a TCP endpoint lets in. The protocol has no login: an endpoint
// that listens beyond the loopback takes only the peers its "AllowedPeers"
// list names (addresses and prefixes, IPv4 and IPv6, separated by commas:
// "10.0.0.5, 192.168.1.0/24, fd00::/8"), and loopback peers always. Without a
// list it takes loopback peers only.
//
// A refused peer's connection is closed as its accept completes, before any
// of its bytes is read, and its slot waits for the next peer at once. The
// first refusal of an endpoint writes one trace line (at the main thread's next
// turn); later ones are counted and their number written when the transport stops.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

namespace velalink {

// Entries one endpoint's list may hold.
constexpr size_t kMaxAllowedPeers = 256;

struct PeerPrefix {
    int family = 0;     // AF_INET or AF_INET6
    BYTE bytes[16]{};   // network order; the bits past the length are clear
    int length = 0;     // leading bits that must match
};

class AllowedPeers {
public:
    // Reads a list; false with the first entry that is neither an address nor
    // a prefix in *bad (an empty entry is one too), or, with too_many() and an
    // empty *bad, when it holds more than kMaxAllowedPeers entries.
    bool Parse(const std::string& text, std::string* bad);
    bool too_many() const { return too_many_; }
    // A loopback peer, or one in a listed prefix (IPv4-mapped IPv6 peers are
    // taken as their IPv4 address).
    bool Allows(const sockaddr* peer) const;
    size_t size() const { return prefixes_.size(); }

private:
    std::vector<PeerPrefix> prefixes_;
    bool too_many_ = false;
};

bool parse_peer_prefix(const std::string& entry, PeerPrefix* out);
bool peer_is_loopback(const sockaddr* address);
// The address without port or zone: dotted IPv4, IPv6 in hex groups with the longest run of zero groups as "::".
std::string peer_text(const sockaddr* address);

// One endpoint's check of its peers, shared by the slots of all its listening sockets.
struct PeerGuard {
    AllowedPeers allowed;
    std::string endpoint;  // how the trace names the endpoint: "Scope=global, Protocol=IPv4, Port=5000"
    volatile LONG refused = 0;

    // True when the peer may come in; otherwise the refusal is counted and the first one kept for the trace.
    // Called on the completion threads.
    bool Admit(const sockaddr* peer);
    // Main thread: traces the first refusal once it was kept (the trace is the main thread's).
    void TraceFirstRefusal();

private:
    char first_refused_[64] = {};  // the first refused peer's address, written once
    volatile LONG first_kept_ = 0;  // 1 once it is written, 2 once traced
};

}  // namespace velalink
