#include "velalink/services/cameras/client_post_processes.hxx"

#include <map>
#include <set>

#include "velalink/services/session_bounds.hxx"

namespace velalink {
namespace {

std::map<int32_t, std::set<PostProcessKey>>& held() {
    static std::map<int32_t, std::set<PostProcessKey>> by_client;
    return by_client;
}

// How many sessions hold each post-process, and what all of them hold together: kept as they hold and forget,
// so that neither a check nor a session's end walks the other sessions.
std::map<PostProcessKey, size_t>& holders() {
    static std::map<PostProcessKey, size_t> by_key;
    return by_key;
}
size_t g_held_by_all = 0;

// One session less holds the key; true when none does any more.
bool let_go(const PostProcessKey& key) {
    --g_held_by_all;
    auto found = holders().find(key);
    if (found == holders().end() || --found->second > 0) return false;
    holders().erase(found);
    return true;
}

}  // namespace

bool post_process_room(int32_t client_number, const PostProcessKey& key) {
    auto mine = held().find(client_number);
    const size_t count = mine == held().end() ? 0 : mine->second.size();
    if (mine != held().end() && mine->second.count(key)) return true;
    return !refused_at_bounds(count, kMaxPostProcessesPerSession, g_held_by_all, kMaxPostProcessesOfAllClients);
}

void post_process_hold(int32_t client_number, const PostProcessKey& key) {
    if (!held()[client_number].insert(key).second) return;
    ++g_held_by_all;
    ++holders()[key];
}

void post_process_forget(int32_t client_number, const PostProcessKey& key) {
    auto mine = held().find(client_number);
    if (mine == held().end()) return;
    if (mine->second.erase(key)) let_go(key);
    if (mine->second.empty()) held().erase(mine);
}

std::vector<PostProcessKey> post_processes_session_take(int32_t client_number) {
    std::vector<PostProcessKey> orphans;
    auto mine = held().find(client_number);
    if (mine == held().end()) return orphans;
    const std::set<PostProcessKey> keys = std::move(mine->second);
    held().erase(mine);
    for (const PostProcessKey& key : keys)
        if (let_go(key)) orphans.push_back(key);
    return orphans;
}

}  // namespace velalink
