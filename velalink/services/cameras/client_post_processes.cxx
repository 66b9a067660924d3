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

size_t held_by_all() {
    size_t all = 0;
    for (const auto& [client, keys] : held()) all += keys.size();
    return all;
}

}  // namespace

bool post_process_room(int32_t client_number, const PostProcessKey& key) {
    auto mine = held().find(client_number);
    const size_t count = mine == held().end() ? 0 : mine->second.size();
    if (mine != held().end() && mine->second.count(key)) return true;
    return !refused_at_bounds(count, kMaxPostProcessesPerSession, held_by_all(), kMaxPostProcessesOfAllClients);
}

void post_process_hold(int32_t client_number, const PostProcessKey& key) { held()[client_number].insert(key); }

void post_process_forget(int32_t client_number, const PostProcessKey& key) {
    auto mine = held().find(client_number);
    if (mine == held().end()) return;
    mine->second.erase(key);
    if (mine->second.empty()) held().erase(mine);
}

std::vector<PostProcessKey> post_processes_session_take(int32_t client_number) {
    std::vector<PostProcessKey> orphans;
    auto mine = held().find(client_number);
    if (mine == held().end()) return orphans;
    const std::set<PostProcessKey> keys = std::move(mine->second);
    held().erase(mine);
    for (const PostProcessKey& key : keys) {
        bool shared = false;
        for (const auto& [client, others] : held()) shared = shared || others.count(key);
        if (!shared) orphans.push_back(key);
    }
    return orphans;
}

}  // namespace velalink
