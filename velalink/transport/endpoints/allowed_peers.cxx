#include "velalink/transport/endpoints/allowed_peers.hxx"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four decimal parts of 0 to 255; a part with a leading zero is refused, as it
// would read as octal elsewhere.
bool parse_ipv4(const std::string& text, BYTE out[4]) {
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        const size_t begin = at;
        unsigned value = 0;
        while (at < text.size() && is_digit(text[at]) && at - begin < 3) value = value * 10 + unsigned(text[at++] - '0');
        const size_t digits = at - begin;
        if (digits == 0 || value > 255 || (digits > 1 && text[begin] == '0')) return false;
        out[part] = static_cast<BYTE>(value);
    }
    return at == text.size();
}

// Eight groups of one to four hex digits, "::" once for a run of zero groups,
// and an IPv4 address in place of the last two groups.
bool parse_ipv6(const std::string& text, BYTE out[16]) {
    WORD head[8], tail[8];
    int heads = 0, tails = 0;
    bool gap = false;
    size_t at = 0;
    const size_t n = text.size();
    if (text.compare(0, 2, "::") == 0) {
        gap = true;
        at = 2;
    } else if (n == 0 || text[0] == ':') {
        return false;
    }
    while (at < n) {
        size_t end = at;
        while (end < n && text[end] != ':') ++end;
        const std::string token = text.substr(at, end - at);
        if (token.empty()) return false;
        WORD* groups = gap ? tail : head;
        int& count = gap ? tails : heads;
        if (token.find('.') != std::string::npos) {
            BYTE v4[4];
            if (end != n || heads + tails > 6 || !parse_ipv4(token, v4)) return false;
            groups[count++] = static_cast<WORD>(v4[0] << 8 | v4[1]);
            groups[count++] = static_cast<WORD>(v4[2] << 8 | v4[3]);
            at = end;
            break;
        }
        if (token.size() > 4 || heads + tails >= 8) return false;
        unsigned value = 0;
        for (char c : token) {
            const int digit = hex_value(c);
            if (digit < 0) return false;
            value = value * 16 + unsigned(digit);
        }
        groups[count++] = static_cast<WORD>(value);
        if (end == n) {
            at = end;
            break;
        }
        if (end + 1 < n && text[end + 1] == ':') {
            if (gap) return false;
            gap = true;
            at = end + 2;
            continue;
        }
        at = end + 1;
        if (at == n) return false;  // a single colon at the end
    }
    // "::" stands for one zero group at least.
    if (gap ? heads + tails > 7 : heads + tails != 8) return false;
    WORD groups[8] = {};
    for (int i = 0; i < heads; ++i) groups[i] = head[i];
    for (int i = 0; i < tails; ++i) groups[8 - tails + i] = tail[i];
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<BYTE>(groups[i] >> 8);
        out[2 * i + 1] = static_cast<BYTE>(groups[i] & 0xFF);
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

const BYTE kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// The peer's family and address bytes, an IPv4-mapped IPv6 address taken as IPv4; false for other families.
bool peer_bytes(const sockaddr* address, int* family, BYTE out[16]) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        memcpy(out, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        *family = AF_INET;
        return true;
    }
    if (address->sa_family != AF_INET6) return false;
    const BYTE* v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    if (memcmp(v6, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        memcpy(out, v6 + 12, 4);
        *family = AF_INET;
        return true;
    }
    memcpy(out, v6, 16);
    *family = AF_INET6;
    return true;
}

bool prefix_matches(const PeerPrefix& prefix, int family, const BYTE* bytes) {
    if (prefix.family != family) return false;
    const int whole = prefix.length / 8;
    if (memcmp(prefix.bytes, bytes, static_cast<size_t>(whole)) != 0) return false;
    const int rest = prefix.length % 8;
    if (rest == 0) return true;
    const BYTE mask = static_cast<BYTE>(0xFF << (8 - rest));
    return (bytes[whole] & mask) == prefix.bytes[whole];
}

}  // namespace

