// Layouts and snapshots, each found again by what makes it: a layout by its pieces, a snapshot by its area,
// contents and layout.
#include "velalink/services/clientdata/client_data_kept.hxx"

#include <cstring>
#include <new>
#include <unordered_map>

#include "appframe/memory.h"
#include "velalink/services/clientdata/client_data.hxx"

namespace velalink {

size_t client_data_kept_bytes = 0;

namespace {

// What a record's entry in its map takes besides the record, counted with it.
constexpr size_t kIndexEntryBytes = 32;

// A block the client's choice sized: refused, not fatal, without memory or past the bound.
void* kept_alloc(size_t bytes) {
    if (client_data_kept_bytes + bytes + kIndexEntryBytes > kMaxClientDataKeptBytes) return nullptr;
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, uint32_t(bytes), &block, 0) != APPFRAME_OK || !block) return nullptr;
    client_data_kept_bytes += bytes + kIndexEntryBytes;
    return block;
}
void kept_free(void* block, size_t bytes) {
    client_data_kept_bytes -= bytes + kIndexEntryBytes;
    memory_free(&block);
}

ClientDataLayout::Piece piece_of(const ClientDataEntry& entry) {
    return {entry.offset, entry.size, entry.epsilon.integer, entry.size_or_code};
}

uint64_t layout_hash(const ClientDataDefinition& definition) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < definition.entries.count; ++i) {
        const ClientDataLayout::Piece piece = piece_of(definition.entries[i]);
        uint32_t words[4];
        std::memcpy(words, &piece, sizeof words);
        for (uint32_t w : words) h = (h ^ w) * 0x100000001B3ull;
    }
    return h;
}

bool same_pieces(const ClientDataLayout& layout, const ClientDataDefinition& definition) {
    if (layout.count != uint32_t(definition.entries.count)) return false;
    for (uint32_t i = 0; i < layout.count; ++i) {
        const ClientDataLayout::Piece piece = piece_of(definition.entries[int(i)]);
        if (std::memcmp(&piece, &layout.pieces()[i], sizeof piece) != 0) return false;
    }
    return true;
}

size_t layout_bytes(uint32_t count) { return sizeof(ClientDataLayout) + count * sizeof(ClientDataLayout::Piece); }

// Never destroyed: the sessions' definitions, which may outlive a map made after them, give theirs back at exit.
std::unordered_multimap<uint64_t, ClientDataLayout*>& layouts() {
    static auto* by_hash = new std::unordered_multimap<uint64_t, ClientDataLayout*>;
    return *by_hash;
}

ClientDataLayout* layout_find_or_make(const ClientDataDefinition& definition) {
    const uint64_t hash = layout_hash(definition);
    const auto range = layouts().equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (same_pieces(*it->second, definition)) {
            ++it->second->references;
            return it->second;
        }
    const uint32_t count = uint32_t(definition.entries.count);
    auto* layout = static_cast<ClientDataLayout*>(kept_alloc(layout_bytes(count)));
    if (!layout) return nullptr;
    layout->hash = hash;
    layout->references = 1;
    layout->count = count;
    layout->total = 0;
    auto* pieces = reinterpret_cast<ClientDataLayout::Piece*>(layout + 1);
    for (uint32_t i = 0; i < count; ++i) {
        pieces[i] = piece_of(definition.entries[int(i)]);
        layout->total += pieces[i].size;
    }
    layouts().emplace(hash, layout);
    return layout;
}

void layout_release(const ClientDataLayout* held) {
    auto* layout = const_cast<ClientDataLayout*>(held);
    if (!layout || --layout->references > 0) return;
    const auto range = layouts().equal_range(layout->hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == layout) {
            layouts().erase(it);
            break;
        }
    kept_free(layout, layout_bytes(layout->count));
}

struct SnapshotKey {
    uint64_t area, changes;
    const ClientDataLayout* layout;
    bool operator==(const SnapshotKey&) const = default;
};
struct SnapshotKeyHash {
    size_t operator()(const SnapshotKey& k) const {
        return size_t((k.area * 0x9E3779B97F4A7C15ull) ^ (k.changes * 0xC2B2AE3D27D4EB4Full) ^
                      uint64_t(reinterpret_cast<uintptr_t>(k.layout)));
    }
};

