// The main window's exports as the host and the other modules see them.
#include "appframe/main_window.h"
#include "test_support/library.hxx"

TEST_F(LibraryExports, MainWindowExportsAreUndecorated) {
    expect_exports({"GetMainWindow", "GetMainWindowProc", "ForceFullScreen"});
    EXPECT_EQ(nullptr, proc<FARPROC>("GetMainWindow@0"));
    EXPECT_EQ(nullptr, proc<FARPROC>("ForceFullScreen@0"));
}

TEST_F(LibraryExports, NoMainWindowObjectBeforeTheWindowAndTheClassProcedureIsThere) {
    auto get_window = proc<IMainWindow*(__stdcall*)()>("GetMainWindow");
    auto get_proc = proc<WNDPROC(__stdcall*)()>("GetMainWindowProc");
    ASSERT_NE(nullptr, get_window);
    ASSERT_NE(nullptr, get_proc);
    EXPECT_EQ(nullptr, get_window());
    WNDPROC procedure = get_proc();
    ASSERT_NE(nullptr, procedure);
    // The procedure lies inside the library.
    HMODULE owner = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(procedure), &owner));
    EXPECT_EQ(module_, owner);
}
