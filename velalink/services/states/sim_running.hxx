// The sim-running tracker: decides from frame ticks, dialog frames and simulator
// events whether the simulation really runs, and announces each change on the
// simulator-event chain (codes 34 and 35) and on the sim-state chain (1 and 0).
#pragma once

#include <cstdint>

namespace velalink {

constexpr int kChainSimState = 41;
constexpr unsigned kSimEventSimStart = 34;
constexpr unsigned kSimEventSimStop = 35;

// Hooks the tracker to the frame, dialog-frame and simulator-event chains; once per process.
void sim_running_install();
// 1 while the simulation runs, else 0.
uint32_t sim_running_get();
// Ends a running state (announced) and starts the count of quiet ticks again.
void sim_running_stop();

}  // namespace velalink
