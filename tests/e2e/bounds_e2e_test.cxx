// End to end: what one client makes is bounded per session and goes with it.
// Each family is driven up to its bound over TCP, the next request is refused
// with "too many" (exception 11, no parameter), and a later session of the same
// program starts from nothing again.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "host_resources.hxx"
#include "tests/e2e/test_support/client_data_requests.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kTooMany = 11;
constexpr uint32_t kNoIndex = 0xFFFFFFFF;
constexpr uint32_t kReplyAssignedId = 12;
constexpr uint32_t kReplyWindowSize = 46;

Session open_ipv4() {
    Message reply;
    std::string error;
    auto s = open_session(Channel::kIPv4, &reply, &error);
    if (!s) ADD_FAILURE() << error;
    return s ? std::move(*s) : Session{};
}

// Every message up to the echo of a Test of this type (the echo itself left out).
std::vector<Message> until_echo(Session& s, uint32_t type) {
    std::vector<Message> seen;
    if (!s.write(test_request(s.next(), type))) return seen;
    while (auto m = s.connection->read(30000)) {
        if (m->id() == uint32_t(kReplyTestEcho) && m->u32(28) == type) return seen;
        seen.push_back(*m);
    }
    ADD_FAILURE() << "no echo of Test " << type;
    return seen;
}

std::string numbered(const char* prefix, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", prefix, n);
    return text;
}

Bytes open_view(Session& s, const std::string& title) {
    return RequestBuilder(0xF000007B, s.next()).text("", 128).text(title, 128).finish();
}
Bytes request_window_size(Session& s, const std::string& name, uint32_t request_id) {
    return RequestBuilder(0xF000009A, s.next()).text(name, 128).u32(request_id).finish();
}
Bytes set_window_size(Session& s, const std::string& name, uint32_t width, uint32_t height) {
    return RequestBuilder(0xF0000080, s.next()).text(name, 128).u32(width).u32(height).finish();
}

// A thermal's thirteen values after the request id, in record order.
Bytes create_thermal(Session& s, uint32_t request_id, const std::vector<float>& values) {
    RequestBuilder b(0xF0000025, s.next());
    b.u32(request_id);
    for (float v : values) b.f32(v);
    return b.finish();
}
const std::vector<float> kGoodThermal = {47.5f, -122.3f, 500, 1000, 2000, 5, 1, -2, 1, 100, 50, 200, 50};

RequestBuilder& init_pos(RequestBuilder& b, double latitude) {
    return b.f64(latitude).f64(-122.3).f64(1500).f64(0).f64(0).f64(90).u32(0).u32(0);
}

// The exceptions among the messages, as code/send id/index.
std::vector<std::string> exceptions_in(const std::vector<Message>& messages) {
    std::vector<std::string> found;
    for (const Message& m : messages)
        if (m.id() == uint32_t(kReplyException))
            found.push_back(std::to_string(m.u32(12)) + "/" + std::to_string(m.u32(16)) + "/" +
                            std::to_string(int32_t(m.u32(20))));
    return found;
}

std::string too_many(uint32_t send_id) { return "11/" + std::to_string(send_id) + "/-1"; }

// The session's own view first, then effects on its camera, one name for each n.
Bytes view_then_post_process(Session& s, int session, int n) {
    const std::string view = numbered("Effects View", session);
    if (n == 0) return open_view(s, view);
    return RequestBuilder(0xF0000082, s.next()).text(view, 128).text(numbered("Effect", n), 128).finish();
}

// One family: the request that makes its n-th thing, how many requests are served before the refusal, and
// the reply id each success gets (0: none) with how many of them come.
struct Family {
    const char* what;
    size_t bound;
    uint32_t reply_id;
    std::function<Bytes(Session&, int pass, int n)> make;
    size_t answered = 0;  // 0: bound
};

Bytes camera_definition_or_instance(Session& s, int pass, int n) {
    RequestBuilder b(n == 0 ? 0xF000006C : 0xF000006D, s.next());
    b.u32(0xB1000000u + pass).u32(0x1111).u32(0x2222).u32(0x3333);
    if (n > 0) return b.text("Bounds instance", 128).u32(0).u32(n).finish();
    b.u32(1).text(numbered("Bounds Instances", pass), 128);
    for (int i = 0; i < 6; ++i) b.f64(0);
    return b.finish();
}

