#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/graphics3d/control.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"

namespace {

TEST(Graphics3d, FreesTheRemainingSceneryObjectsOnce) {
    standin_log_reset();
    standin_graphics3d_add_scenery_objects(2);
    standin_graphics3d_add_scenery_objects(3);
    EXPECT_EQ(5, standin_graphics3d_scenery_object_count());
    g3d_free_remaining_scenery_objects();
    EXPECT_EQ(0, standin_graphics3d_scenery_object_count());
    g3d_free_remaining_scenery_objects();
    g3d_LoadModelFromFile("C:\\Models\\glider.mdl", "");
    EXPECT_EQ((std::vector<std::string>{"g3d_free_remaining_scenery_objects() freed 5",
                                        "g3d_free_remaining_scenery_objects() freed 0",
                                        "g3d_LoadModelFromFile(C:\\Models\\glider.mdl, )"}),
              standin::read_texts(standin_log_count, standin_log_get));
}

}  // namespace
