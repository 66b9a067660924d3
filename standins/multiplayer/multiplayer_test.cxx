#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/log/control.h"
#include "standins/multiplayer/control.h"
#include "standins/support/control.hxx"

namespace {

class Multiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        standin_log_reset();
        standin_multiplayer_end_session();
        multiplayer_module_init();
        session = MultiplayerGet();
        ASSERT_NE(nullptr, session);
    }
    void TearDown() override { multiplayer_module_deinit(); }

    IMultiplayerSession* session = nullptr;
};

TEST(MultiplayerModule, HasASessionObjectOnlyWhileInitialised) {
    standin_log_reset();
    EXPECT_EQ(nullptr, MultiplayerGet());
    multiplayer_module_init();
    EXPECT_NE(nullptr, MultiplayerGet());
    multiplayer_module_deinit();
    EXPECT_EQ(nullptr, MultiplayerGet());
}

TEST_F(Multiplayer, WithoutASessionNothingIsActiveOrPending) {
    EXPECT_FALSE(session->IsSessionActive());
    EXPECT_FALSE(session->IsHost());
    EXPECT_FALSE(session->IsSessionPending());
    EXPECT_EQ(nullptr, session->GetHostSettings());
    EXPECT_EQ(nullptr, session->GetSessionDescription());
    session->StartPendingSession();
    EXPECT_FALSE(session->IsSessionActive());
    EXPECT_EQ((std::vector<std::string>{"multiplayer_module_init()", "StartPendingSession() without pending session"}),
              standin::read_texts(standin_log_count, standin_log_get));
}

TEST_F(Multiplayer, AHostedSessionGivesItsSettingsAndAJoinedOneItsDescription) {
    standin_multiplayer_host_session(TRUE, FALSE);
    EXPECT_TRUE(session->IsSessionActive());
    EXPECT_TRUE(session->IsHost());
    ASSERT_NE(nullptr, session->GetHostSettings());
    EXPECT_TRUE(session->GetHostSettings()->window_decorations);
    EXPECT_EQ(nullptr, session->GetSessionDescription());

    standin_multiplayer_join_session(MULTIPLAYER_SESSION_WINDOW_DECORATIONS | 1u, FALSE);
    EXPECT_TRUE(session->IsSessionActive());
    EXPECT_FALSE(session->IsHost());
    EXPECT_EQ(nullptr, session->GetHostSettings());
    ASSERT_NE(nullptr, session->GetSessionDescription());
    EXPECT_EQ(0x00800001u, session->GetSessionDescription()->flags);
}

TEST_F(Multiplayer, APendingSessionBecomesActiveWhenStarted) {
    standin_multiplayer_host_session(FALSE, TRUE);
    EXPECT_TRUE(session->IsSessionPending());
    EXPECT_FALSE(session->IsSessionActive());
    EXPECT_EQ(nullptr, session->GetHostSettings());
    session->StartPendingSession();
    EXPECT_FALSE(session->IsSessionPending());
    EXPECT_TRUE(session->IsSessionActive());
    ASSERT_NE(nullptr, session->GetHostSettings());
    EXPECT_FALSE(session->GetHostSettings()->window_decorations);
    session->StartPendingSession();
    EXPECT_EQ((std::vector<std::string>{"multiplayer_module_init()", "StartPendingSession()",
                                        "StartPendingSession() without pending session"}),
              standin::read_texts(standin_log_count, standin_log_get));
}

}  // namespace