std::unordered_map<SnapshotKey, ClientDataSnapshot*, SnapshotKeyHash>& snapshots() {
    static auto* by_key = new std::unordered_map<SnapshotKey, ClientDataSnapshot*, SnapshotKeyHash>;
    return *by_key;
}

ClientDataSnapshot* snapshot_make(uint64_t area, uint64_t changes, const ClientDataLayout* layout, uint32_t size) {
    auto* snapshot = static_cast<ClientDataSnapshot*>(kept_alloc(sizeof(ClientDataSnapshot) + size));
    if (!snapshot) return nullptr;
    new (snapshot) ClientDataSnapshot{area, changes, layout};
    snapshot->references = 1;
    snapshot->size = size;
    ++const_cast<ClientDataLayout*>(layout)->references;
    return snapshot;
}

}  // namespace

ClientDataLayoutHold::~ClientDataLayoutHold() { layout_release(layout_); }

const ClientDataLayout* ClientDataLayoutHold::Of(const ClientDataDefinition& definition) {
    if (layout_ && revision_ == definition.revision) return layout_;
    ClientDataLayout* found = layout_find_or_make(definition);
    layout_release(layout_);
    layout_ = found;
    revision_ = found ? definition.revision : 0;
    return layout_;
}

ClientDataSnapshot* client_data_snapshot_shared(uint64_t area, uint64_t changes, const ClientDataLayout* layout,
                                                const uint8_t* contents) {
    const SnapshotKey key{area, changes, layout};
    const auto found = snapshots().find(key);
    if (found != snapshots().end()) {
        ++found->second->references;
        return found->second;
    }
    ClientDataSnapshot* snapshot = snapshot_make(area, changes, layout, layout->total);
    if (!snapshot) return nullptr;
    uint8_t* at = snapshot->bytes();
    for (uint32_t i = 0; i < layout->count; ++i) {
        const ClientDataLayout::Piece& piece = layout->pieces()[i];
        std::memcpy(at, contents + piece.offset, piece.size);
        at += piece.size;
    }
    snapshot->listed = true;
    snapshots().emplace(key, snapshot);
    return snapshot;
}

ClientDataSnapshot* client_data_snapshot_derived(ClientDataSnapshot* from, uint64_t changes,
                                                 const ClientDataLayout* layout, bool* fill) {
    *fill = false;
    ClientDataSnapshot* next = from->derived;
    if (next && next->changes == changes && next->layout == layout) {
        ++next->references;
        return next;
    }
    next = snapshot_make(from->area, changes, layout, layout->total);
    if (!next) return nullptr;
    if (from->derived) from->derived->derived_from = nullptr;
    from->derived = next;
    next->derived_from = from;
    *fill = true;
    return next;
}

void client_data_snapshot_release(ClientDataSnapshot* snapshot) {
    if (!snapshot || --snapshot->references > 0) return;
    if (snapshot->listed) snapshots().erase(SnapshotKey{snapshot->area, snapshot->changes, snapshot->layout});
    if (snapshot->derived) snapshot->derived->derived_from = nullptr;
    if (snapshot->derived_from) snapshot->derived_from->derived = nullptr;
    layout_release(snapshot->layout);
    kept_free(snapshot, sizeof(ClientDataSnapshot) + snapshot->size);
}

bool client_data_snapshot_moved(ClientDataSnapshot* snapshot, uint64_t changes, const uint8_t* bytes) {
    if (snapshot->changes == changes) return false;  // every piece's value is its bytes, or held back against them
    if (snapshot->compared == changes + 1) return snapshot->moved;
    const ClientDataLayout& layout = *snapshot->layout;
    bool moved = false;
    const uint8_t* last = snapshot->bytes();
    for (uint32_t i = 0; i < layout.count && !moved; ++i) {
        const ClientDataLayout::Piece& piece = layout.pieces()[i];
        moved = !client_data_piece_unchanged(piece.size_or_code, piece.size, piece.epsilon, bytes + piece.offset, last);
        last += piece.size;
    }
    snapshot->compared = changes + 1;
    snapshot->moved = moved;
    return moved;
}

}  // namespace velalink
