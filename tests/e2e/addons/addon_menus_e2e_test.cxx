// What clients put in front of the user, chosen as the user chooses it, in a
// host of the test's own: the add-ons menu's items and sub-items through a
// WM_COMMAND of the item's id to the host's main window (what the menu system
// sends for a click), and a menu billboard through a click on its item's button.
// Each choice reaches the client that made the entry as reply 4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"
#include "test_support.hxx"
#include "tests/e2e/addons/test_support/host_window.hxx"

namespace {

constexpr DWORD kStartMs = 180000;
constexpr DWORD kWaitMs = 30000;
constexpr uint32_t kEchoType = 0x5EC0;

struct Client {
    std::unique_ptr<vlwire::Connection> connection;
    uint32_t send_id = 0;
    uint32_t next() { return ++send_id; }

    // Sends the request and a Test behind it; true when nothing but the echo came back.
    bool accepted(const vlwire::Bytes& request) {
        if (!connection->write(request) || !connection->write(vlwire::test_request(next(), kEchoType))) return false;
        while (auto m = connection->read(kWaitMs)) {
            if (m->id() == uint32_t(vlwire::kReplyTestEcho) && m->u32(28) == kEchoType) return true;
            ADD_FAILURE() << "answered " << vlwire::describe(*m);
            return false;
        }
        return false;
    }
    // The next event (reply 4) with that event id; other messages are skipped.
    std::optional<vlwire::Message> event(uint32_t event_id) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitMs;)
            if (auto m = connection->read(kWaitMs); m && m->id() == uint32_t(vlwire::kReplyEvent) && m->u32(16) == event_id)
                return m;
        return std::nullopt;
    }
};

Client open_client(const vlwire::HostProcess& host, const char* name) {
    Client c;
    std::string error;
    c.connection = vlwire::connect_tcp(AF_INET, host.port_v4(), &error);
    if (!c.connection) {
        ADD_FAILURE() << "no connection: " << error;
        return c;
    }
    EXPECT_TRUE(c.connection->write(vlwire::open_request(c.next(), name)));
    auto reply = c.connection->read(kWaitMs);
    EXPECT_TRUE(reply && reply->id() == uint32_t(vlwire::kReplyOpen)) << "no Open reply";
    return c;
}

vlwire::Bytes add_item(Client& c, const std::string& text, uint32_t event_id, uint32_t data) {
    return vlwire::RequestBuilder(0xF0000031, c.next()).text(text, 256).u32(event_id).u32(data).finish();
}
vlwire::Bytes add_sub_item(Client& c, uint32_t event_id, const std::string& text, uint32_t sub_id, uint32_t data) {
    return vlwire::RequestBuilder(0xF0000033, c.next()).u32(event_id).text(text, 256).u32(sub_id).u32(data).finish();
}

void expect_event(const std::optional<vlwire::Message>& event, uint32_t data, const char* what) {
    ASSERT_TRUE(event) << what << ": no event";
    EXPECT_EQ(28u, event->size()) << what;
    EXPECT_EQ(0xFFFFFFFFu, event->u32(12)) << what;
    EXPECT_EQ(data, event->u32(20)) << what;
}

class ChoicesInAHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.start(test_support::bin_dir() + "host.exe")) << host_.error();
        ASSERT_TRUE(host_.wait_for_line("host: main window", kStartMs)) << "the host runs no frames";
        window_ = host_main_window(host_);
        ASSERT_TRUE(window_);
    }
    vlwire::HostProcess host_;
    HWND window_ = nullptr;
};

TEST_F(ChoicesInAHost, AddonsMenuEntriesReachTheClientsThatMadeThem) {
    Client one = open_client(host_, "menus one"), two = open_client(host_, "menus two");
    ASSERT_TRUE(one.connection && two.connection);
    // The host's world appends no item of its own: the dynamic command ids go to these, in order.
    ASSERT_TRUE(one.accepted(add_item(one, "One's item", 7, 70)));
    ASSERT_TRUE(two.accepted(add_item(two, "Two's item", 7, 80))) << "the same event id in another client";
    ASSERT_TRUE(one.accepted(add_sub_item(one, 7, "One's sub-item", 9, 90)));
    const UINT one_item = 0x7000, two_item = 0x7001, one_sub = 0x7002;

    // The message's lParam is no function of the library's: it is never called.
    ASSERT_TRUE(PostMessageA(window_, WM_COMMAND, two_item, 0x41414141));
    expect_event(two.event(7), 80, "two's item");
    ASSERT_TRUE(PostMessageA(window_, WM_COMMAND, one_item, 0));
    expect_event(one.event(7), 70, "one's item");
    ASSERT_TRUE(PostMessageA(window_, WM_COMMAND, one_sub, 0));
    expect_event(one.event(9), 90, "one's sub-item: its own id and data");

    // A client that leaves: a choice of its entries, whether they are gone yet or not, harms no one.
    one.connection->close();
    ASSERT_TRUE(PostMessageA(window_, WM_COMMAND, one_item, 0));
    ASSERT_TRUE(PostMessageA(window_, WM_COMMAND, two_item, 0));
    expect_event(two.event(7), 80, "two's item after one left");
    EXPECT_TRUE(host_.running()) << "the host ended";
}

TEST_F(ChoicesInAHost, AMenuBillboardsItemIsChosenByAClickOnItsButton) {
    Client c = open_client(host_, "billboard");
    ASSERT_TRUE(c.connection);
    const std::string strings("Pick one\0Which way?\0North\0South\0", 32);
    const vlwire::Bytes menu = vlwire::RequestBuilder(0xF0000040, c.next())
                                   .u32(0x200)
                                   .f32(0.0f)
                                   .u32(5)
                                   .u32(static_cast<uint32_t>(strings.size() + 1))
                                   .raw(strings.data(), strings.size())
                                   .raw("", 1)
                                   .finish();
    ASSERT_TRUE(c.connection->write(menu));
    expect_event(c.event(5), 0x10000, "displayed");
    // The billboard is a window of the host's; the user clicks the second item's button.
    HWND board = nullptr, south = nullptr;
    for (DWORD waited = 0; waited < kWaitMs && !south; waited += 50) {
        board = FindWindowA("StandinMenuBillboard", "Pick one");
        south = board ? FindWindowExA(board, nullptr, "Button", "South") : nullptr;
        if (!south) Sleep(50);
    }
    ASSERT_TRUE(south) << "no billboard window with the item's button";
    EXPECT_TRUE(FindWindowExA(board, nullptr, "Button", "North"));
    // A command that names no button of the billboard is no choice.
    ASSERT_TRUE(PostMessageA(board, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0));
    ASSERT_TRUE(PostMessageA(south, BM_CLICK, 0, 0));
    expect_event(c.event(5), 1, "the item's number, from 0");
    // The chosen menu leaves the screen.
    for (DWORD waited = 0; waited < kWaitMs && IsWindow(board); waited += 50) Sleep(50);
    EXPECT_FALSE(IsWindow(board));
}

}  // namespace
