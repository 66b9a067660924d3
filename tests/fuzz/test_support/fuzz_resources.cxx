#include "tests/fuzz/test_support/fuzz_resources.hxx"

#include <cstdio>
#include <string>

namespace fuzz {
namespace {

using vlwire::Bytes;
using vlwire::RequestBuilder;

std::string named(const char* prefix, uint32_t key, uint32_t n) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %08X-%u", prefix, key, n);
    return text;
}

RequestBuilder& init_pos(RequestBuilder& b, uint32_t n) {
    return b.f64(47.0 + (n % 100) * 1e-3).f64(-122.3).f64(1500).f64(0).f64(0).f64(90).u32(0).u32(0);
}

RequestBuilder& camera_guid(RequestBuilder& b, uint32_t key) { return b.u32(key).u32(0x46555A5A).u32(1).u32(2); }

Bytes datum(uint32_t send_id, uint32_t define_id) {
    return vlwire::add_to_data_definition(send_id, define_id, "PLANE ALTITUDE", "feet", vlwire::kFloat64);
}
Bytes client_piece(uint32_t send_id, uint32_t define_id, uint32_t offset) {
    return RequestBuilder(0xF0000039, send_id).u32(define_id).u32(offset).u32(8).f32(0).u32(0xFFFFFFFF).finish();
}

// A session subscribes to each system event once; these change nothing in the flight.
const char* const kSystemEvents[] = {"1sec", "4sec", "6Hz", "Frame", "PauseFrame", "DialogFrame", "Pause",
                                     "Sim", "View", "Sound", "FlightLoaded", "AircraftLoaded", "SimStart",
                                     "SimStop", "ObjectAdded", "ObjectRemoved"};
constexpr uint32_t kSystemEventCount = sizeof kSystemEvents / sizeof kSystemEvents[0];

const std::vector<GrowFamily> kFamilies = {
    {"views", [](uint32_t key, uint32_t id, uint32_t n) {
         return RequestBuilder(0xF000007B, id).text("", 128).text(named("fuzz view", key, n), 128).finish();
     }},
    {"observers", [](uint32_t key, uint32_t id, uint32_t n) {
         RequestBuilder b(0xF0000047, id);
         b.text(named("fuzz observer", key, n), 128);
         b.f64(47).f64(-122).f64(1000).f64(0).f64(0).f64(0).u32(0).u32(0).u32(0);
         return b.f32(50).f32(60).f32(45).f32(1).f32(5).finish();
     }},
    {"simulated objects", [](uint32_t, uint32_t id, uint32_t n) {
         RequestBuilder b(0xF000002A, id);
         b.text("Fuzz Glider", 256);
         return init_pos(b, n).u32(n).finish();
     }},
    {"thermals", [](uint32_t, uint32_t id, uint32_t n) {
         RequestBuilder b(0xF0000025, id);
         b.u32(n).f32(47.5f).f32(-122.3f).f32(500);
         for (float v : {1000.f, 2000.f, 5.f, 1.f, -2.f, 1.f, 100.f, 50.f, 200.f, 50.f}) b.f32(v);
         return b.finish();
     }},
    {"weather stations", [](uint32_t key, uint32_t id, uint32_t n) {
         char icao[5];
         uint32_t v = key * 7919u + n;
         for (int i = 0; i < 4; ++i, v /= 26) icao[i] = static_cast<char>('A' + v % 26);
         icao[4] = 0;
         return RequestBuilder(0xF000001C, id).u32(n).text(icao, 5).text("fuzz", 256).f32(40).f32(10).f32(100).finish();
     }},
    {"camera definitions", [](uint32_t key, uint32_t id, uint32_t n) {
         RequestBuilder b(0xF000006C, id);
         camera_guid(b, key + n).u32(n % 9).text(named("fuzz camera", key, n), 128);
         for (int i = 0; i < 6; ++i) b.f64(0);
         return b.finish();
     }},
    {"camera instances", [](uint32_t key, uint32_t id, uint32_t n) {
         RequestBuilder b(n == 0 ? 0xF000006C : 0xF000006D, id);
         camera_guid(b, key);
         if (n == 0) {  // the definition the instances are made on
             b.u32(1).text(named("fuzz instances", key, 0), 128);
             for (int i = 0; i < 6; ++i) b.f64(0);
             return b.finish();
         }
         return b.text("instance", 128).u32(0).u32(n).finish();
     }},
    {"effects", [](uint32_t, uint32_t id, uint32_t n) {
         RequestBuilder b(0xF0000068, id);
         b.text("fuzz smoke", 256).f64(47).f64(-122).f64(100).f64(0).f64(0).f64(0);
         return b.u32(0).u32(0).u32(n).u32(0).finish();
     }},
    {"texts", [](uint32_t, uint32_t id, uint32_t n) {
         const char text[8] = "fuzz";
         return RequestBuilder(0xF0000040, id).u32(n % 8).f32(30).u32(n).u32(sizeof text).raw(text, sizeof text).finish();
     }},
    {"menu items", [](uint32_t key, uint32_t id, uint32_t n) {
         return RequestBuilder(0xF0000031, id).text(named("fuzz item", key, n), 256).u32(n).u32(0).finish();
     }},
    {"data definitions", [](uint32_t, uint32_t id, uint32_t n) { return datum(id, n); }},
    {"datums", [](uint32_t, uint32_t id, uint32_t) { return datum(id, 1); }},
    {"periodic requests", [](uint32_t, uint32_t id, uint32_t n) {
         if (n == 0) return datum(id, 1);
         return vlwire::request_data_on_sim_object(id, n, 1, vlwire::kUserObject, vlwire::kSecond);
     }},
    {"client data names", [](uint32_t key, uint32_t id, uint32_t n) {
         return RequestBuilder(0xF0000037, id).text(named("fuzz area", key, n), 256).u32(n).finish();
     }},
    {"client data definitions", [](uint32_t, uint32_t id, uint32_t n) { return client_piece(id, n, 0); }},
    {"client data pieces", [](uint32_t, uint32_t id, uint32_t n) { return client_piece(id, 1, (n * 8) % 8192); }},
    {"client events", [](uint32_t, uint32_t id, uint32_t n) {
         // Events the host knows by name; only mapped, never transmitted.
         static const char* const kEvents[] = {"PARKING_BRAKES", "GEAR_TOGGLE", "FLAPS_UP", "FLAPS_DOWN"};
         return vlwire::map_client_event_to_sim_event(id, n, kEvents[n % 4]);
     }},
    {"custom event names", [](uint32_t key, uint32_t id, uint32_t n) {
         char name[64];
         std::snprintf(name, sizeof name, "Fuzz.Custom.%08X.%u", key, n);
         return vlwire::map_client_event_to_sim_event(id, n, name);
     }},
    {"external simulations", [](uint32_t key, uint32_t id, uint32_t n) {
         return RequestBuilder(0xF0000056, id).u32(key).u32(0x46555A5A).u32(n).u32(3).u32(0).u32(0).finish();
     }},
    {"notification groups", [](uint32_t, uint32_t id, uint32_t n) {
         // The client event the groups are made with.
         if (n == 0) return vlwire::map_client_event_to_sim_event(id, 1, "PARKING_BRAKES");
         return vlwire::add_client_event_to_notification_group(id, n, 1);
     }},
    {"system event subscriptions", [](uint32_t, uint32_t id, uint32_t n) {
         return vlwire::subscribe_to_system_event(id, n, kSystemEvents[n % kSystemEventCount]);
     }, kSystemEventCount},
};

}  // namespace

const std::vector<GrowFamily>& grow_families() { return kFamilies; }

bool is_bound_refusal(uint32_t code) { return code == 11 || code == 6 || code == 10; }

}  // namespace fuzz
