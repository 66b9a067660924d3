// The owed work's flat list against an ordered map of the same keys: the same
// first entry and the same order of what is still owed, whatever was entered
// and forgotten in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "velalink/services/requests/owed_order.hxx"

namespace {

using velalink::OwedOrder;

// The shape of the shares' key: light first, then the least given, then the order entered.
struct Key {
    int heavy;
    int64_t given;
    uint64_t order;
    bool operator<(const Key& other) const {
        if (heavy != other.heavy) return heavy < other.heavy;
        return given != other.given ? given < other.given : order < other.order;
    }
    uint64_t major() const { return uint64_t(heavy); }
    uint64_t minor() const { return uint64_t(given) ^ (uint64_t(1) << 63); }
};

struct Plain {
    std::map<Key, int> owed;  // the plain version: what the shares kept before
    std::map<int, Key> by_value;
};

// Each value is owed at most once, as a scheduler is; given: how keys are drawn.
void run(uint32_t seed, int values, int steps, int64_t (*given)(std::mt19937&, uint64_t)) {
    std::mt19937 random(seed);
    OwedOrder<Key, int> list;
    Plain plain;
    uint64_t order = 0;
    const auto live = [&](const OwedOrder<Key, int>::Entry& e) {
        auto found = plain.by_value.find(e.value);
        return found != plain.by_value.end() && found->second.order == e.key.order;
    };
    std::vector<OwedOrder<Key, int>::Entry> got;
    for (int step = 0; step < steps; ++step) {
        const int value = static_cast<int>(random() % values);
        switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                if (!plain.by_value.count(value)) {
                    const Key key{static_cast<int>(random() % 2), given(random, order), ++order};
                    list.push(key, value);
                    plain.owed[key] = value;
                    plain.by_value[value] = key;
                }
                break;
            case 3:
            case 4: {
                auto found = plain.by_value.find(value);
                if (found != plain.by_value.end()) {
                    plain.owed.erase(found->second);
                    plain.by_value.erase(found);
                    list.trim(plain.owed.size(), live);
                }
                break;
            }
            case 5: {
                // A frame's turn: the whole order, then the first ones taken as they run.
                list.live_in_order(got, live, plain.owed.size());
                ASSERT_EQ(got.size(), plain.owed.size()) << "step " << step;
                auto expected = plain.owed.begin();
                for (const auto& entry : got) {
                    ASSERT_EQ(entry.key.order, expected->first.order) << "step " << step;
                    ASSERT_EQ(entry.value, expected->second);
                    ++expected;
                }
                for (size_t taken = random() % (got.size() + 1); taken > 0; --taken) {
                    const auto& first = *plain.owed.begin();
                    plain.by_value.erase(first.second);
                    plain.owed.erase(plain.owed.begin());
                    list.trim(plain.owed.size(), live);
                }
                break;
            }
            default: {
                const auto* first = list.front(live);
                if (plain.owed.empty()) {
                    ASSERT_EQ(first, nullptr) << "step " << step;
                } else {
                    ASSERT_NE(first, nullptr) << "step " << step;
                    EXPECT_EQ(first->key.order, plain.owed.begin()->first.order) << "step " << step;
                    EXPECT_EQ(first->value, plain.owed.begin()->second);
                }
            }
        }
        // What is no longer owed never piles up past a bound of what is.
        ASSERT_LE(list.held(), 3 * plain.owed.size() + 64 + 1) << "step " << step;
    }
}

