// The recording stand-in's recording file (".qvr"): what the recorder took of
// the user aircraft, little-endian, in this order:
//
//   magic           8 bytes "AFREC\r\n\x1A" (a text tool's line ends or a cut spoil it)
//   version         u32 1
//   title, description, aircraft lengths   u32 each, at most kMostTextBytes
//   bookmark count  u32, at most kMostBookmarks
//   frame count     u32, at most kMostFrames
//   start, end      i64 each, 1/256 seconds, start <= end
//   the three texts, their bytes without a NUL (none inside)
//   bookmarks       each: u32 name length (at most kMostTextBytes), the name, i64 time in [start, end]
//   frames          each 64 bytes: i64 time (rising strictly, in [start, end]), then f64 latitude,
//                   longitude (degrees), altitude (feet), pitch, bank, heading (degrees), true
//                   airspeed (knots), each finite and in the aircraft's range
//
// A file of another magic or version, of a length other than these fields
// make, past kMostFileBytes, or of a value out of its range does not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin::recording {

constexpr size_t kMostTextBytes = 259;  // what the information's 260-byte fields hold with their NUL
constexpr size_t kMostBookmarks = 64;
constexpr int64_t kTicksPerFrame = 64;  // a frame every quarter second (times are in 1/256 seconds)
constexpr size_t kMostFrames = 4 * 3600;  // an hour
constexpr size_t kFrameBytes = 64;
constexpr size_t kHeaderBytes = 48;
constexpr size_t kMostFileBytes =
    kHeaderBytes + 3 * kMostTextBytes + kMostBookmarks * (12 + kMostTextBytes) + kMostFrames * kFrameBytes;

struct Frame {
    int64_t time;
    double latitude, longitude, altitude_feet;
    double pitch, bank, heading;
    double true_airspeed;
};

// As a frame lies in the file (the processor is little-endian): frames are copied whole.
static_assert(sizeof(Frame) == kFrameBytes && offsetof(Frame, latitude) == 8 && offsetof(Frame, true_airspeed) == 56);

struct Bookmark {
    std::string name;
    int64_t time;
};

struct RecordingFile {
    std::string title, description, aircraft;
    int64_t start = 0, end = 0;
    std::vector<Bookmark> bookmarks;
    std::vector<Frame> frames;
};

// Whether each of the frame's values is finite and in the aircraft's range (its time aside).
bool frame_in_range(const Frame& frame);
// The file's bytes; empty when the recording breaks a bound above (the writer refuses what the reader would).
std::vector<char> recording_file_bytes(const RecordingFile& file);
// False for anything but a whole recording file; reads no byte outside [bytes, bytes + size). Without frames,
// they are checked but not kept (what the file's information needs).
bool recording_file_parse(const char* bytes, size_t size, RecordingFile* file, bool with_frames = true);
bool recording_file_read(const char* path, RecordingFile* file, bool with_frames = true);

}  // namespace standin::recording
