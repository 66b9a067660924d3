// What changed-only client-data requests compare with: the pieces of their definitions as one record for
// every definition of the same pieces (a layout), and the bytes of their last answers as one record for every
// request whose last answer came from the same contents of an area through the same layout, or moved on to the
// same contents from the same record with some pieces held back by their epsilons (a snapshot).
// Both are reference counted and allocated from the pool that may fail. Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velalink {

struct ClientDataDefinition;

// The bytes of every layout and snapshot together: past it a changed-only request is refused (exception 11),
// whatever its session's own bound leaves it.
constexpr size_t kMaxClientDataKeptBytes = size_t(64) << 20;
extern size_t client_data_kept_bytes;

struct ClientDataLayout {
    struct Piece {
        uint32_t offset;
        uint32_t size;
        uint32_t epsilon;  // its bits
        int32_t size_or_code;
    };
    uint64_t hash;
    uint32_t references;
    uint32_t count;
    uint32_t total;  // the pieces' bytes
    const Piece* pieces() const { return reinterpret_cast<const Piece*>(this + 1); }
};

// A definition's hold on its layout, found again after the definition changed.
class ClientDataLayoutHold {
public:
    ClientDataLayoutHold() = default;
    ClientDataLayoutHold(const ClientDataLayoutHold&) = delete;
    ClientDataLayoutHold& operator=(const ClientDataLayoutHold&) = delete;
    ~ClientDataLayoutHold();
    // The layout of the definition's pieces now; null without memory or past kMaxClientDataKeptBytes.
    const ClientDataLayout* Of(const ClientDataDefinition& definition);

private:
    ClientDataLayout* layout_ = nullptr;
    uint64_t revision_ = 0;
};

struct ClientDataSnapshot {
    uint64_t area;     // the area's serial
    uint64_t changes;  // the area's content_changes of the contents it was taken from (or held back against)
    const ClientDataLayout* layout;  // held while the snapshot is
    uint64_t compared = 0;  // 1 + the contents whose comparison `moved` remembers; 0 for none
    bool moved = false;
    bool listed = false;  // found by its area, contents and layout (every piece's bytes then)
    // Not held: the snapshot this one's holders moved to when some of the pieces that moved were held back by
    // their epsilons (found again by the holders that come after), and back.
    ClientDataSnapshot* derived = nullptr;
    ClientDataSnapshot* derived_from = nullptr;
    uint32_t references;
    uint32_t size;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// The layout's pieces of these contents (the area's bytes numbered `changes`), packed: the one snapshot every
// holder of them shares, made from `contents` when missing; null without memory or past the bound.
ClientDataSnapshot* client_data_snapshot_shared(uint64_t area, uint64_t changes, const ClientDataLayout* layout,
                                                const uint8_t* contents);
// The values that follow `from` for the contents numbered `changes` through `layout` when some pieces keep
// their values in `from`: every holder of `from` that moves on with the same contents and pieces shares them.
// *fill is set when they are new and the caller is to fill their layout.total bytes; null as above.
ClientDataSnapshot* client_data_snapshot_derived(ClientDataSnapshot* from, uint64_t changes,
                                                 const ClientDataLayout* layout, bool* fill);
// One holder less; the last frees it.
void client_data_snapshot_release(ClientDataSnapshot* snapshot);
// Whether some piece of the contents numbered `changes` (their bytes) moved from the snapshot's values, by its
// layout's codes and epsilons: found once for every holder.
bool client_data_snapshot_moved(ClientDataSnapshot* snapshot, uint64_t changes, const uint8_t* bytes);

// Whether a piece's bytes count as its last value, by its size or code and its epsilon (bits).
inline bool client_data_piece_unchanged(int32_t size_or_code, uint32_t size, uint32_t epsilon, const uint8_t* value,
                                        const uint8_t* last) {
    if (size_or_code > 0 || epsilon == 0) return std::memcmp(value, last, size) == 0;
    const auto integer = [&](auto x, auto y) {
        std::memcpy(&x, value, sizeof x);
        std::memcpy(&y, last, sizeof y);
        const uint64_t d = x > y ? uint64_t(x) - uint64_t(y) : uint64_t(y) - uint64_t(x);
        return d <= epsilon;
    };
    float real;
    std::memcpy(&real, &epsilon, 4);
    switch (size_or_code) {
        case -1: return integer(uint8_t(), uint8_t());
        case -2: return integer(int16_t(), int16_t());
        case -3: return integer(int32_t(), int32_t());
        case -4: return integer(int64_t(), int64_t());
        case -5: {
            float a, b;
            std::memcpy(&a, value, 4);
            std::memcpy(&b, last, 4);
            return !(real < std::fabs(a - b));
        }
        default: {
            double a, b;
            std::memcpy(&a, value, 8);
            std::memcpy(&b, last, 8);
            return !(double(real) < std::fabs(a - b));
        }
    }
}

}  // namespace velalink
