// Object data by type: a search around the user's object (reply 9 per object found).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velalink {

class ClientSession;

// The answers a session's searches may have waiting at once: a search that would pass it is refused (exception 11).
constexpr size_t kMostSearchAnswersWaiting = 8192;

// Type 0: the user's object only; 1: every object; 2 to 6: airplanes,
// helicopters, boats, ground vehicles, weapons.
void RequestDataOnSimObjectType(ClientSession* session, uint32_t request_id, uint32_t define_id, uint32_t radius,
                                uint32_t type);
// The answers of the client's searches not sent yet, a search whose objects' kinds are still being told
// counting as one: the session's walks wait while there are any.
size_t search_answers_waiting(int32_t client_number);

}  // namespace velalink