const Family kFamilies[] = {
    {"thermals", 256, kReplyAssignedId,
     [](Session& s, int, int n) { return create_thermal(s, 1000 + n, kGoodThermal); }},
    {"simulated objects", 1000, kReplyAssignedId,
     [](Session& s, int, int n) {
         RequestBuilder b(0xF000002A, s.next());
         b.text("Bounds Glider", 256);
         return init_pos(b, 47.0 + n * 1e-4).u32(5000 + n).finish();
     }},
    {"weather stations", 64, 0,
     [](Session& s, int pass, int n) {
         char icao[5];
         std::snprintf(icao, sizeof icao, "Q%c%02d", 'A' + pass, n);
         return RequestBuilder(0xF000001C, s.next())
             .u32(1).text(icao, 5).text("Bounds station", 256).f32(40).f32(10).f32(100).finish();
     }},
    {"observers", 64, 0,
     [](Session& s, int pass, int n) {
         RequestBuilder b(0xF0000047, s.next());
         b.text(numbered(pass ? "Bounds Observer B" : "Bounds Observer A", n), 128);
         b.f64(47).f64(-122).f64(1000).f64(0).f64(0).f64(0).u32(0).u32(0).u32(0);
         return b.f32(50).f32(60).f32(45).f32(1).f32(5).finish();
     }},
    {"camera definitions", 64, 0,
     [](Session& s, int pass, int n) {
         RequestBuilder b(0xF000006C, s.next());
         b.u32(0xB0000000u + pass * 0x1000 + n).u32(0x1111).u32(0x2222).u32(0x3333);
         b.u32(5).text(numbered(pass ? "Bounds Camera B" : "Bounds Camera A", n), 128);
         for (int i = 0; i < 6; ++i) b.f64(0);
         return b.finish();
     }},
    {"effects", 256, kReplyAssignedId,
     [](Session& s, int, int n) {
         RequestBuilder b(0xF0000068, s.next());
         b.text("Bounds smoke", 256).f64(47).f64(-122).f64(100).f64(0).f64(0).f64(0);
         return b.u32(0).u32(0).u32(n).u32(0).finish();
     }},
    // The first is made on its definition (no reply); then 256 instances.
    {"camera instances", 257, kReplyAssignedId, camera_definition_or_instance, 256},
    // The first text is shown, 32 wait; each is answered with an event. The second session uses another
    // display: the first's text may still be on its own for its minimum time.
    {"queued texts", 33, 4,
     [](Session& s, int pass, int n) {
         const char text[8] = "bounds";
         return RequestBuilder(0xF0000040, s.next())
             .u32(pass ? 0x300 : 0).f32(60).u32(900 + n).u32(sizeof text).raw(text, 8).finish();
     }},
    {"add-on menu items", 16, 0,
     [](Session& s, int, int n) {
         return RequestBuilder(0xF0000031, s.next()).text(numbered("Bounds item", n), 256).u32(700 + n).u32(0).finish();
     }},
    {"custom event names", 4096, 0,
     [](Session& s, int pass, int n) {
         return map_client_event_to_sim_event(s.next(), uint32_t(n), numbered(pass ? "Bounds.B" : "Bounds.A", n));
     }},
    // The first opens the view the effects go to.
    {"post-processes", 65, 0, [](Session& s, int pass, int n) { return view_then_post_process(s, 100 + pass, n); }},
};

// Twice, in two sessions one after the other: the bound is each session's own.
TEST(EndToEndBounds, EachFamilyIsRefusedPastItsBoundInEverySession) {
    ASSERT_TRUE(shared_host());
    for (const Family& family : kFamilies) {
        for (int pass = 0; pass < 2; ++pass) {
            Session s = open_ipv4();
            ASSERT_TRUE(s.connection);
            for (size_t n = 0; n < family.bound; ++n) ASSERT_TRUE(s.write(family.make(s, pass, int(n))));
            ASSERT_TRUE(s.write(family.make(s, pass, int(family.bound))));
            const uint32_t refused = s.send_id;
            const std::vector<Message> seen = until_echo(s, 77);
            EXPECT_EQ(exceptions_in(seen), std::vector<std::string>{too_many(refused)})
                << family.what << ", session " << pass + 1;
            if (family.reply_id) {
                size_t answered = 0;
                for (const Message& m : seen) answered += m.id() == family.reply_id;
                EXPECT_EQ(answered, family.answered ? family.answered : family.bound) << family.what;
            }
        }
    }
}

