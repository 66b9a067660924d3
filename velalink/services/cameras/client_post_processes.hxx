// The post-process effects each client added to cameras: bounded per session and
// in total, and taken off their cameras when the session ends (unless another
// session added the same effect to the same camera).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velalink {

constexpr size_t kMaxPostProcessesPerSession = 64;
constexpr size_t kMaxPostProcessesOfAllClients = 512;

// A camera's name (empty: the main camera) and an effect's.
using PostProcessKey = std::pair<std::string, std::string>;

// True when the client holds the effect already or may add one more; otherwise false with exception 11.
bool post_process_room(int32_t client_number, const PostProcessKey& key);
void post_process_hold(int32_t client_number, const PostProcessKey& key);
void post_process_forget(int32_t client_number, const PostProcessKey& key);
// Forgets the ended client's effects; those no other client holds are handed back to be removed.
std::vector<PostProcessKey> post_processes_session_take(int32_t client_number);

}  // namespace velalink