TEST(OwedOrderTest, KeepsTheOrderOfAnOrderedMap) {
    const struct {
        const char* name;
        int64_t (*given)(std::mt19937&, uint64_t);
    } cases[] = {
        {"spread", [](std::mt19937& r, uint64_t) { return int64_t(r() % 100000); }},
        {"ties", [](std::mt19937& r, uint64_t) { return int64_t(r() % 3); }},
        {"all alike", [](std::mt19937&, uint64_t) { return int64_t(7); }},
        {"rising", [](std::mt19937&, uint64_t order) { return int64_t(order); }},
        {"falling", [](std::mt19937&, uint64_t order) { return int64_t(1000000) - int64_t(order); }},
        // Below zero, and over every byte of the key (the sort's passes).
        {"signed", [](std::mt19937& r, uint64_t) { return int64_t(r() % 100000) - 50000; }},
        {"wide", [](std::mt19937& r, uint64_t) { return int64_t((uint64_t(r()) << 32) | r()); }},
    };
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(seed);
            run(seed, seed % 2 ? 16 : 600, 4000, c.given);
            if (HasFatalFailure()) return;
        }
}

// Frames as the shares make them: every walker entered at once, in the order of the last frame's turn, its key
// the work given so far; the turn then runs whole or is cut, what was cut staying owed under its old key. The
// list (which puts entries entered in about their order in place one by one) gives the order of a fresh sort.
void run_frames(uint32_t seed, int walkers, int frames, int64_t noise, int shuffle_every) {
    std::mt19937 random(seed);
    OwedOrder<Key, int> list;
    Plain plain;
    uint64_t order = 0;
    std::vector<int64_t> given(static_cast<size_t>(walkers), 0);
    std::vector<int> last_turn;
    for (int w = 0; w < walkers; ++w) last_turn.push_back(w);
    const auto live = [&](const OwedOrder<Key, int>::Entry& e) {
        auto found = plain.by_value.find(e.value);
        return found != plain.by_value.end() && found->second.order == e.key.order;
    };
    std::vector<OwedOrder<Key, int>::Entry> got;
    for (int frame = 0; frame < frames; ++frame) {
        // Walkers join (last) and leave between frames; now and then the whole order turns over.
        if (random() % 4 == 0) last_turn.push_back(static_cast<int>(given.size())), given.push_back(0);
        if (random() % 4 == 0 && !last_turn.empty()) last_turn.erase(last_turn.begin() + random() % last_turn.size());
        if (shuffle_every && frame % shuffle_every == 0) std::reverse(last_turn.begin(), last_turn.end());
        for (int w : last_turn) {
            if (plain.by_value.count(w)) continue;  // still owed from a cut turn
            const Key key{static_cast<int>(random() % 16 == 0), given[size_t(w)], ++order};
            list.push(key, w);
            plain.owed[key] = w;
            plain.by_value[w] = key;
        }
        list.live_in_order(got, live, plain.owed.size());
        ASSERT_EQ(got.size(), plain.owed.size()) << "frame " << frame;
        auto expected = plain.owed.begin();
        for (const auto& entry : got) {
            ASSERT_EQ(entry.key.order, expected->first.order) << "frame " << frame;
            ++expected;
        }
        // The turn runs, each walk adding what it took; a cut leaves the rest owed.
        const size_t runs = random() % 8 == 0 ? random() % (got.size() + 1) : got.size();
        last_turn.clear();
        for (size_t i = 0; i < got.size(); ++i) {
            const int w = got[i].value;
            if (!plain.by_value.count(w)) continue;
            last_turn.push_back(w);
            if (i >= runs) continue;
            given[size_t(w)] += 500 + int64_t(random() % uint32_t(noise + 1));
            plain.owed.erase(plain.by_value[w]);
            plain.by_value.erase(w);
            list.trim(plain.owed.size(), live);
        }
    }
}

TEST(OwedOrderTest, FramesInTheLastTurnsOrderSortAsAFreshSort) {
    const struct {
        const char* name;
        int walkers;
        int64_t noise;  // of a walk's time: how far a walker moves in the order from frame to frame
        int shuffle_every;
    } cases[] = {
        {"steady", 64, 0, 0},
        {"a little noise", 64, 20, 0},
        {"much noise", 300, 5000, 0},
        {"turned over", 100, 20, 3},
        {"few", 8, 100, 5},
    };
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(seed);
            run_frames(seed, c.walkers, 300, c.noise, c.shuffle_every);
            if (HasFatalFailure()) return;
        }
}

}  // namespace