Bytes create_station(Session& s, const char* icao) {
    return RequestBuilder(0xF000001C, s.next()).u32(1).text(icao, 5).text("Bounds", 256).f32(40).f32(10).f32(100).finish();
}
Bytes create_camera_definition(Session& s, uint32_t first_word, const std::string& title) {
    RequestBuilder b(0xF000006C, s.next());
    b.u32(first_word).u32(0x1111).u32(0x2222).u32(0x3333).u32(5).text(title, 128);
    for (int i = 0; i < 6; ++i) b.f64(0);
    return b.finish();
}
// The codes of the exceptions that answered the requests since the last echo, as code/index.
std::vector<std::string> codes_until_echo(Session& s, uint32_t type) {
    std::vector<std::string> codes;
    for (const Message& m : until_echo(s, type))
        if (m.id() == uint32_t(kReplyException))
            codes.push_back(std::to_string(m.u32(12)) + "/" + std::to_string(int32_t(m.u32(20))));
    return codes;
}

// Another client sees a session's thermal, object, station and camera definition as someone else's
// while the session lasts, and as nothing once its connection has closed.
TEST(EndToEndBounds, WhatASessionMadeGoesWhenItsConnectionCloses) {
    ASSERT_TRUE(shared_host());
    Session maker = open_ipv4();
    Session other = open_ipv4();
    ASSERT_TRUE(maker.connection && other.connection);
    ASSERT_TRUE(maker.write(create_thermal(maker, 31, kGoodThermal)));
    auto thermal = maker.wait_for(kReplyAssignedId);
    ASSERT_TRUE(thermal);
    RequestBuilder object(0xF000002A, maker.next());
    object.text("Bounds Glider", 256);
    ASSERT_TRUE(maker.write(init_pos(object, 47.25).u32(32).finish()));
    auto glider = maker.wait_for(kReplyAssignedId);
    ASSERT_TRUE(glider);
    ASSERT_TRUE(maker.write(create_station(maker, "QZGO")));
    ASSERT_TRUE(maker.write(create_camera_definition(maker, 0xB0DE0001, "Bounds Goes")));
    EXPECT_EQ(codes_until_echo(maker, 11), std::vector<std::string>{});

    auto ask = [&] {
        EXPECT_TRUE(other.write(RequestBuilder(0xF000002C, other.next()).u32(glider->u32(16)).u32(0).finish()));
        EXPECT_TRUE(other.write(RequestBuilder(0xF0000026, other.next()).u32(thermal->u32(16)).finish()));
        EXPECT_TRUE(other.write(create_station(other, "QZGO")));
        EXPECT_TRUE(other.write(create_camera_definition(other, 0xB0DE0001, "Bounds Goes")));
        return codes_until_echo(other, 12);
    };
    EXPECT_EQ(ask(), (std::vector<std::string>{"25/1", "25/1", "16/-1", "29/2"}));

    maker.connection.reset();
    std::vector<std::string> after;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
        ASSERT_TRUE(other.write(RequestBuilder(0xF000002C, other.next()).u32(glider->u32(16)).u32(0).finish()));
        if (codes_until_echo(other, 13) == std::vector<std::string>{"3/1"}) break;
        Sleep(50);
    }
    // The station and the definition are free again: this client makes them, and they go with it in turn.
    EXPECT_EQ(ask(), (std::vector<std::string>{"3/1", "3/-1"}));
}

