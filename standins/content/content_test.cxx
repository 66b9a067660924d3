#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "standins/content/control.h"
#include "standins/log/control.h"

namespace {

class ContentManager : public ::testing::Test {
protected:
    void SetUp() override {
        standin_content_reset();
        standin_log_reset();
    }
};

TEST_F(ContentManager, AScriptedFailureIsThrownOnTheCallersSideOnlyBeforeTheManagerExists) {
    standin_content_fail_next_get("Content could not be read.");
    EXPECT_FALSE(HasContentManager());
    try {
        GetContentManager();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Content could not be read.", e.what());
    }
    EXPECT_FALSE(HasContentManager());
    // The failure was for one call; the manager is then made, and once it exists
    // a scripted failure no longer applies.
    IContentManager* manager = GetContentManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_TRUE(HasContentManager());
    standin_content_fail_next_get("too late");
    EXPECT_EQ(manager, GetContentManager());
    char error[8] = "x";
    EXPECT_EQ(manager, content_manager_get(error, sizeof error));
    EXPECT_STREQ("x", error);
}

TEST_F(ContentManager, AnswersTheScriptedReadinessAndFolderListsByKind) {
    IContentManager* manager = GetContentManager();
    EXPECT_EQ(0u, manager->GetReadyStatus());
    standin_content_set_ready_status(0x80004005);
    EXPECT_EQ(0x80004005u, manager->GetReadyStatus());
    standin_content_add_folder(CONTENT_FOLDERS_FONTS, "C:\\Content\\Fonts");
    standin_content_add_folder(5, "C:\\Content\\Weather");
    standin_content_add_folder(CONTENT_FOLDERS_FONTS, "D:\\More Fonts");
    ASSERT_EQ(2, manager->GetFolderCount(CONTENT_FOLDERS_FONTS));
    EXPECT_STREQ("C:\\Content\\Fonts", manager->GetFolder(CONTENT_FOLDERS_FONTS, 0));
    EXPECT_STREQ("D:\\More Fonts", manager->GetFolder(CONTENT_FOLDERS_FONTS, 1));
    EXPECT_EQ(nullptr, manager->GetFolder(CONTENT_FOLDERS_FONTS, 2));
    EXPECT_EQ(nullptr, manager->GetFolder(CONTENT_FOLDERS_FONTS, -1));
    EXPECT_EQ(1, manager->GetFolderCount(5));
    EXPECT_EQ(0, manager->GetFolderCount(1));
    EXPECT_EQ(nullptr, manager->GetFolder(1, 0));
}

TEST_F(ContentManager, ResetForgetsTheManager) {
    GetContentManager();
    standin_content_reset();
    EXPECT_FALSE(HasContentManager());
    standin_content_fail_next_get("again");
    EXPECT_THROW(GetContentManager(), std::runtime_error);
    EXPECT_EQ(1, standin_log_count());
}

}  // namespace
