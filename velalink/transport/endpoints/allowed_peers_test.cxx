// The AllowedPeers list: what reads as an address or a prefix, which peers it
// lets in, and how a peer's address is written in the trace.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "velalink/transport/endpoints/allowed_peers.hxx"

namespace {

using velalink::AllowedPeers;

sockaddr_storage v4(BYTE a, BYTE b, BYTE c, BYTE d) {
    sockaddr_storage s{};
    auto* in = reinterpret_cast<sockaddr_in*>(&s);
    in->sin_family = AF_INET;
    in->sin_port = htons(5000);
    const BYTE bytes[4] = {a, b, c, d};
    memcpy(&in->sin_addr, bytes, 4);
    return s;
}

// groups: the eight 16-bit groups, most significant first.
sockaddr_storage v6(std::initializer_list<unsigned> groups, ULONG zone = 0) {
    sockaddr_storage s{};
    auto* in = reinterpret_cast<sockaddr_in6*>(&s);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(5000);
    in->sin6_scope_id = zone;
    int i = 0;
    for (unsigned g : groups) {
        in->sin6_addr.s6_addr[2 * i] = static_cast<BYTE>(g >> 8);
        in->sin6_addr.s6_addr[2 * i + 1] = static_cast<BYTE>(g & 0xFF);
        ++i;
    }
    return s;
}

const sockaddr* as(const sockaddr_storage& s) { return reinterpret_cast<const sockaddr*>(&s); }

TEST(AllowedPeers, ListsThatReadAndEntriesThatDoNot) {
    struct Case {
        const char* list;
        const char* bad;  // null: the list reads
    } cases[] = {
        {"10.0.0.5, 192.168.1.0/24, fd00::/8", nullptr},
        {"10.0.0.5", nullptr},
        {"  10.0.0.5\t,\t10.0.0.6  ", nullptr},
        {"0.0.0.0/0", nullptr},
        {"::/0", nullptr},
        {"::", nullptr},
        {"::1", nullptr},
        {"1::", nullptr},
        {"1:2:3:4:5:6:7::", nullptr},
        {"1:2:3:4:5:6:7:8", nullptr},
        {"FD77::ABCD/64", nullptr},
        {"::ffff:10.0.0.1", nullptr},
        {"64:ff9b::192.0.2.33/128", nullptr},
        {"10.0.0.5/32, 10.0.0.5/0", nullptr},
        {"10.0.0.300", "10.0.0.300"},
        {"10.0.0.5, 10.0.0", "10.0.0"},
        {"10.0.0.5.1", "10.0.0.5.1"},
        {"010.0.0.5", "010.0.0.5"},
        {"10.0.0.5/33", "10.0.0.5/33"},
        {"10.0.0.5/", "10.0.0.5/"},
        {"10.0.0.5/-1", "10.0.0.5/-1"},
        {"10.0.0.5/2 4", "10.0.0.5/2 4"},
        {"fd00::/129", "fd00::/129"},
        {"fd00:::1", "fd00:::1"},
        {"fd00::1::2", "fd00::1::2"},
        {"1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
        {"1:2:3:4:5:6:7", "1:2:3:4:5:6:7"},
        {"1:2:3:4:5:6:7:8::", "1:2:3:4:5:6:7:8::"},
        {":1::2", ":1::2"},
        {"1::2:", "1::2:"},
        {"12345::", "12345::"},
        {"fe80::1%3", "fe80::1%3"},
        {"g::1", "g::1"},
        {"1:2:3:4:5:6:7:1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4"},
        {"::1.2.3.4:5", "::1.2.3.4:5"},
        {"peer.example", "peer.example"},
        {"10.0.0.5,", ""},
        {"10.0.0.5,,10.0.0.6", ""},
        {"10.0.0.5 10.0.0.6", "10.0.0.5 10.0.0.6"},
        {"10.0.0.5; 10.0.0.6", "10.0.0.5; 10.0.0.6"},
    };
    for (const Case& c : cases) {
        AllowedPeers peers;
        std::string bad = "<untouched>";
        EXPECT_EQ(c.bad == nullptr, peers.Parse(c.list, &bad)) << c.list;
        EXPECT_FALSE(peers.too_many()) << c.list;
        if (c.bad) {
            EXPECT_EQ(c.bad, bad) << c.list;
        }
    }
}

TEST(AllowedPeers, AListPastItsBoundIsRefusedWhole) {
    std::string list;
    for (size_t i = 0; i <= velalink::kMaxAllowedPeers; ++i) list += (i ? "," : "") + std::string("10.0.0.1");
    AllowedPeers peers;
    std::string bad = "<untouched>";
    EXPECT_FALSE(peers.Parse(list, &bad));
    EXPECT_TRUE(peers.too_many());
    EXPECT_EQ("", bad);
    EXPECT_EQ(0u, peers.size());
    list.erase(list.rfind(','));
    EXPECT_TRUE(peers.Parse(list, &bad));
    EXPECT_FALSE(peers.too_many());
    EXPECT_EQ(velalink::kMaxAllowedPeers, peers.size());
}

TEST(AllowedPeers, LetsInListedAddressesPrefixesAndTheLoopbackOnly) {
    AllowedPeers peers;
    ASSERT_TRUE(peers.Parse("10.0.0.5, 192.168.1.77/24, fd00::/8, 2001:db8::42, 172.16.0.0/12", nullptr));
    struct Case {
        sockaddr_storage peer;
        bool allowed;
        const char* what;
    } cases[] = {
        {v4(10, 0, 0, 5), true, "a listed address"},
        {v4(10, 0, 0, 6), false, "its neighbour"},
        {v4(192, 168, 1, 0), true, "the first of a prefix"},
        {v4(192, 168, 1, 255), true, "the last of a prefix (host bits of the entry ignored)"},
        {v4(192, 168, 2, 1), false, "past a prefix"},
        {v4(172, 31, 255, 255), true, "a prefix not on a byte boundary, last"},
        {v4(172, 32, 0, 0), false, "a prefix not on a byte boundary, past"},
        {v4(127, 0, 0, 1), true, "IPv4 loopback"},
        {v4(127, 9, 8, 7), true, "anywhere in 127.0.0.0/8"},
        {v6({0, 0, 0, 0, 0, 0, 0, 1}), true, "IPv6 loopback"},
        {v6({0xFD12, 0, 0, 0, 0, 0, 0, 9}), true, "in fd00::/8"},
        {v6({0xFE80, 0, 0, 0, 0, 0, 0, 9}, 3), false, "link-local, not listed"},
        {v6({0x2001, 0xDB8, 0, 0, 0, 0, 0, 0x42}), true, "a listed IPv6 address"},
        {v6({0x2001, 0xDB8, 0, 0, 0, 0, 0, 0x43}), false, "its IPv6 neighbour"},
        {v6({0, 0, 0, 0, 0, 0xFFFF, 0x0A00, 0x0005}), true, "IPv4-mapped listed address"},
        {v6({0, 0, 0, 0, 0, 0xFFFF, 0x0A00, 0x0006}), false, "IPv4-mapped unlisted address"},
        {v6({0, 0, 0, 0, 0, 0xFFFF, 0x7F00, 0x0001}), true, "IPv4-mapped loopback"},
        {v6({0, 0, 0, 0, 0, 0, 0x0A00, 0x0005}), false, "IPv4-compatible form is not IPv4"},
        {v6({0, 0, 0, 0, 0, 0, 0, 0}), false, "the unspecified address"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.allowed, peers.Allows(as(c.peer))) << c.what;

    AllowedPeers none;  // no list: the loopback only
    EXPECT_TRUE(none.Allows(as(v4(127, 0, 0, 1))));
    EXPECT_TRUE(none.Allows(as(v6({0, 0, 0, 0, 0, 0, 0, 1}))));
    EXPECT_FALSE(none.Allows(as(v4(10, 0, 0, 5))));
    EXPECT_FALSE(none.Allows(nullptr));

    AllowedPeers everyone;
    ASSERT_TRUE(everyone.Parse("0.0.0.0/0, ::/0", nullptr));
    EXPECT_TRUE(everyone.Allows(as(v4(8, 8, 8, 8))));
    EXPECT_TRUE(everyone.Allows(as(v6({0x2A00, 1, 2, 3, 4, 5, 6, 7}))));
}

TEST(AllowedPeers, PeerTextIsTheAddressAlone) {
    EXPECT_EQ("10.77.0.3", velalink::peer_text(as(v4(10, 77, 0, 3))));
    EXPECT_EQ("fd77::1:3", velalink::peer_text(as(v6({0xFD77, 0, 0, 0, 0, 0, 1, 3}))));
    EXPECT_EQ("::1", velalink::peer_text(as(v6({0, 0, 0, 0, 0, 0, 0, 1}))));
    EXPECT_EQ("::", velalink::peer_text(as(v6({0, 0, 0, 0, 0, 0, 0, 0}))));
    EXPECT_EQ("fe80::9", velalink::peer_text(as(v6({0xFE80, 0, 0, 0, 0, 0, 0, 9}, 3))));
    EXPECT_EQ("1:0:2::3", velalink::peer_text(as(v6({1, 0, 2, 0, 0, 0, 0, 3}))));
    EXPECT_EQ("1:2:3:4:5:6:7:0", velalink::peer_text(as(v6({1, 2, 3, 4, 5, 6, 7, 0}))));
    EXPECT_EQ("1::4:0:0:7:8", velalink::peer_text(as(v6({1, 0, 0, 4, 0, 0, 7, 8}))));
    EXPECT_EQ("10.0.0.5", velalink::peer_text(as(v6({0, 0, 0, 0, 0, 0xFFFF, 0x0A00, 0x0005}))));
}

}  // namespace
