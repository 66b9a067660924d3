#include "velalink/services/requests/world_search.hxx"

#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

struct WalkExports {
    decltype(&scenedb_search_begin) begin = nullptr;
    decltype(&scenedb_search_next) next = nullptr;
    decltype(&scenedb_search_end) end = nullptr;
};

// The world module's walk, looked up in the module that gives the world (whatever its file's name).
const WalkExports& walk_exports() {
    static const WalkExports exports = [] {
        WalkExports found;
        HMODULE module = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&scenedb_get_world)), &module))
            return found;
        const auto get = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
        void* begin = get("scenedb_search_begin");
        void* next = get("scenedb_search_next");
        void* end = get("scenedb_search_end");
        if (begin && next && end) {
            found.begin = reinterpret_cast<decltype(found.begin)>(begin);
            found.next = reinterpret_cast<decltype(found.next)>(next);
            found.end = reinterpret_cast<decltype(found.end)>(end);
        }
        return found;
    }();
    return exports;
}

void note_whole_copy() {
    static bool noted = false;
    if (noted) return;
    noted = true;
    // Every search by type now holds the main thread for the whole world: said to the debugger too.
    static const char kText[] =
        "WARNING: the world module offers no search walked in pieces (scenedb_search_begin, scenedb_search_next, "
        "scenedb_search_end): each search by type copies every object within its radius inside the request";
    OutputDebugStringA(kText);
    if (trace_level <= TRACE_LEVEL_WARNING) trace_print(0, TRACE_NO_INDEX, "%s", kText);
}

}  // namespace

std::unique_ptr<WorldSearch> WorldSearch::start(const LATLONALT& centre, double radius) {
    IWorld* world = scenedb_get_world();
    if (!world) return nullptr;
    const WalkExports& exports = walk_exports();
    if (exports.begin) {
        HWORLDSEARCH walk = exports.begin(kWorldSearchIid, &centre, radius);
        return walk ? std::unique_ptr<WorldSearch>(new WorldSearch(walk, nullptr)) : nullptr;
    }
    note_whole_copy();
    IWorldSearch* copy = world->Search(kWorldSearchIid, &centre, radius);
    return copy ? std::unique_ptr<WorldSearch>(new WorldSearch(nullptr, copy)) : nullptr;
}

WorldSearch::~WorldSearch() {
    if (walk_) walk_exports().end(walk_);
    if (copy_) copy_->Release();
}

bool WorldSearch::take(DWORD most, std::vector<IUnknown*>& found) {
    if (walk_) {
        const size_t had = found.size();
        found.resize(had + most);
        DWORD count = 0;
        const BOOL more = walk_exports().next(walk_, most, found.data() + had, &count);
        found.resize(had + (count <= most ? count : 0));
        return more != FALSE;
    }
    for (DWORD looked = 0; looked < most; ++looked) {
        IUnknown* item = copy_->Current();
        if (!item) return false;
        item->AddRef();
        found.push_back(item);
        copy_->Next();
    }
    return copy_->Current() != nullptr;
}

}  // namespace velalink
