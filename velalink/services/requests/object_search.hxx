// Object data by type: a search around the user's object (reply 9 per object found).
#pragma once

#include <cstdint>

namespace velalink {

class ClientSession;

// Type 0: the user's object only; 1: every object; 2 to 6: airplanes,
// helicopters, boats, ground vehicles, weapons.
void RequestDataOnSimObjectType(ClientSession* session, uint32_t request_id, uint32_t define_id, uint32_t radius,
                                uint32_t type);

}  // namespace velalink
