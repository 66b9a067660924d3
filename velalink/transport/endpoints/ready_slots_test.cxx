#include "velalink/transport/endpoints/ready_slots.hxx"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace velalink {
namespace {

// Frames of a saturated round: each frame the slots written since the last hand-over are made ready again in
// the walk's order, which changes every frame, and a few are taken (written) before the next. The slot taken
// longest ago goes first whatever the walk's order, so every slot waits exactly one round of takes; made
// ready in the walk's order, one taken early in a frame could wait behind the rest of its frame.
TEST(ReadySlots, TakenLongestAgoFirstWhateverTheOrderMadeReady) {
    constexpr int kSlots = 40, kTakesAFrame = 7, kFrames = 200;
    ReadySlots<int> ready;
    std::vector<uint64_t> taken(kSlots, 0);
    std::vector<long> last_take(kSlots, -1);
    uint64_t takes = 0;
    for (int k = 0; k < kSlots; ++k) ready.push(k, 0);
    std::vector<int> written;  // since the last hand-over
    long longest_wait = 0;
    std::mt19937 random(7);
    for (int frame = 0; frame < kFrames; ++frame) {
        // The hand-over: the walk's order is a different shuffle each frame.
        std::vector<int> walk = written;
        std::shuffle(walk.begin(), walk.end(), random);
        for (int k : walk) ready.push(k, taken[size_t(k)]);
        written.clear();
        for (int t = 0; t < kTakesAFrame; ++t) {
            ASSERT_FALSE(ready.empty());
            const int k = ready.pop();
            taken[size_t(k)] = ++takes;
            if (last_take[size_t(k)] >= 0 && long(takes) - last_take[size_t(k)] > longest_wait)
                longest_wait = long(takes) - last_take[size_t(k)];
            last_take[size_t(k)] = long(takes);
            written.push_back(k);
        }
    }
    EXPECT_EQ(longest_wait, kSlots) << "a slot waited more than one round of takes";
    EXPECT_EQ(ready.size(), size_t(kSlots - kTakesAFrame));
}

// Never taken (or taken alike): in the order made ready.
TEST(ReadySlots, TakenAlikeInTheOrderMadeReady) {
    ReadySlots<int> ready;
    const int order[] = {5, 3, 9, 1, 7};
    for (int k : order) ready.push(k, 0);
    ready.push(42, 3), ready.push(41, 2), ready.push(40, 3);
    for (int k : order) EXPECT_EQ(ready.pop(), k);
    EXPECT_EQ(ready.pop(), 41);
    EXPECT_EQ(ready.pop(), 42);
    EXPECT_EQ(ready.pop(), 40);
    EXPECT_TRUE(ready.empty());
}

}  // namespace
}  // namespace velalink