bool parse_peer_prefix(const std::string& entry, PeerPrefix* out) {
    PeerPrefix prefix;
    const size_t slash = entry.find('/');
    const std::string address = entry.substr(0, slash);
    const bool v6 = address.find(':') != std::string::npos;
    prefix.family = v6 ? AF_INET6 : AF_INET;
    const int most = v6 ? 128 : 32;
    if (!(v6 ? parse_ipv6(address, prefix.bytes) : parse_ipv4(address, prefix.bytes))) return false;
    prefix.length = most;
    if (slash != std::string::npos) {
        const std::string bits = entry.substr(slash + 1);
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        prefix.length = atoi(bits.c_str());
        if (prefix.length > most) return false;
    }
    // The host part of a prefix ("10.0.0.5/24") does not count.
    for (int bit = prefix.length; bit < most; ++bit) prefix.bytes[bit / 8] &= static_cast<BYTE>(~(0x80 >> (bit % 8)));
    *out = prefix;
    return true;
}

bool AllowedPeers::Parse(const std::string& text, std::string* bad) {
    prefixes_.clear();
    too_many_ = false;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string entry = trimmed(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        PeerPrefix prefix;
        too_many_ = prefixes_.size() >= kMaxAllowedPeers;
        if (too_many_ || !parse_peer_prefix(entry, &prefix)) {
            if (bad) *bad = too_many_ ? std::string() : entry;
            prefixes_.clear();
            return false;
        }
        prefixes_.push_back(prefix);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

bool AllowedPeers::Allows(const sockaddr* peer) const {
    if (peer_is_loopback(peer)) return true;
    int family = 0;
    BYTE bytes[16];
    if (!peer_bytes(peer, &family, bytes)) return false;
    for (const PeerPrefix& prefix : prefixes_)
        if (prefix_matches(prefix, family, bytes)) return true;
    return false;
}

bool peer_is_loopback(const sockaddr* address) {
    int family = 0;
    BYTE bytes[16];
    if (!peer_bytes(address, &family, bytes)) return false;
    if (family == AF_INET) return bytes[0] == 127;  // 127.0.0.0/8
    static const BYTE kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return memcmp(bytes, kLoopback6, 16) == 0;
}

std::string peer_text(const sockaddr* address) {
    int family = 0;
    BYTE bytes[16];
    if (!peer_bytes(address, &family, bytes)) return "(unknown address)";
    char text[48];
    if (family == AF_INET) {  // an IPv4-mapped peer too
        snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return text;
    }
    const BYTE* v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = unsigned(v6[2 * i] << 8 | v6[2 * i + 1]);
    int best = -1, best_length = 1;  // a single zero group stays "0"
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > best_length) best = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            out += "::";
            i += best_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        snprintf(text, sizeof text, "%x", groups[i]);
        out += text;
    }
    return out;
}

bool PeerGuard::Admit(const sockaddr* peer) {
    if (allowed.Allows(peer)) return true;
    if (InterlockedIncrement(&refused) == 1) {
        lstrcpynA(first_refused_, peer_text(peer).c_str(), sizeof first_refused_);
        InterlockedExchange(&first_kept_, 1);
    }
    return false;
}

void PeerGuard::TraceFirstRefusal() {
    if (InterlockedCompareExchange(&first_kept_, 2, 1) != 1 || trace_level > TRACE_LEVEL_WARNING) return;
    trace_print(0, TRACE_NO_INDEX,
                "Server: %s refused a connection from %s: the address is not in the endpoint's AllowedPeers. "
                "To let that peer in, add it (or a prefix holding it) to AllowedPeers of this endpoint in "
                "VelaLink.xml. Later refusals of this endpoint are counted, not written.",
                endpoint.c_str(), first_refused_);
}

}  // namespace velalink