TEST(EndToEndBounds, ASessionOwnsItsViewsAndTheyCloseWhenItEnds) {
    ASSERT_TRUE(shared_host());
    Session owner = open_ipv4();
    Session other = open_ipv4();
    ASSERT_TRUE(owner.connection && other.connection);
    for (int n = 1; n <= 16; ++n) ASSERT_TRUE(owner.write(open_view(owner, numbered("Bounds View", n))));
    ASSERT_TRUE(owner.write(open_view(owner, "Bounds View 17")));
    const uint32_t refused = owner.send_id;
    EXPECT_EQ(exceptions_in(until_echo(owner, 5)), std::vector<std::string>{too_many(refused)});

    // Another client finds them by name while their session lasts.
    ASSERT_TRUE(other.write(request_window_size(other, "Bounds View 16", 1)));
    auto size = other.wait_for(kReplyWindowSize);
    ASSERT_TRUE(size) << "the view is not found";
    EXPECT_EQ(size->u32(12), 1u);

    // A view closed by name makes room for another.
    ASSERT_TRUE(owner.write(RequestBuilder(0xF000007C, owner.next()).text("Bounds View 1", 128).finish()));
    ASSERT_TRUE(owner.write(open_view(owner, "Bounds View 18")));
    EXPECT_EQ(exceptions_in(until_echo(owner, 6)), std::vector<std::string>{});

    owner.connection.reset();  // the session ends with the connection
    bool gone = false;
    for (DWORD start = GetTickCount(); !gone && GetTickCount() - start < 60000;) {
        ASSERT_TRUE(other.write(request_window_size(other, "Bounds View 18", 2)));
        gone = exceptions_in(until_echo(other, 7)).size() == 1;
        if (!gone) Sleep(50);
    }
    ASSERT_TRUE(gone) << "the ended session's view stayed open";
    for (int n = 2; n <= 18; ++n) ASSERT_TRUE(other.write(request_window_size(other, numbered("Bounds View", n), 3)));
    const std::vector<Message> seen = until_echo(other, 8);
    EXPECT_EQ(exceptions_in(seen).size(), 17u) << "every view of the ended session is closed";
}

// Sessions that each open all the views they may and end give the host's memory back (a view held
// about 0.3 MiB when they stayed): twelve rounds of 16 would keep some 60 MiB.
TEST(EndToEndBounds, ViewsOfEndedSessionsGiveTheirMemoryBack) {
    ASSERT_TRUE(shared_host());
    const DWORD pid = shared_host()->process_id();
    auto views_open_in_a_round = [&](int round) {
        Session s = open_ipv4();
        if (!s.connection) return;
        for (int n = 1; n <= 16; ++n) EXPECT_TRUE(s.write(open_view(s, numbered("Bounds Round", round * 100 + n))));
        EXPECT_EQ(exceptions_in(until_echo(s, 14)), std::vector<std::string>{});
    };
    views_open_in_a_round(0);  // the first round fills the pools the later ones reuse
    Session watcher = open_ipv4();
    ASSERT_TRUE(watcher.connection);
    auto gone = [&](int round) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(50)) {
            EXPECT_TRUE(watcher.write(request_window_size(watcher, numbered("Bounds Round", round * 100 + 16), 4)));
            if (exceptions_in(until_echo(watcher, 15)).size() == 1) return true;
        }
        return false;
    };
    ASSERT_TRUE(gone(0));
    const long before = host_resources::process_kib(pid);
    if (before < 0) GTEST_SKIP() << "the host's memory cannot be read";
    for (int round = 1; round <= 12; ++round) {
        views_open_in_a_round(round);
        ASSERT_TRUE(gone(round)) << "round " << round << ": the ended session's views stayed open";
    }
    const long after = host_resources::process_kib(pid);
    std::printf("host memory %ld -> %ld KiB over 12 sessions of 16 views\n", before, after);
    EXPECT_LT(after - before, 24 * 1024);
}

