// Plays of many sessions through the periodic engine's walks, for the tests that compare them with the same
// plays read per request (no walk open).
#pragma once

#include <cstring>
#include <vector>

#include "standins/aircraft/control.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/test_support/requests_fixture.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace requests_test {

// The client numbers the plays may use: each of them is forgotten after every test.
constexpr int kPlayClients = 64;

inline std::vector<uint8_t> double_bytes(double value) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

class WalkPlaysTest : public RequestsTest {
protected:
    // The plays are compared by what the walks answered: a walk the shares cut (the test's thread held up by
    // a busy machine) would go on in the next frame and read that frame's values, so no share cuts one here.
    void SetUp() override {
        RequestsTest::SetUp();
        standin_aircraft_object_reset();
        velalink::work_shares_unbounded(true);
    }
    void TearDown() override {
        forget_clients();
        velalink::datum_walks_on_chains_install();
        velalink::work_shares_unbounded(false);
        RequestsTest::TearDown();
    }
    // Every session the plays made, and its definitions, gone.
    static void forget_clients() {
        for (int client = 1; client <= kPlayClients; ++client) {
            velalink::requests_service_session_ended(client);
            velalink::data_definitions_forget(client);
        }
    }
    void fill(velalink::SessionMethods& methods) override {
        RequestsTest::fill(methods);
        velalink::data_definitions_fill(methods);
    }
};

}  // namespace requests_test
