#include <gtest/gtest.h>

#include <servprov.h>

#include <string>

#include "appframe/configuration.h"
#include "platform/config/configuration.hxx"
#include "standins/support/control.hxx"
#include "standins/utility/control.h"
#include "test_support.hxx"

namespace {

std::vector<std::string> log_texts() { return standin::read_texts(standin_utility_log_count, standin_utility_log_get); }

TEST(ContentErrors, RecordEachFormattedReportInOrder) {
    standin_utility_reset();
    ContentErrorReportImpl("Duplicate Section Name\n File: %s\n Section: %s\n", "scenery.cfg", "Area.001");
    ContentErrorReportImpl("Error loading \"%s.\" in \"%s.\"", "a.dll", "DLL.xml");
    ContentErrorReportImpl("%d%%", 100);
    ContentErrorReportImpl(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Duplicate Section Name\n File: scenery.cfg\n Section: Area.001\n",
                                        "Error loading \"a.dll.\" in \"DLL.xml.\"", "100%"}),
              standin::read_texts(standin_utility_content_error_count, standin_utility_content_error_get));
    char cut[6];
    // The full length, the text cut to fit.
    EXPECT_EQ(61, standin_utility_content_error_get(0, cut, sizeof cut));
    EXPECT_STREQ("Dupli", cut);
    EXPECT_EQ(-1, standin_utility_content_error_get(3, cut, sizeof cut));
    EXPECT_EQ(4u, log_texts().size());
    standin_utility_content_errors_clear();
    EXPECT_EQ(0, standin_utility_content_error_count());
}

TEST(ControlSurface, LogsCallsInTheOrderMade) {
    standin_utility_reset();
    utility_module_init();
    ContentErrorReportImpl("bad %s", "key");
    directory_exists("C:\\no such folder");
    utility_module_deinit();
    EXPECT_EQ((std::vector<std::string>{"utility_module_init()", "ContentErrorReportImpl(bad key)",
                                        "directory_exists(C:\\no such folder) = 0", "utility_module_deinit()"}),
              log_texts());
    standin_utility_reset();
    EXPECT_TRUE(log_texts().empty());
}

TEST(Alerts, AnswerAsScriptedOrWithTheDefaultButton) {
    standin_utility_reset();
    EXPECT_EQ(64u, QVAlert("Run it?", QV_ANSWER_GO_ON | QV_ANSWER_SKIP, 0));
    standin_utility_alert_answer_push(QV_ANSWER_SKIP);
    EXPECT_EQ(128u, QVAlert("Run the other?", 192, 0));
    EXPECT_EQ(128u, QVAlert("Skip by default?", 192, QV_ANSWER_SKIP));
    EXPECT_EQ((std::vector<std::string>{"QVAlert(Run it?, 192, 0) = 64 (default)",
                                        "QVAlert(Run the other?, 192, 0) = 128",
                                        "QVAlert(Skip by default?, 192, 128) = 128 (default)"}),
              log_texts());
}

std::string notice_text(HWND window) {
    char text[256] = "";
    GetWindowTextA(FindWindowExA(window, nullptr, "STATIC", nullptr), text, sizeof text);
    return text;
}

TEST(Alerts, NoticeWindowsAreRealWindows) {
    HWND notice = QVCreateModeless("Starting add-on 1 of 3", 0, 0, "", 0);
    ASSERT_NE(nullptr, notice);
    EXPECT_TRUE(IsWindowVisible(notice));
    EXPECT_EQ("Starting add-on 1 of 3", notice_text(notice));
    EXPECT_TRUE(QVUpdateModelessMessage(notice, "Starting add-on 2 of 3"));
    EXPECT_EQ("Starting add-on 2 of 3", notice_text(notice));
    EXPECT_TRUE(QVShowModeless(notice, FALSE));
    EXPECT_FALSE(IsWindowVisible(notice));
    EXPECT_TRUE(QVShowModeless(notice, TRUE));
    EXPECT_TRUE(IsWindowVisible(notice));
    EXPECT_TRUE(QVCloseModeless(notice));
    EXPECT_FALSE(IsWindow(notice));
    // Windows that are not notices are left alone.
    EXPECT_FALSE(QVCloseModeless(notice));
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    EXPECT_FALSE(QVShowModeless(other, FALSE));
    EXPECT_FALSE(QVCloseModeless(other));
    EXPECT_TRUE(IsWindowVisible(other));
    DestroyWindow(other);
}

