// The list of a client's camera definitions and instances, on its own.
#include "velalink/services/cameras/test_support/cameras_fixture.hxx"

namespace cameras_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

CGuid guid_bytes(uint32_t data1) { return CGuid{GUID{data1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}}; }

std::vector<uint32_t> first_words(const velalink::ClientCameraList& list) {
    std::vector<uint32_t> words;
    for (const velalink::ClientCameraEntry& entry : list.entries()) words.push_back(entry.guid.id.Data1);
    return words;
}

class ClientCameraListTest : public testing::Test {
protected:
    void SetUp() override { standin_viewwindow_reset(); }
    void TearDown() override { standin_viewwindow_reset(); }
    static std::vector<std::string> module_log() {
        return standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get);
    }
};

TEST_F(ClientCameraListTest, EntriesAreOrderedByTheGuidsBytesInMemoryOrder) {
    velalink::ClientCameraList list;
    // In memory 0x00000102 is 02 01 00 00 and 0x00000201 is 01 02 00 00.
    list.Add(guid_bytes(0x102), 0);
    list.Add(guid_bytes(0x201), 5);
    list.Add(guid_bytes(0x1), 0);
    list.Add(guid_bytes(0x201), 6);
    list.Add(guid_bytes(0x201), 0);  // an existing entry is not marked created by a later Add
    // In memory 0x00000001 is 01 00 00 00: before 01 02 and 02 01.
    EXPECT_THAT(first_words(list), ElementsAre(0x1u, 0x201u, 0x102u));
    EXPECT_EQ(1u, list.entries()[0].created);
    EXPECT_THAT(list.entries()[0].instances, IsEmpty());
    EXPECT_EQ(0u, list.entries()[1].created);
    EXPECT_EQ((std::set<uint32_t>{5, 6}), list.entries()[1].instances);
    list.DeleteAll();
}

// Deleting a few at a time makes the deletions of DeleteAll, in its order, at most the piece's count each time.
TEST_F(ClientCameraListTest, DeletingInPiecesMakesTheDeletionsOfDeletingAll) {
    auto fill = [](velalink::ClientCameraList& list) {
        for (uint32_t d = 1; d <= 6; ++d) {
            if (d % 3 != 0) list.Add(guid_bytes(d), 0);  // every third only named
            for (uint32_t i = 1; i <= d % 4; ++i) list.Add(guid_bytes(d), 10 * d + i);
        }
        list.Add(guid_bytes(7), 0);
    };
    velalink::ClientCameraList whole;
    fill(whole);
    whole.DeleteAll();
    const std::vector<std::string> expected = module_log();
    ASSERT_EQ(14u, expected.size());
    for (size_t most : {1u, 3u, 64u}) {
        standin_viewwindow_log_clear();
        velalink::ClientCameraList list;
        fill(list);
        size_t pieces = 0;
        for (size_t before = 0; !list.empty() && pieces < 100; ++pieces) {
            const size_t made = list.DeleteSome(most);
            EXPECT_LE(made, most);
            EXPECT_EQ(before + made, module_log().size());
            before = module_log().size();
        }
        EXPECT_EQ(expected, module_log()) << most;
        EXPECT_EQ((expected.size() + most - 1) / most, pieces) << most;
    }
}

TEST_F(ClientCameraListTest, RemoveDropsAnInstanceOrTheEntryAndDeletesOnlyWhatTheClientCreated) {
    velalink::ClientCameraList list;
    list.Add(guid_bytes(1), 0);
    list.Add(guid_bytes(1), 4);
    list.Add(guid_bytes(2), 7);
    list.Remove(guid_bytes(1), 4);
    list.Remove(guid_bytes(1), 9);  // not in the set
    list.Remove(guid_bytes(3), 0);  // no such entry
    EXPECT_THAT(module_log(), IsEmpty());
    ASSERT_EQ(2u, list.entries().size());
    EXPECT_THAT(list.entries()[0].instances, IsEmpty());  // the entry stays with an empty set
    list.Remove(guid_bytes(2), 0);                        // named only: the definition stays
    list.Remove(guid_bytes(1), 0);
    EXPECT_THAT(module_log(), ElementsAre("window_delete_camera_definition({00000001-0000-0000-0000-000000000000}) = 0"));
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace cameras_test
