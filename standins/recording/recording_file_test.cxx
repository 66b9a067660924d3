// Recordings are files: what the recorder took of the user aircraft is saved under its title in the Documents
// folder, read back by the file interface and flown again by a playback; a title that names no plain file, a save
// that cannot be written or the run's new files spent keep the recorder recording and the file there as it was;
// the reader refuses anything but a whole recording file and never reads outside its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "appframe/paths.h"
#include "page_edge.hxx"
#include "standins/aircraft/control.h"
#include "standins/recording/control.h"
#include "standins/support/saved_files.hxx"
#include "test_support.hxx"

namespace {

std::string documents(const std::string& name) {
    // {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
    const GUID folder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
    char path[MAX_PATH] = {};
    EXPECT_EQ(0u, file_shell_path_make(folder, 0, path, sizeof path, nullptr, name.c_str()));
    return path;
}

STANDIN_USER_FLIGHT aircraft() {
    STANDIN_USER_FLIGHT f{};
    EXPECT_TRUE(standin_aircraft_user_flight_get(&f));
    return f;
}

RecordFileSettings from_the_start() {
    RecordFileSettings s{};
    s.start_time = -1;
    s.end_time = -1.0;
    return s;
}

class Recordings : public ::testing::Test {
protected:
    void SetUp() override {
        standin_recording_reset();
        standin_aircraft_object_reset();
        standin_aircraft_flight_start();
    }
    void TearDown() override {
        standin_recording_reset();
        standin_aircraft_object_reset();
    }
    // Seconds of flight recorded, the aircraft flying on between the recorder's frames.
    static void record(int quarters) {
        standin_recording_state_set(FALSE, TRUE);
        for (int i = 0; i < quarters; ++i) {
            standin_aircraft_flight_advance(250);
            standin_recording_advance(250);
        }
    }
    static bool read(const std::string& path, RecordingFileInfo* info) {
        std::memset(info, 0, sizeof *info);
        return GetRecordFileInterface()->Read(path.c_str(), info, -1) >= 0;
    }
};

TEST_F(Recordings, ASavedRecordingReadsBackAndPlaysTheFlightAgain) {
    const STANDIN_USER_FLIGHT first = aircraft();
    record(8);
    const STANDIN_USER_FLIGHT last = aircraft();
    ASSERT_NE(first.latitude, last.latitude);
    demo_save_recording("Unit lap", "Two seconds, 100%", TRUE);
    standin_recording_save_wait();
    const std::string saved = test_support::read_file(documents("Unit lap.qvr"));
    EXPECT_FALSE(demo_is_recording());
    const std::string path = documents("Unit lap");
    RecordingFileInfo info;
    ASSERT_TRUE(read(path, &info));
    EXPECT_STREQ("Unit lap", info.first_text);
    EXPECT_STREQ("Two seconds, 100%", info.second_text);
    EXPECT_STREQ("Vela Trainer", info.third_text);
    EXPECT_EQ(0, info.start_time);
    EXPECT_EQ(512, info.end_time);  // 2 s in 1/256 s
    EXPECT_EQ(0u, info.bookmark_count);
    // Saved over with a description of the same length, it reads as it is now.
    record(8);
    demo_save_recording("Unit lap", "Two seconds, 200%", TRUE);
    standin_recording_save_wait();
    ASSERT_TRUE(read(path, &info));
    EXPECT_STREQ("Two seconds, 200%", info.second_text);
    ASSERT_TRUE(test_support::write_file(documents("Unit lap.qvr"), saved));
    // Played back, the aircraft is where it was at each frame: at the start, then at the end, and it ends there.
    standin_aircraft_flight_advance(5000);
    const RecordFileSettings settings = from_the_start();
    demo_start_playback(path.c_str(), &settings);
    ASSERT_TRUE(demo_is_playing());
    standin_recording_advance(1);
    EXPECT_DOUBLE_EQ(first.latitude, aircraft().latitude);
    EXPECT_DOUBLE_EQ(first.heading, aircraft().heading);
    standin_recording_advance(2000);
    EXPECT_DOUBLE_EQ(last.latitude, aircraft().latitude);
    EXPECT_DOUBLE_EQ(last.altitude_feet, aircraft().altitude_feet);
    EXPECT_TRUE(demo_is_playing());
    standin_recording_advance(10);
    EXPECT_FALSE(demo_is_playing());
    // A file that is not there, or not a recording, does not play.
    ASSERT_TRUE(test_support::write_file(documents("Foreign.qvr"), "a recording of no module's making"));
    for (const char* name : {"Foreign", "Never saved"}) {
        demo_start_playback(documents(name).c_str(), &settings);
        EXPECT_FALSE(demo_is_playing()) << name;
        EXPECT_FALSE(read(documents(name), &info)) << name;
    }
}

TEST_F(Recordings, ASaveThatCannotBeMadeKeepsTheRecorderAndTheFileThereAsTheyWere) {
    record(2);
    demo_save_recording("Kept", "first", TRUE);
    standin_recording_save_wait();
    const std::string before = test_support::read_file(documents("Kept.qvr"));
    ASSERT_FALSE(before.empty());
    record(4);
    // Titles that are no plain file name: nothing written anywhere, and the recorder records on.
    for (const char* title : {"", "..", "..\\Escaped", "sub/Escaped", "C:\\Escaped", "CON", "nul.txt", "Lpt1",
                              "Trailing.", "Wild*", "Line\nend"}) {
        demo_save_recording(title, "refused", TRUE);
        standin_recording_save_wait();
        EXPECT_TRUE(demo_is_recording()) << title;
    }
    EXPECT_TRUE(test_support::read_file(documents("..\\Escaped.qvr")).empty());
    // The file beside it cannot be made: the old file stays whole.
    ASSERT_TRUE(CreateDirectoryA(documents("Kept.qvr.saving").c_str(), nullptr));
    demo_save_recording("Kept", "second", TRUE);
    standin_recording_save_wait();
    EXPECT_TRUE(demo_is_recording());
    EXPECT_EQ(before, test_support::read_file(documents("Kept.qvr")));
    RemoveDirectoryA(documents("Kept.qvr.saving").c_str());
    demo_save_recording("Kept", "second", TRUE);
    standin_recording_save_wait();
    EXPECT_FALSE(demo_is_recording());
    EXPECT_NE(before, test_support::read_file(documents("Kept.qvr")));
    // The run's new files: one is spent already; saving over it is always allowed.
    for (size_t i = 1; i < standin::kMostNewSavedFiles; ++i) {
        record(1);
        demo_save_recording(("Budget " + std::to_string(i)).c_str(), "", TRUE);
        standin_recording_save_wait();
        ASSERT_FALSE(demo_is_recording()) << i;
    }
    record(1);
    demo_save_recording("One too many", "", TRUE);
    standin_recording_save_wait();
    EXPECT_TRUE(demo_is_recording());
    EXPECT_TRUE(test_support::read_file(documents("One too many.qvr")).empty());
    demo_save_recording("Budget 1", "again", TRUE);
    standin_recording_save_wait();
    EXPECT_FALSE(demo_is_recording());
}

TEST_F(Recordings, PlaybackStartsAtItsBookmarkTimeAndEndsAtItsEndTime) {
    record(8);
    demo_save_recording("Timed", "", TRUE);
    standin_recording_save_wait();
    std::string bytes = test_support::read_file(documents("Timed.qvr"));
    RecordingFileInfo info;
    DWORD frames = 0;
    ASSERT_TRUE(standin_recording_file_parse(bytes.data(), static_cast<DWORD>(bytes.size()), &info, &frames));
    EXPECT_EQ(9u, frames);
    RecordFileSettings settings = from_the_start();
    settings.start_at_time = 1, settings.start_time = 256;  // a second in
    settings.end_time = 1.5;
    demo_start_playback(documents("Timed").c_str(), &settings);
    ASSERT_TRUE(demo_is_playing());
    standin_recording_advance(500);
    EXPECT_TRUE(demo_is_playing());
    standin_recording_advance(4);
    EXPECT_FALSE(demo_is_playing());
}

// A good file of three frames and a bookmark, to break one field at a time.
std::string good_file() {
    std::string b("AFREC\r\n\x1A", 8);
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto i64 = [&](int64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); };
    auto f64 = [&](double v) { b.append(reinterpret_cast<const char*>(&v), 8); };
    u32(1), u32(3), u32(1), u32(2), u32(1), u32(3), i64(0), i64(128);
    b += "LapDAB";
    u32(4), b += "Turn", i64(64);
    for (int64_t t : {0, 64, 128}) {
        i64(t);
        for (double v : {47.5, -122.3, 5000.0, 2.0, -10.0, 270.0, 120.0}) f64(v);
    }
    return b;
}

