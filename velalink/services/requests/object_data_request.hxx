// Reading and writing the datums of a client's data definition on simulated
// objects: the object-data request (reply 8, or 9 for a search by type) and
// the request methods.
#pragma once

#include <cstdint>

#include "modules/aircraft.h"
#include "platform/containers/growable_array.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/kept_values.hxx"
#include "velalink/services/requests/periodic_request.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/dispatch/wire.hxx"
#include "velalink/transport/unpack/record.hxx"

namespace velalink {

constexpr uint32_t kObjectDataHeaderSize = 40;
constexpr uint32_t kObjectDataMinimumSize = 44;

// The start of replies 8 and 9, and of the client-data reply 16 (object id 0 there).
struct ObjectDataHeader {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t object_id;
    uint32_t define_id;
    uint32_t flags;
    uint32_t entry_number;
    uint32_t out_of;
    uint32_t datum_count;
};
static_assert(sizeof(ObjectDataHeader) == kObjectDataHeaderSize);

class ObjectDataRequest final : public PeriodicRequest {
public:
    ObjectDataRequest(ClientSession* session, uint32_t request_id, uint32_t define_id, OBJID object_id,
                      uint32_t period, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit,
                      uint32_t reply_id, uint32_t entry_number, uint32_t out_of);
    ~ObjectDataRequest() override;
    void Evaluate() override;
    uint64_t AnswerSize() const override;
    void Prefetch() const override;

    OBJID object_id;
    uint32_t define_id;
    uint32_t reply_id;
    uint32_t entry_number;
    uint32_t out_of;
    // The data part of the last answer, as the changed-only mode compares it.
    KeptValues last_values;

private:
    // The definition of the id, looked up again once definitions were made or removed.
    DataDefinition* definition();
    // What the next answer reads besides the request, for the walk to ask for ahead of it (work_hint).
    void hint_next_answer(int32_t connection, const DataDefinition* definition) const;

    ReplyPool* pool_ = nullptr;  // the session's reply blocks (its state outlives its requests)
    DataDefinition* definition_ = nullptr;
    uint32_t definition_edition_ = 0;  // data_definitions_edition() when looked up (never 0)
};

// True when the datum read equals its last value within the entry's epsilon.
bool datum_unchanged(const DataDefinitionEntry& entry, const uint8_t* value, const uint8_t* last);

// The request methods.
void RequestDataOnSimObject(ClientSession* session, uint32_t request_id, uint32_t define_id, uint32_t object_id,
                            uint32_t period, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit);
void SetDataOnSimObject(ClientSession* session, uint32_t define_id, uint32_t object_id, uint32_t flags,
                        uint32_t array_count, uint32_t unit_size, unpack::DataArg data);

}  // namespace velalink