TEST(Folders, ExistOnlyWhenTheyAreFolders) {
    std::string dir = test_support::make_temp_dir("folders");
    ASSERT_TRUE(test_support::write_file(dir + "file.txt", "x"));
    std::string bare = dir.substr(0, dir.size() - 1);
    EXPECT_TRUE(directory_exists(dir.c_str()));
    EXPECT_TRUE(directory_exists(bare.c_str()));
    EXPECT_FALSE(directory_exists((dir + "file.txt").c_str()));
    EXPECT_FALSE(directory_exists((dir + "missing").c_str()));
    EXPECT_FALSE(directory_exists(""));
    EXPECT_FALSE(directory_exists(nullptr));
}

const GUID kService = {0x50F0B66B, 0x0E3A, 0x11DB, {0x96, 0x09, 0x00, 0xE0, 0x81, 0x61, 0x16, 0x5F}};
const GUID kInterface = {0xDAF9C7BD, 0xB104, 0x4894, {0xB6, 0xEA, 0x7A, 0x8D, 0x66, 0x7F, 0x53, 0x9C}};

// An object offering one service, with reference counting that the test can watch.
class Container : public IServiceProvider {
public:
    explicit Container(bool provides) : provides_(provides) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || (provides_ && iid == IID_IServiceProvider)) {
            *out = static_cast<IServiceProvider*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** out) override {
        if (service != kService || iid != kInterface) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = &attach_points;
        return S_OK;
    }
    ULONG references = 1;
    int attach_points = 0;

private:
    bool provides_;
};

TEST(Services, AreFoundThroughTheObjectsServiceProvider) {
    standin_utility_reset();
    Container container(true);
    void* service = nullptr;
    EXPECT_EQ(S_OK, HrServiceFromObject(&container, kService, kInterface, &service));
    EXPECT_EQ(&container.attach_points, service);
    EXPECT_EQ(1u, container.references);  // the provider was released again
    EXPECT_EQ(E_NOINTERFACE, HrServiceFromObject(&container, kInterface, kInterface, &service));
    EXPECT_EQ(nullptr, service);
    Container plain(false);
    EXPECT_EQ(E_NOINTERFACE, HrServiceFromObject(&plain, kService, kInterface, &service));
    EXPECT_EQ(E_INVALIDARG, HrServiceFromObject(nullptr, kService, kInterface, &service));
    EXPECT_EQ(E_POINTER, HrServiceFromObject(&container, kService, kInterface, nullptr));
    EXPECT_EQ("HrServiceFromObject({50F0B66B-0E3A-11DB-9609-00E08161165F}, "
              "{DAF9C7BD-B104-4894-B6EA-7A8D667F539C}) = 0x00000000",
              log_texts().at(0));
}

// A test program exports only the library objects it links: this one pulls in
// the configuration readers that config_items_read looks for.
auto* volatile g_configuration_reader = &configuration_int_get;

TEST(SettingsItems, AreReadFromTheSettingsFile) {
    std::string file = test_support::make_temp_dir("items") + "user.cfg";
    ASSERT_TRUE(test_support::write_file(file, "[MOUSE]\r\nMouseMultiplierX=3\r\nEnableMouseMultiplier=5\r\n"));
    platform::settings_file_path_set(file.c_str());
    DWORD x = 1, y = 1, enabled = 0;
    CONFIG_ITEM items[] = {{"MOUSE", "MouseMultiplierX", CONFIG_ITEM_INT, &x},
                           {"MOUSE", "MouseMultiplierY", CONFIG_ITEM_INT, &y},
                           {"MOUSE", "EnableMouseMultiplier", CONFIG_ITEM_FLAG, &enabled}};
    standin_utility_reset();
    EXPECT_EQ(0u, config_items_read(items, 3));
    EXPECT_EQ(3u, x);
    EXPECT_EQ(1u, y);  // absent: the preset stays
    EXPECT_EQ(1u, enabled);
    EXPECT_EQ("config_items_read([MOUSE] MouseMultiplierX, [MOUSE] MouseMultiplierY, [MOUSE] EnableMouseMultiplier) = 0",
              log_texts().at(0));

    // A malformed item reads nothing.
    x = 7;
    CONFIG_ITEM no_key[] = {items[0], {"MOUSE", nullptr, CONFIG_ITEM_INT, &y}};
    CONFIG_ITEM bad_type[] = {items[0], {"MOUSE", "MouseMultiplierY", 7, &y}};
    EXPECT_EQ(0xFFFFFFFFu, config_items_read(no_key, 2));
    EXPECT_EQ(0xFFFFFFFFu, config_items_read(bad_type, 2));
    EXPECT_EQ(0xFFFFFFFFu, config_items_read(nullptr, 2));
    EXPECT_EQ(7u, x);
    EXPECT_EQ(0u, config_items_read(items, 0));
    platform::settings_file_path_set(nullptr);
}

}  // namespace
