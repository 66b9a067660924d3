// Client data: named byte areas that clients share through the server, the
// client-data definitions that describe pieces of them, and the request that
// answers an area's pieces once, periodically or whenever the area is written
// (reply 16). Areas are server-wide; bindings and definitions are per client.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/containers/growable_array.hxx"
#include "velalink/services/clientdata/client_data_kept.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/periodic_request.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

class ClientSession;
class ReplyPool;

constexpr uint32_t kClientDataMaxSize = 8192;
constexpr uint32_t kClientDataTotalLimit = 0x100000;
constexpr uint32_t kClientDataNameMax = 255;
constexpr uint32_t kClientDataHeaderSize = 40;
constexpr uint32_t kClientDataMinimumReply = 44;

// What one client may make, and the areas of the whole server (exception 11 past them).
constexpr size_t kMaxClientDataBindings = 1000;        // client-data ids a session binds
constexpr size_t kMaxClientDataAreas = 10000;          // areas the server keeps at once
constexpr size_t kMaxClientDataSessionPieces = 32768;  // pieces of all a session's definitions
constexpr size_t kMaxClientDataPiecesOfAllClients = 131072;
// A definition's pieces together cover at most an area's largest size (kClientDataMaxSize).

struct ClientDataArea {
    char name[kClientDataNameMax + 1] = {};
    uint32_t write_counter = 0;   // raised by every write
    // Raised by a write that changed some byte: while it stands, a changed-only request that compared its
    // last values with the area finds the same again (a writer that writes the same bytes costs each reader
    // nothing but its tick).
    uint64_t content_changes = 0;
    ClientSession* owner = nullptr;  // the session that created it, until it ends
    uint32_t read_only = 0;       // bit 0 of the creation flags: others may not write
    platform::GrowableArray<uint8_t> buffer;  // its count is the area's size, 0 until created
    uint32_t bindings = 0;        // client-data ids of all sessions bound to it
    uint64_t serial = 0;          // taken afresh, from 1, for every area made: what snapshots of it name
};

// An area's bytes as one write left them, kept while on-set requests still owe that write its answers.
struct ClientDataContents {
    std::vector<uint8_t> bytes;
    uint64_t changes;  // the area's content_changes then
};
// What the area holds now, for keeping (null without memory).
std::shared_ptr<const ClientDataContents> client_data_contents_now(const ClientDataArea& area);
// While set, the area's requests read these contents in place of the area's own (null: its own again).
void client_data_read_as(const ClientDataArea* area, const ClientDataContents* contents);

// The bytes by which areas have grown since the library was loaded; never lowered.
extern uint32_t client_data_total;

// The area of that name (letter case ignored), made empty when missing; null for an empty name,
// and when a new area would pass kMaxClientDataAreas (*too_many is then set).
ClientDataArea* client_data_area_get(const char* name, uint32_t length, bool* too_many = nullptr);
// One binding of the area less; an area never created that nothing binds any more is freed.
void client_data_area_unbind(ClientDataArea* area);
// The area of that name, or null.
ClientDataArea* client_data_area_find(const char* name);
// Every area owned by the session loses its owner (keeping its buffer and flag).
void client_data_areas_disown(const ClientSession* session);
// Frees every area (the server stops).
void client_data_areas_free();

// Size-or-type codes of a client-data entry below 0.
enum ClientDataCode : int32_t {
    CLIENT_DATA_INT8 = -1,
    CLIENT_DATA_INT16 = -2,
    CLIENT_DATA_INT32 = -3,
    CLIENT_DATA_INT64 = -4,
    CLIENT_DATA_FLOAT32 = -5,
    CLIENT_DATA_FLOAT64 = -6,
};

struct ClientDataEntry {
    uint32_t offset;
    uint32_t size;
    union {
        uint32_t integer;  // codes -1 to -4
        float real;        // every other entry
    } epsilon;
    uint32_t datum_id;      // kNoDatumId for none
    int32_t size_or_code;   // a positive size or a ClientDataCode
};

struct ClientDataDefinition {
    uint32_t total_size = 0;
    uint32_t lowest_offset = 0xFFFFFFFF;
    uint32_t highest_byte = 0;
    uint32_t next_offset = 0;  // where an entry without offset goes
    platform::GrowableArray<ClientDataEntry> entries{16};
    DatumIdIndex datum_ids;
    uint64_t revision;  // taken afresh, server-wide, whenever the definition is made or grows
    mutable ClientDataLayoutHold layout;  // its pieces as changed-only requests compare through them
    ClientDataDefinition();
    void Changed();
};

