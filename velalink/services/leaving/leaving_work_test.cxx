// What ended sessions leave goes a piece at a time: one piece as it ends, the rest on the frames, in the order
// the sessions ended, counted by kind until gone; a kind or everything goes at once on request.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "velalink/services/leaving/leaving_work.hxx"

namespace {

using velalink::LeavingKind;

std::vector<std::string> g_log;  // "name-left" per piece, "name all", "name freed"

class Counted : public velalink::LeavingWork {
public:
    Counted(std::string name, size_t things) : name_(std::move(name)), things_(things) {}
    ~Counted() override { g_log.push_back(name_ + " freed"); }
    void LeavePiece() override {
        --things_;
        g_log.push_back(name_ + "-" + std::to_string(things_));
    }
    void LeaveAll() override {
        things_ = 0;
        g_log.push_back(name_ + " all");
    }
    size_t size() const override { return things_; }

private:
    std::string name_;
    size_t things_;
};

class LeavingWorkTest : public testing::Test {
protected:
    void SetUp() override {
        platform::chain_system_init();
        g_log.clear();
    }
    void TearDown() override {
        velalink::leaving_everything();
        platform::chain_system_shutdown();
    }
    static void frame() { chain_execute(1, 0, nullptr); }
};

TEST_F(LeavingWorkTest, APieceAsTheSessionEndsTheRestOnTheFramesInOrderCountedUntilGone) {
    velalink::leaving_add(LeavingKind::Views, std::make_unique<Counted>("a", 3));
    velalink::leaving_add(LeavingKind::Views, std::make_unique<Counted>("b", 2));
    velalink::leaving_add(LeavingKind::ClientObjects, std::make_unique<Counted>("c", 1));
    velalink::leaving_add(LeavingKind::Views, std::make_unique<Counted>("empty", 0));  // nothing to leave
    // Each end takes a piece of the first that has something left.
    EXPECT_EQ((std::vector<std::string>{"a-2", "a-1", "a-0", "empty freed"}), g_log);
    EXPECT_EQ(2u, velalink::leaving_count(LeavingKind::Views));
    EXPECT_EQ(1u, velalink::leaving_count(LeavingKind::ClientObjects));
    EXPECT_EQ(0u, velalink::leaving_count(LeavingKind::Thermals));
    g_log.clear();
    for (int n = 0; n < 10 && velalink::leaving_count(LeavingKind::ClientObjects) > 0; ++n) frame();
    // Pieces this cheap all fit in one frame's share.
    EXPECT_EQ((std::vector<std::string>{"a freed", "b-1", "b-0", "b freed", "c-0", "c freed"}), g_log);
    EXPECT_EQ(0u, velalink::leaving_count(LeavingKind::Views));
    EXPECT_EQ(0u, velalink::leaving_count(LeavingKind::ClientObjects));
    g_log.clear();
    frame();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(LeavingWorkTest, AKindGoesAtOnceTheOthersStayAndEverythingGoesAtTheStop) {
    velalink::leaving_add(LeavingKind::Views, std::make_unique<Counted>("v1", 50));
    velalink::leaving_add(LeavingKind::Memory, std::make_unique<Counted>("m", 50));
    velalink::leaving_add(LeavingKind::Views, std::make_unique<Counted>("v2", 50));
    g_log.clear();
    velalink::leaving_all(LeavingKind::Views);
    EXPECT_EQ((std::vector<std::string>{"v1 all", "v2 all", "v1 freed", "v2 freed"}), g_log);
    EXPECT_EQ(0u, velalink::leaving_count(LeavingKind::Views));
    EXPECT_EQ(50u, velalink::leaving_count(LeavingKind::Memory));
    g_log.clear();
    velalink::leaving_everything();
    EXPECT_EQ((std::vector<std::string>{"m all", "m freed"}), g_log);
    EXPECT_EQ(0u, velalink::leaving_count(LeavingKind::Memory));
}

// A table of nodes leaves kNodesLeavingAPiece at a time; one as small as a piece goes at once.
TEST_F(LeavingWorkTest, ATablesNodesLeaveAPieceAtATime) {
    const size_t n = 3 * velalink::kNodesLeavingAPiece + 1;
    std::map<int, std::string> table, small{{1, "one"}};
    for (size_t i = 0; i < n; ++i) table.emplace(int(i), std::string(40, 'x'));
    velalink::leave_nodes(small);
    EXPECT_TRUE(small.empty());
    EXPECT_EQ(0u, velalink::leaving_count(LeavingKind::Memory));
    velalink::leave_nodes(table);
    EXPECT_TRUE(table.empty());
    size_t left = velalink::leaving_count(LeavingKind::Memory);
    EXPECT_EQ(n - velalink::kNodesLeavingAPiece, left);
    for (int frame_number = 0; frame_number < 10 && left > 0; ++frame_number) {
        frame();
        const size_t now = velalink::leaving_count(LeavingKind::Memory);
        EXPECT_LT(now, left);
        EXPECT_TRUE(now == 0 || (left - now) % velalink::kNodesLeavingAPiece == 0) << now;
        left = now;
    }
    EXPECT_EQ(0u, left);
}

}  // namespace
