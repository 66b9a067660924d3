// Input placed at the edge of inaccessible memory, for the tests of readers of
// outside bytes: a reader that touches one byte past its buffer (or one before
// it) faults there, where inside a heap block the same read would pass unseen.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace test_support {

// Pages committed read-write with a page reserved no-access on either side.
// The bytes sit at the end of the committed pages (their last byte is the
// last before the no-access page) or, placed at the start, right after the
// no-access page in front.
class PageEdgeBuffer {
public:
    enum class Place { kEnd, kStart };

    explicit PageEdgeBuffer(size_t size, Place place = Place::kEnd);
    PageEdgeBuffer(std::string_view bytes, Place place = Place::kEnd);
    ~PageEdgeBuffer();
    PageEdgeBuffer(const PageEdgeBuffer&) = delete;
    PageEdgeBuffer& operator=(const PageEdgeBuffer&) = delete;

    char* data() const { return data_; }
    BYTE* bytes() const { return reinterpret_cast<BYTE*>(data_); }
    size_t size() const { return size_; }
    // Whether an address lies in one of the two no-access pages.
    bool guards(const void* address) const;

private:
    BYTE* base_ = nullptr;  // the reservation: guard page, committed pages, guard page
    size_t committed_ = 0;
    char* data_ = nullptr;
    size_t size_ = 0;
};

// A copy of the text with its terminating NUL as the buffer's last byte.
inline std::string with_nul(std::string_view text) { return std::string(text) + '\0'; }

// What a run of a reader over page-edge input met: nothing, or a fault and its address.
struct EdgeRun {
    bool faulted = false;
    DWORD code = 0;
    UINT_PTR address = 0;  // the address read or written, for an access violation
    std::string describe() const;
};

// Runs body inside a structured-exception frame: an access violation (or any
// other fault) ends the body there and is returned instead of ending the
// program, so that a test can say which input read where.
EdgeRun run_at_edge(void (*body)(void* context), void* context);
template <typename Body>
EdgeRun run_at_edge(Body&& body) {
    using Plain = std::remove_reference_t<Body>;
    return run_at_edge([](void* c) { (*static_cast<Plain*>(c))(); }, const_cast<void*>(static_cast<const void*>(&body)));
}

// Whether the processor can watch a byte for this program (a data breakpoint
// of the thread's own; under Wine the wineserver sets it), found once by
// watching a byte of its own.
bool byte_watch_available();

// Runs body as run_at_edge does, with the processor watching the byte at
// watched: the first read or write of it is reported as a fault with code
// EXCEPTION_SINGLE_STEP at that address. Within a page, where no fault shows
// a read past a NUL, a watch on the byte after it does.
EdgeRun run_watching(const void* watched, void (*body)(void* context), void* context);
template <typename Body>
EdgeRun run_watching(const void* watched, Body&& body) {
    using Plain = std::remove_reference_t<Body>;
    return run_watching(watched, [](void* c) { (*static_cast<Plain*>(c))(); },
                        const_cast<void*>(static_cast<const void*>(&body)));
}

// Reads the bytes placed at the end of the committed pages and again right
// after the no-access page in front, each compared with what the same bytes
// read from an ordinary buffer give: empty when both placements read without a
// fault and give the same, else what differed. read(data, size) returns a text
// that stands for its result.
template <typename Read>
std::string read_at_edges(std::string_view bytes, Read&& read) {
    const std::string ordinary(bytes);
    const std::string expected = read(ordinary.data(), ordinary.size());
    for (PageEdgeBuffer::Place place : {PageEdgeBuffer::Place::kEnd, PageEdgeBuffer::Place::kStart}) {
        const char* where = place == PageEdgeBuffer::Place::kEnd ? "at the end" : "at the start";
        PageEdgeBuffer placed(bytes, place);
        std::string got;
        const EdgeRun run = run_at_edge([&] { got = read(placed.data(), placed.size()); });
        if (run.faulted) return std::string(where) + ": " + run.describe();
        if (got != expected) return std::string(where) + ": \"" + got + "\" where ordinary memory gave \"" + expected + "\"";
    }
    return std::string();
}

}  // namespace test_support