constexpr size_t kMaxClientDataDefinitions = 1000;

// The client's definition of that id, or null.
ClientDataDefinition* client_data_definition_find(int32_t client_number, uint32_t define_id);
// Raised whenever a definition of any session is made, grows or goes: while it stands, every definition found
// before is still there with the same revision.
uint64_t client_data_definitions_changes();

// Answers an area's pieces as reply 16. Its key is the area, so that a request
// of the on-set period is ticked when the area is written.
class ClientDataRequest final : public PeriodicRequest {
public:
    // Client-data period 3 becomes the on-set period.
    ClientDataRequest(ClientSession* session, uint32_t request_id, uint32_t define_id, ClientDataArea* area,
                      uint32_t period, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit);
    ~ClientDataRequest() override;
    void Evaluate() override;
    const void* Key() const override { return area; }
    // Whether its last tick sent nothing and changed nothing, and a tick for contents of its area numbered
    // `changes` of `size` bytes would again (the definitions unchanged since): its answer cannot move then.
    bool QuietFor(uint64_t changes, int32_t size) const {
        return quiet_ && compared_.contents == changes && compared_.area_size == size;
    }
    // Whether its last tick sent nothing and changed nothing, its last values shared through its definition's
    // pieces as they are (the definitions unchanged since): those values, with which any contents of the area's
    // size that do not move them leave its answer where it is; null otherwise.
    ClientDataSnapshot* QuietThrough(int32_t size) const {
        return quiet_ && compared_.area_size == size && through_ == last_ ? through_ : nullptr;
    }
    // How many more such ticks may go unwalked: before the one that gives a limited request's last answer.
    uint64_t QuietRoundsLeft() const;
    // Counts `ticks` such ticks (at most QuietRoundsLeft()) as Tick would have: down to the next answer, and
    // each answer due toward the limit, none of them built or sent.
    void CountQuietTicks(uint64_t ticks);

    uint32_t define_id;
    ClientDataArea* area;
    uint32_t last_write_counter = 0;

private:
    // Changed-only and not new: whether some piece of the bytes (the area's contents numbered `changes`) moved
    // since the last answer (nothing is built).
    bool AnyPieceChanged(const ClientDataDefinition& definition, const ClientDataLayout& layout, const uint8_t* bytes,
                         uint64_t changes);
    // The last value of the piece `size` bytes long at `at` of the last values (zeros past their end).
    const uint8_t* LastValue(uint32_t at, uint32_t size) const;
    // The last values are for an answer `length` bytes long (0: none, the next answer is new), counted towards
    // the session's bound as a copy of their own would be; false, and nothing changes, when it refuses them.
    bool CountLast(uint32_t length);
    // The answer just built kept the pieces' bytes that moved: they become the last values, shared with every
    // request whose last answer came from the same contents through the same pieces when every piece's last
    // value is its bytes now (`all_now`), with every request that moved on from the same last values otherwise;
    // false, keeping none (the next answer is new), without memory or past kMaxClientDataKeptBytes.
    bool KeepValues(const ClientDataDefinition& definition, const ClientDataLayout& layout, const uint8_t* bytes,
                    uint64_t changes, bool all_now);
    // The last values become `values` (a reference taken for the request).
    void HoldLast(ClientDataSnapshot* values);
    // The values of the last answer, shared as KeepValues says (changed-only only).
    ClientDataSnapshot* last_ = nullptr;
    uint32_t last_length_ = 0;  // the length of the answer they were kept for, 0 without them
    size_t counted_ = 0;        // what the session's bound counts for them: the most of last_length_ since kept
    // What the last values were last compared with: while the area's bytes do not change, it does not
    // grow and the definition stays the same, nothing can have moved.
    struct Compared {
        uint64_t contents = 0;
        int32_t area_size = -1;
        uint64_t revision = 0;
    } compared_;
    void NoteCompared(const ClientDataDefinition& definition, const ClientDataLayout& layout, uint64_t changes,
                      int32_t area_size);
    ClientDataSnapshot* through_ = nullptr;  // last_ when it was taken through the definition's pieces then
    ReplyPool* pool_ = nullptr;  // its session's reply blocks, found at the first answer
    bool quiet_ = false;  // the last evaluation ended at the comparison, nothing built or sent
};

// The family's methods, its end of a session and of the server.
void client_data_fill(SessionMethods& methods);
void client_data_session_ended(int32_t client_number);
void client_data_server_stopped();
// The pieces of all sessions' definitions, those of ended sessions still leaving too.
size_t client_data_pieces_of_all();

}  // namespace velalink