TEST(EndToEndBounds, AViewIsNeverSizedPastTheVirtualScreen) {
    ASSERT_TRUE(shared_host());
    Session s = open_ipv4();
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(s.write(open_view(s, "Bounds Sized")));
    ASSERT_TRUE(s.write(set_window_size(s, "Bounds Sized", 40000, 40000)));
    ASSERT_TRUE(s.write(request_window_size(s, "Bounds Sized", 9)));
    auto size = s.wait_for(kReplyWindowSize);
    ASSERT_TRUE(size);
    const int width = int(size->u32(16)), height = int(size->u32(20));
    EXPECT_GT(width, 0);
    EXPECT_LE(width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_GT(height, 0);
    EXPECT_LE(height, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    ASSERT_TRUE(s.write(set_window_size(s, "Bounds Sized", 0xFFFFFFFF, 300)));
    ASSERT_TRUE(s.write(request_window_size(s, "Bounds Sized", 10)));
    size = s.wait_for(kReplyWindowSize);
    ASSERT_TRUE(size);
    EXPECT_LE(int(size->u32(16)), GetSystemMetrics(SM_CXVIRTUALSCREEN)) << "a size word above 2^31 is not negative";
}

// One family bounded per session and over all sessions together: the request that makes the n-th thing of a
// session (after `prelude` requests of another family that each session needs first).
struct Total {
    const char* what;
    size_t per_session, in_total;
    std::function<Bytes(Session&, int session, int n)> make;
    size_t prelude = 0;
    size_t beyond = 0;  // made but not counted in the total (the menu shown, which is not waiting)
};

char base36(int n) { return char(n < 10 ? '0' + n : 'A' + n - 10); }

// Ordered so that a family's leftovers do not feed the next: instances before the definitions they need.
const Total kTotals[] = {
    {"datums", 10000, 131072,
     [](Session& s, int, int n) {
         return add_to_data_definition(s.next(), 1 + n / 1000, "PLANE ALTITUDE", "feet", kFloat64);
     }},
    {"thermals", 256, 2048, [](Session& s, int, int n) { return create_thermal(s, 3000 + n, kGoodThermal); }},
    {"effects", 256, 2048,
     [](Session& s, int, int n) {
         RequestBuilder b(0xF0000068, s.next());
         b.text("Bounds smoke", 256).f64(47).f64(-122).f64(100).f64(0).f64(0).f64(0);
         return b.u32(0).u32(0).u32(n).u32(0).finish();
     }},
    {"weather stations", 64, 512,
     [](Session& s, int session, int n) {
         const char icao[5] = {'X', base36(session), base36(n / 36 % 36), base36(n % 36), 0};
         return create_station(s, icao);
     }},
    {"camera instances", 256, 2048,
     [](Session& s, int session, int n) {
         if (n == 0) return create_camera_definition(s, 0xB3000000u + session, numbered("Totals Instances", session));
         RequestBuilder b(0xF000006D, s.next());
         b.u32(0xB3000000u + session).u32(0x1111).u32(0x2222).u32(0x3333);
         return b.text("Totals instance", 128).u32(0).u32(n).finish();
     },
     1},
    {"camera definitions", 64, 512,
     [](Session& s, int session, int n) {
         return create_camera_definition(s, 0xB2000000u + session * 0x1000 + n,
                                         numbered(numbered("Totals Camera", session).c_str(), n));
     }},
    {"external simulations", 64, 512,
     [](Session& s, int session, int n) {
         const GUID sim{0xD0000000u + session * 0x1000 + n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
         return RequestBuilder(0xF0000056, s.next()).raw(&sim, sizeof sim).u32(0).u32(0xFFFFFFFF).finish();
     }},
    // A menu waits without a minimum time; the first is shown, the rest wait.
    {"waiting menus", 32, 256,
     [](Session& s, int, int n) {
         const char menu[] = "Totals\0Choose\0One";
         RequestBuilder b(0xF0000040, s.next());
         return b.u32(0x200).f32(0).u32(900 + n).u32(sizeof menu).raw(menu, sizeof menu).finish();
     },
     0, 1},
    {"client events", 4096, 32768,
     [](Session& s, int, int n) { return map_client_event_to_sim_event(s.next(), uint32_t(n), "Totals.Event"); }},
    // Each session binds its event first; then input definitions of the controls module, over two groups (two
    // more for the requests past the bound).
    {"input definitions", 4096, 16384,
     [](Session& s, int, int n) {
         if (n == 0) return map_client_event_to_sim_event(s.next(), 5, "Totals.Event");
         const std::string button = "joystick:" + std::to_string(n / 256 % 16) + ":button:" + std::to_string(n % 256);
         RequestBuilder b(0xF0000011, s.next());
         b.u32(uint32_t(n / 4096 * 2 + n % 2)).text(button, 256);
         return b.u32(5).u32(0).u32(0xFFFFFFFF).u32(0).u32(0).finish();
     },
     1},
    {"custom event names", 4096, 32768,
     [](Session& s, int session, int n) {
         return map_client_event_to_sim_event(s.next(), uint32_t(n),
                                              numbered(numbered("Totals.Name", session).c_str(), n));
     }},
    {"post-processes", 64, 512, view_then_post_process, 1},
    // Each session defines its data first; then requests of it every second, answered only when changed.
    {"periodic requests", 1000, 32768,
     [](Session& s, int, int n) {
         if (n == 0) return add_to_data_definition(s.next(), 1, "PLANE ALTITUDE", "feet", kFloat64);
         return request_data_on_sim_object(s.next(), uint32_t(n), 1, 0, kSecond, 1);
     },
     1},
    // One-byte pieces, an area's worth to each definition.
    {"client-data pieces", 32768, 131072,
     [](Session& s, int, int n) { return add_client_data_piece(s, 1 + uint32_t(n) / 8192, 0xFFFFFFFF, 1); }},
    // The simulator's own 3D views count too: the total may be met a few views early.
    {"views", 16, 64,
     [](Session& s, int session, int n) { return open_view(s, numbered(numbered("Totals View", session).c_str(), n)); }},
};

// Sessions each make all they may until the total refuses them; one session's end makes room again, and the
// refused session is answered throughout.
TEST(EndToEndBounds, EachFamilyIsBoundedOverAllSessions) {
    ASSERT_TRUE(shared_host());
    for (const Total& family : kTotals) {
        std::vector<Session> sessions;
        size_t made = 0;
        bool refused = false;
        for (int i = 0; !refused && i < int(family.in_total / family.per_session) + 2; ++i) {
            Session s = open_ipv4();
            ASSERT_TRUE(s.connection);
            Bytes batch;
            for (size_t n = 0; n < family.prelude + family.per_session; ++n) {
                const Bytes request = family.make(s, i, int(n));
                batch.insert(batch.end(), request.begin(), request.end());
                if (batch.size() > 32768) {
                    ASSERT_TRUE(s.write(batch));
                    batch.clear();
                }
            }
            ASSERT_TRUE(batch.empty() || s.write(batch));
            const uint32_t last = s.send_id;
            const std::vector<std::string> exceptions = exceptions_in(until_echo(s, 40));
            // Past the total, each of the session's later requests is refused.
            for (size_t e = 0; e < exceptions.size(); ++e)
                EXPECT_EQ(exceptions[e], too_many(last - uint32_t(exceptions.size() - 1 - e))) << family.what;
            made += family.per_session - std::min(exceptions.size(), family.per_session);
            refused = !exceptions.empty();
            sessions.push_back(std::move(s));
        }
        EXPECT_TRUE(refused) << family.what << ": " << made << " made in " << sessions.size() << " sessions";
        if (!refused) continue;
        std::printf("%s: %zu made in %zu sessions\n", family.what, made, sessions.size());
        // What ended sessions left may still be leaving: at most one session's worth.
        EXPECT_LE(made, family.in_total + family.beyond) << family.what;
        EXPECT_GE(made + family.per_session, family.in_total + family.beyond) << family.what;

        sessions.front().connection.reset();
        Session& last = sessions.back();
        bool taken = false;
        for (int attempt = 0; !taken && attempt < 1000; ++attempt) {
            const int n = int(family.prelude + family.per_session) + attempt;
            ASSERT_TRUE(last.write(family.make(last, int(sessions.size() - 1), n)));
            taken = exceptions_in(until_echo(last, 41)).empty();
            if (!taken) Sleep(50);
        }
        EXPECT_TRUE(taken) << family.what << ": the ended session's share did not come back";
    }
}

// Each value of a thermal, made infinite or NaN, is refused by its own check's index.
TEST(EndToEndBounds, ThermalsWithNonFiniteValuesAreRefusedByTheirChecksIndex) {
    ASSERT_TRUE(shared_host());
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int field;  // 0 latitude .. 12 sinkTransitionSize
        float value;
        uint32_t index;
    } cases[] = {
        {0, nan, kNoIndex},  {1, -inf, kNoIndex}, {2, inf, kNoIndex}, {3, inf, 5},  {4, inf, 6},
        {5, inf, 7},         {6, inf, 8},         {7, -inf, 9},       {8, inf, 10}, {9, inf, 11},
        {10, inf, 12},       {11, inf, 13},       {12, inf, 14},      {4, nan, 6},  {12, nan, 14},
    };
    Session s = open_ipv4();
    ASSERT_TRUE(s.connection);
    for (const Case& c : cases) {
        std::vector<float> values = kGoodThermal;
        values[size_t(c.field)] = c.value;
        ASSERT_TRUE(s.write(create_thermal(s, 1, values)));
        const uint32_t send_id = s.send_id;
        const std::vector<Message> seen = until_echo(s, 9);
        EXPECT_EQ(exceptions_in(seen), std::vector<std::string>{"20/" + std::to_string(send_id) + "/" +
                                                                std::to_string(int32_t(c.index))})
            << "field " << c.field << " = " << c.value;
    }
    ASSERT_TRUE(s.write(create_thermal(s, 2, kGoodThermal)));
    auto made = s.wait_for(kReplyAssignedId);
    ASSERT_TRUE(made) << "a finite thermal is made";
    EXPECT_EQ(made->u32(12), 2u);
}

}  // namespace
}  // namespace e2e