std::string parsed(const char* data, size_t size) {
    RecordingFileInfo info{};
    DWORD frames = 0;
    if (!standin_recording_file_parse(data, static_cast<DWORD>(size), &info, &frames)) return "refused";
    return std::string(info.first_text) + "|" + info.second_text + "|" + info.third_text + "|" +
           std::to_string(info.end_time) + "|" + std::to_string(info.bookmark_count) + "|" +
           (info.bookmark_count ? info.bookmarks[0].name : "") + "|" + std::to_string(frames);
}

TEST(RecordingFiles, AFileCutAnywhereIsRefusedWithoutAReadOutsideIt) {
    const std::string good = good_file();
    EXPECT_EQ("Lap|D|AB|128|1|Turn|3", parsed(good.data(), good.size()));
    for (size_t size = 0; size <= good.size(); ++size) {
        const std::string cut = good.substr(0, size);
        ASSERT_EQ("", test_support::read_at_edges(cut, parsed)) << size;
        if (size < good.size()) {
            EXPECT_EQ("refused", parsed(cut.data(), cut.size())) << size;
        }
    }
}

TEST(RecordingFiles, MalformedFilesAreRefused) {
    const std::string good = good_file();
    constexpr size_t kFrames = 8 + 4 + 20 + 16 + 6 + 16;  // where the first frame starts
    auto u32_at = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto f64_at = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    auto i64_at = [](int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const struct {
        const char* what;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"magic", 0, "B"},
        {"text tool's line ends", 5, "\n"},
        {"version", 8, u32_at(2)},
        {"title longer than its bound", 12, u32_at(260)},
        {"title running into the rest", 12, u32_at(40)},
        {"bookmarks beyond their bound", 24, u32_at(65)},
        {"more frames than the file", 28, u32_at(4)},
        {"frames beyond their bound", 28, u32_at(14401)},
        {"start after the end", 32, i64_at(129)},
        {"a NUL inside the title", 49, std::string(1, '\0')},
        {"bookmark after the end", kFrames - 8, i64_at(129)},
        {"frame times not rising", kFrames + 64, i64_at(0)},
        {"frame after the end", kFrames + 128, i64_at(129)},
        {"latitude out of range", kFrames + 8, f64_at(90.5)},
        {"heading out of range", kFrames + 8 + 40, f64_at(361)},
        {"speed not a number", kFrames + 8 + 48, f64_at(std::nan(""))},
        {"altitude infinite", kFrames + 8 + 16, f64_at(std::numeric_limits<double>::infinity())},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_EQ("refused", parsed(bad.data(), bad.size())) << c.what;
    }
    const std::string longer = good + std::string(1, '\0');
    EXPECT_EQ("refused", parsed(longer.data(), longer.size()));
    const std::string huge(2 * 1024 * 1024, '\0');
    EXPECT_EQ("refused", parsed(huge.data(), huge.size()));
}

}  // namespace
