// Finding an observer by name, as every observer request does (the camera
// definition of the name, its observer, the observer's interface), at the
// server's bound of 1,024 observers and at 15,000, against the walk over every
// definition with lstrcmpiA that it replaced, in the same run.
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.hxx"
#include "modules/viewwindow.h"
#include "standins/viewwindow/control.h"

namespace {

constexpr int kLookups = 2000;

std::vector<std::string> make_names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("Observer " + std::to_string(i * 7919 % 100003) + " tower");
    return names;
}

void run(int count) {
    standin_viewwindow_reset();
    const std::vector<std::string> names = make_names(count);
    for (const std::string& name : names) new_observer_view(name.c_str());
    std::mt19937 random(7);
    std::vector<const std::string*> wanted;
    for (int i = 0; i < kLookups; ++i) wanted.push_back(&names[random() % names.size()]);

    long long found = 0;
    const double indexed = bench::measure(1, [&] {
        for (const std::string* name : wanted)
            found += get_observer(GetObserverIdByCamera(GetCameraGuidByName(name->c_str()))) != nullptr;
    }, 3) / kLookups;
    const double walked = bench::measure(1, [&] {
        for (const std::string* name : wanted)
            for (const std::string& candidate : names)
                if (lstrcmpiA(candidate.c_str(), name->c_str()) == 0) {
                    ++found;
                    break;
                }
    }, 3) / kLookups;
    if (found != 6LL * kLookups) std::printf("lookup failed: %lld found\n", found);
    std::printf("%6d observers: by name %9.0f ns | walk with lstrcmpiA %11.0f ns | %7.1fx faster\n", count, indexed,
                walked, walked / indexed);
}

}  // namespace

int main() {
    std::printf("observer lookups by name, %d random names of those made, against the lstrcmpiA walk in the same run\n",
                kLookups);
    for (int count : {64, 1024, 15000}) run(count);
    standin_viewwindow_reset();
    return 0;
}
