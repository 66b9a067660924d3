// The host's -FRAMESTATS split of the frame chain: with two clients asking every visual frame, its "frame phases"
// line counts two answers a frame (the median), times the walks, their sends and the hand-overs, and no phase's
// median exceeds the whole chain's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"
#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace {

using namespace vlwire;

constexpr uint32_t kVisualFrame = 2;

// The "name=value" fields of a line.
std::map<std::string, double> fields_of(const std::string& line) {
    std::map<std::string, double> out;
    size_t at = 0;
    while ((at = line.find('=', at)) != std::string::npos) {
        const size_t begin = line.rfind(' ', at) + 1;
        out[line.substr(begin, at - begin)] = std::atof(line.c_str() + at + 1);
        ++at;
    }
    return out;
}

// The phase lines the host printed from the line numbered `from` on.
std::vector<std::map<std::string, double>> phase_lines(const HostProcess& host, size_t from) {
    std::vector<std::map<std::string, double>> out;
    const std::vector<std::string> lines = host.lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find("host: frame phases: ") != std::string::npos) out.push_back(fields_of(lines[i]));
    return out;
}

std::unique_ptr<Connection> open_asking(unsigned port, const char* name, std::string* error) {
    auto c = connect_tcp(AF_INET, port, error);
    if (!c) return nullptr;
    auto reply = exchange(*c, open_request(1, name), 20000);
    if (!reply || reply->id() != kReplyOpen) return nullptr;
    Bytes batch;
    for (uint32_t i = 0; i < 4; ++i) {
        const Bytes one = add_to_data_definition(2 + i, 1, "PLANE ALTITUDE", "feet", kFloat64);
        batch.insert(batch.end(), one.begin(), one.end());
    }
    const Bytes request = request_data_on_sim_object(6, 1, 1, 0, kVisualFrame);
    batch.insert(batch.end(), request.begin(), request.end());
    return c->write(batch) ? std::move(c) : nullptr;
}

TEST(FramePhases, TheStatsSplitTheFrameChainAndCountEachAnswerOnce) {
    e2e::stop_shared_host();  // one host in the prefix at a time: they would publish their ports in one place
    HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-FRAMESTATS", nullptr) && host.wait_ready(180000))
        << host.error();
    ASSERT_TRUE(host.wait_for_line("host: frame phases: ", 30000));
    for (const auto& fields : phase_lines(host, 0)) EXPECT_EQ(fields.at("answers_per_frame"), 0) << "no client yet";

    std::string error;
    std::vector<std::unique_ptr<Connection>> clients;
    for (const char* name : {"first", "second"}) {
        clients.push_back(open_asking(host.port_v4(), name, &error));
        ASSERT_TRUE(clients.back()) << name << ": " << error;
    }
    // Both clients are answered every frame once their requests are in: a line whose median frame made both
    // answers comes (the clients read all the while, so that neither waits behind unread replies).
    const size_t from = host.lines().size();
    std::map<std::string, double> seen;
    for (const ULONGLONG began = GetTickCount64(); GetTickCount64() - began < 60000 && seen.empty();) {
        for (auto& c : clients)
            while (auto m = c->read(10)) EXPECT_NE(m->id(), kReplyException);
        for (const auto& fields : phase_lines(host, from)) {
            EXPECT_LE(fields.at("answers_per_frame"), 2) << "an answer counted twice";
            if (fields.at("answers_per_frame") == 2 && fields.at("phase_frames") > 0) seen = fields;
        }
    }
    ASSERT_FALSE(seen.empty()) << "no line counted both clients' answers";
    const double chain = seen.at("phase_chain_us");
    EXPECT_GT(chain, 0);
    for (const char* phase : {"walk", "shares", "sends", "handover", "polls", "other"}) {
        const double us = seen.at(std::string("phase_") + phase + "_us");
        EXPECT_LE(us, chain) << phase;
        EXPECT_LE(seen.at(std::string("answer_") + phase + "_ns"), seen.at("answer_chain_ns")) << phase;
    }
    for (const char* phase : {"walk", "sends", "handover"}) {
        EXPECT_GT(seen.at(std::string("phase_") + phase + "_us"), 0) << phase;
        EXPECT_GT(seen.at(std::string("answer_") + phase + "_ns"), 0) << phase;
    }
    EXPECT_EQ(host.stop(), 0u);
}

}  // namespace
