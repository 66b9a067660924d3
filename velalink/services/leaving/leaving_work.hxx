// What ended sessions leave behind goes a piece at a time: removing a session's
// 1000 objects at once held the main thread for 6 to 35 ms, closing its 16 view
// windows 8 to 43 ms. One piece goes as the session ends, the rest on the frames
// after it, each frame taking pieces while one session's share of a frame
// interval allows (one piece at least). What is still leaving counts towards its
// bounds until gone; the flight's unload and the server's stop take the rest at
// once. Main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace velalink {

// Memory: what counts towards no bound (the nodes of an ended session's tables).
enum class LeavingKind { Requests, ClientObjects, Thermals, Views, ClientData, Memory };

// One ended session's things of one kind.
class LeavingWork {
public:
    virtual ~LeavingWork() = default;
    // One bounded piece of the release.
    virtual void LeavePiece() = 0;
    // Everything left goes now.
    virtual void LeaveAll() = 0;
    // What is still to go (it counts towards its bounds meanwhile).
    virtual size_t size() const = 0;
};

// The work leaves: one piece now, the rest on the frames after, in the order the sessions ended.
void leaving_add(LeavingKind kind, std::unique_ptr<LeavingWork> work);
// What of the kind is still to go, of every ended session.
size_t leaving_count(LeavingKind kind);
// Everything of the kind goes now.
void leaving_all(LeavingKind kind);
// Everything of every kind goes now (the server stops).
void leaving_everything();

// Nodes freed in one piece (freeing the 8192 nodes of a session's 4096 client events took about 1 ms).
constexpr size_t kNodesLeavingAPiece = 512;

// A table of nodes (a map or set whose elements own nothing else but memory) freed a piece at a time.
template <typename Table>
class LeavingNodes : public LeavingWork {
public:
    explicit LeavingNodes(Table&& table) : table_(std::move(table)) {}
    void LeavePiece() override {
        for (size_t n = 0; n < kNodesLeavingAPiece && !table_.empty(); ++n) table_.erase(table_.begin());
    }
    void LeaveAll() override { table_.clear(); }
    size_t size() const override { return table_.size(); }

private:
    Table table_;
};

// The table's nodes leave; the table is left empty.
template <typename Table>
void leave_nodes(Table& table) {
    if (table.size() <= kNodesLeavingAPiece) {
        table.clear();
        return;
    }
    leaving_add(LeavingKind::Memory, std::make_unique<LeavingNodes<Table>>(std::move(table)));
    table.clear();  // moved from: valid, its contents unspecified
}

}  // namespace velalink
