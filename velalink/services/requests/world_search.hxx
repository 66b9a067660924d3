// The objects within a radius as the world module finds them: walked a piece at a
// time where the module offers its walk, else taken from the one copy its search
// makes at once (a module without the walk; noted once in the trace).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "modules/graphics3d.h"

namespace velalink {

class WorldSearch {
public:
    // The search around centre, or null when there is no world.
    static std::unique_ptr<WorldSearch> start(const LATLONALT& centre, double radius);
    ~WorldSearch();
    WorldSearch(const WorldSearch&) = delete;
    WorldSearch& operator=(const WorldSearch&) = delete;

    // Looks at up to most of the world's next objects and appends those found to found, each a reference
    // the caller releases; false once the search has passed its last object.
    bool take(DWORD most, std::vector<IUnknown*>& found);

private:
    WorldSearch(HWORLDSEARCH walk, IWorldSearch* copy) : walk_(walk), copy_(copy) {}
    HWORLDSEARCH walk_;
    IWorldSearch* copy_;
};

}  // namespace velalink
