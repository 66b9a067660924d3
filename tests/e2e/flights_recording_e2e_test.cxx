// End to end: the requests of flights, the recorder and missions that change
// the host's state answer as the protocol reference says, over a TCP connection:
// saving a flight, setting system states, the recorder and playback of a
// recording file in the recording module's format (which a watcher hears of),
// recording and bookmark information, and mission actions.
// The test ends the shared host, so that the next test meets a host that plays nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"
#include "test_support.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestSetSystemState = 0xF0000036;
constexpr uint32_t kRequestFlightSave = 0xF000003E;
constexpr uint32_t kRequestExecuteMissionAction = 0xF000002E;
constexpr uint32_t kRequestCompleteCustomMissionAction = 0xF000002F;
constexpr uint32_t kRequestPlaybackRecording = 0xF00000AF;
constexpr uint32_t kRequestStartRecorder = 0xF00000B0;
constexpr uint32_t kRequestStopRecorder = 0xF00000B1;
constexpr uint32_t kRequestRecordingInfo = 0xF00000B2;
constexpr uint32_t kRequestBookmarkInfo = 0xF00000B3;
constexpr uint32_t kError = 1, kUnrecognizedId = 3, kNameUnrecognized = 7, kOutOfRange = 20, kIllegal = 25;
constexpr uint32_t kReplyPlaybackStateChanged = 59;
constexpr uint32_t kNone = 0;  // no answer expected

Bytes set_state(Session& s, const std::string& name, uint32_t value) {
    return RequestBuilder(kRequestSetSystemState, s.next()).text(name, 256).u32(value).f32(0).text("", 260).finish();
}
Bytes flight_save(Session& s, const std::string& name) {
    return RequestBuilder(kRequestFlightSave, s.next()).text(name, 260).text("E2E", 260).text("saved", 2048).u32(0).finish();
}
Bytes mission_action(Session& s, uint32_t id) {
    const GUID unknown = {0x1E2E0001, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    return RequestBuilder(id, s.next()).raw(&unknown, sizeof unknown).finish();
}
Bytes playback(Session& s, const std::string& name, int32_t bookmark) {
    return RequestBuilder(kRequestPlaybackRecording, s.next())
        .text(name, 260)
        .u32(static_cast<uint32_t>(bookmark))
        .f64(-1.0)
        .finish();
}
Bytes recording_info(Session& s, const std::string& name) {
    return RequestBuilder(kRequestRecordingInfo, s.next()).u32(7).text(name, 260).finish();
}
Bytes bookmark_info(Session& s, const std::string& name, uint32_t index) {
    return RequestBuilder(kRequestBookmarkInfo, s.next()).u32(8).text(name, 260).u32(index).finish();
}
Bytes stop_recorder(Session& s, const std::string& title, uint32_t prompt) {
    return RequestBuilder(kRequestStopRecorder, s.next()).text(title, 260).text("", 260).u32(prompt).finish();
}

// A recording of a minute, two frames of the user aircraft, as the recording module writes one.
std::string minute_recording() {
    std::string b("AFREC\r\n\x1A", 8);
    auto put = [&b](const auto& v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (uint32_t v : {1u, 3u, 0u, 0u, 0u, 2u}) put(v);  // version, text lengths, bookmarks, frames
    for (int64_t v : {int64_t{0}, int64_t{60 * 256}}) put(v);
    b += "Lap";
    for (int64_t t : {int64_t{0}, int64_t{60 * 256}}) {
        put(t);
        for (double v : {47.5, -122.3, 5000.0, 0.0, 0.0, 270.0, 120.0}) put(v);
    }
    return b;
}

TEST(FlightsAndRecording, RequestsAnswerAsTheReferenceSays) {
    if (!shared_host()) FAIL() << "the host did not start";
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    const std::string dir = test_support::make_temp_dir("e2e_recording");
    const std::string recording = dir + "lap.qvr", foreign = dir + "foreign.qvr";
    ASSERT_TRUE(test_support::write_file(recording, minute_recording()));
    ASSERT_TRUE(test_support::write_file(foreign, "a recording file of no module's making"));
    const std::string missing = dir + "missing.qvr";

    expect_answer(s, "ATC held on", set_state(s, "ATC", 1), {kNone, 0});
    expect_answer(s, "DialogMode held off", set_state(s, "DialogMode", 0), {kNone, 0});
    expect_answer(s, "an unknown state", set_state(s, "NoSuchState", 1), {kNameUnrecognized, 1});
    expect_answer(s, "a state that is only read", set_state(s, "Sim", 1), {kIllegal, 1});

    expect_answer(s, "a flight saved", flight_save(s, "e2e saved flight"), {kNone, 0});
    expect_answer(s, "a flight without a name", flight_save(s, ""), {kOutOfRange, 1});
    expect_answer(s, "a flight saved as a recording", flight_save(s, "e2e.qvr"), {kOutOfRange, 1});

    expect_answer(s, "an unknown mission action", mission_action(s, kRequestExecuteMissionAction),
                  {kUnrecognizedId, 1});
    expect_answer(s, "an unknown custom action", mission_action(s, kRequestCompleteCustomMissionAction),
                  {kUnrecognizedId, 1});

    // The recording module reads only recordings of its own making: a file that is there but not one cannot be read.
    expect_answer(s, "information of a missing recording", recording_info(s, missing), {kOutOfRange, 2});
    expect_answer(s, "information of a foreign file", recording_info(s, foreign), {kError, kNoIndex});
    expect_answer(s, "a bookmark of a missing recording", bookmark_info(s, missing, 1), {kOutOfRange, 2});

    expect_answer(s, "stopping a recorder that does not record", stop_recorder(s, "lap", 0), {kError, kNoIndex});
    expect_answer(s, "playback without a name", playback(s, "", 0), {kOutOfRange, 1});
    expect_answer(s, "playback of a missing file", playback(s, missing, 0), {kOutOfRange, 1});
    // A watcher hears that the playback runs, and of which file.
    Session watcher = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(watcher.connection);
    expect_answer(watcher, "the watcher's subscription",
                  subscribe_to_system_event(watcher.next(), 61, "PlaybackStateChanged"), {kNone, 0});
    expect_answer(s, "playback of a recording", playback(s, recording, 2), {kNone, 0});
    auto played = watcher.wait_for(kReplyPlaybackStateChanged);
    ASSERT_TRUE(played) << "no PlaybackStateChanged";
    EXPECT_EQ(played->size(), 292u);
    EXPECT_EQ(played->u32(16), 61u);
    EXPECT_EQ(played->u32(28), 1u) << "playing";
    EXPECT_EQ(played->text(32, 260), recording);
    expect_answer(s, "a second playback while one plays", playback(s, recording, 0), {kOutOfRange, 1});
    expect_answer(s, "the recorder while a recording plays", RequestBuilder(kRequestStartRecorder, s.next()).finish(),
                  {kError, kNoIndex});
    s.connection.reset();
    watcher.connection.reset();
    EXPECT_EQ(stop_shared_host(), 0u) << "the host ends cleanly after playing";
}

}  // namespace
}  // namespace e2e
