#include "standins/recording/recording_file.hxx"

#include <cmath>
#include <cstring>

#include "standins/support/saved_files.hxx"

namespace standin::recording {
namespace {

constexpr char kMagic[8] = {'A', 'F', 'R', 'E', 'C', '\r', '\n', '\x1A'};
constexpr uint32_t kVersion = 1;

struct Range {
    double Frame::*value;
    double low, high;
};
// The aircraft's own ranges of a flight's placement, attitude and speed.
constexpr Range kRanges[] = {
    {&Frame::latitude, -90, 90},    {&Frame::longitude, -180, 180}, {&Frame::altitude_feet, -2000, 100000},
    {&Frame::pitch, -90, 90},       {&Frame::bank, -180, 180},      {&Frame::heading, 0, 360},
    {&Frame::true_airspeed, 0, 1000},
};

void put(std::vector<char>& out, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    out.insert(out.end(), p, p + size);
}
template <typename T>
void put_value(std::vector<char>& out, T value) {
    put(out, &value, sizeof value);
}

// Takes bytes from the front of what is left; every take fails once too few are left.
struct Reader {
    const char* at;
    size_t left;
    bool take(void* out, size_t size) {
        if (size > left) return false;
        std::memcpy(out, at, size);
        at += size, left -= size;
        return true;
    }
    template <typename T>
    bool value(T* out) {
        return take(out, sizeof *out);
    }
    bool text(size_t length, std::string* out) {
        if (length > kMostTextBytes || length > left || std::memchr(at, '\0', length)) return false;
        out->assign(at, length);
        at += length, left -= length;
        return true;
    }
};

bool text_fits(const std::string& text) {
    return text.size() <= kMostTextBytes && text.find('\0') == std::string::npos;
}

bool frame_fits(const Frame& f, int64_t after, const RecordingFile& file) {
    return f.time > after && f.time >= file.start && f.time <= file.end && frame_in_range(f);
}

// Every bound of the format but the texts' bytes, which each side checks as it goes.
bool fits(const RecordingFile& file) {
    if (file.start > file.end || file.bookmarks.size() > kMostBookmarks || file.frames.size() > kMostFrames)
        return false;
    for (const Bookmark& b : file.bookmarks)
        if (!text_fits(b.name) || b.time < file.start || b.time > file.end) return false;
    int64_t after = INT64_MIN;
    for (const Frame& f : file.frames) {
        if (!frame_fits(f, after, file)) return false;
        after = f.time;
    }
    return true;
}

}  // namespace

bool frame_in_range(const Frame& frame) {
    for (const Range& r : kRanges) {
        const double v = frame.*r.value;
        if (!std::isfinite(v) || v < r.low || v > r.high) return false;
    }
    return true;
}

std::vector<char> recording_file_bytes(const RecordingFile& file) {
    std::vector<char> out;
    if (!text_fits(file.title) || !text_fits(file.description) || !text_fits(file.aircraft) || !fits(file))
        return out;
    out.reserve(kHeaderBytes + file.frames.size() * kFrameBytes + 1024);
    put(out, kMagic, sizeof kMagic);
    put_value(out, kVersion);
    for (const std::string* text : {&file.title, &file.description, &file.aircraft})
        put_value(out, static_cast<uint32_t>(text->size()));
    put_value(out, static_cast<uint32_t>(file.bookmarks.size()));
    put_value(out, static_cast<uint32_t>(file.frames.size()));
    put_value(out, file.start);
    put_value(out, file.end);
    for (const std::string* text : {&file.title, &file.description, &file.aircraft})
        put(out, text->data(), text->size());
    for (const Bookmark& b : file.bookmarks) {
        put_value(out, static_cast<uint32_t>(b.name.size()));
        put(out, b.name.data(), b.name.size());
        put_value(out, b.time);
    }
    put(out, file.frames.data(), file.frames.size() * kFrameBytes);
    return out;
}

bool recording_file_parse(const char* bytes, size_t size, RecordingFile* file, bool with_frames) {
    if (size > kMostFileBytes) return false;
    Reader in{bytes, size};
    char magic[sizeof kMagic];
    uint32_t version = 0, lengths[3] = {}, bookmarks = 0, frames = 0;
    RecordingFile read;
    if (!in.take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 || !in.value(&version) ||
        version != kVersion || !in.take(lengths, sizeof lengths) || !in.value(&bookmarks) || !in.value(&frames) ||
        !in.value(&read.start) || !in.value(&read.end))
        return false;
    if (bookmarks > kMostBookmarks || frames > kMostFrames || read.start > read.end) return false;
    if (!in.text(lengths[0], &read.title) || !in.text(lengths[1], &read.description) ||
        !in.text(lengths[2], &read.aircraft))
        return false;
    for (uint32_t i = 0; i < bookmarks; ++i) {
        uint32_t length = 0;
        Bookmark b;
        if (!in.value(&length) || !in.text(length, &b.name) || !in.value(&b.time)) return false;
        read.bookmarks.push_back(std::move(b));
    }
    if (in.left != static_cast<size_t>(frames) * kFrameBytes) return false;  // cut short, or more than a recording
    if (!fits(read)) return false;
    if (with_frames) read.frames.resize(frames);
    int64_t after = INT64_MIN;
    for (uint32_t i = 0; i < frames; ++i) {
        Frame one;
        Frame& f = with_frames ? read.frames[i] : one;
        in.take(&f, kFrameBytes);
        if (!frame_fits(f, after, read)) return false;
        after = f.time;
    }
    *file = std::move(read);
    return true;
}

bool recording_file_read(const char* path, RecordingFile* file, bool with_frames) {
    std::vector<char> bytes;
    return standin::read_file_bounded(path, kMostFileBytes, &bytes) &&
           recording_file_parse(bytes.data(), bytes.size(), file, with_frames);
}

}  // namespace standin::recording
