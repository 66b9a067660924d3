// The transport's switches as the host and in-process client libraries see them.
#include "appframe/velalink_transport.h"
#include "test_support/library.hxx"

TEST_F(LibraryExports, TransportSwitchesAreExportedUndecorated) {
    expect_exports({"VelaLink_InProcessDispatch", "VelaLink_EnableProcessing", "VelaLink_DisableProcessing",
                    "CommServer_InprocAllow", "CommServer_SetInProcAllowed", "VelaLink_TakeLongestWork",
                    "CommServer_HeldBytes", "CommServer_SlotsInUse", "VelaLink_MainThreadAwake",
                    "VelaLink_MainThreadAwait", "VelaLink_MainThreadWaits", "VelaLink_MainThreadTurns",
                    "CommServer_TakeWriteStats", "CommServer_TakeWriteGap",
                    "VelaLink_LastWorkSpan", "VelaLink_TakeRequestShares",
                    "VelaLink_TimeFramePhases", "VelaLink_TakeFramePhases", "CommServer_TakeEchoStages",
                    "CommServer_TakeLateEchoes"});
    EXPECT_EQ(nullptr, proc<FARPROC>("CommServer_SetInProcAllowed@4"));
    auto allow = proc<decltype(&CommServer_InprocAllow)>("CommServer_InprocAllow");
    auto set_allowed = proc<decltype(&CommServer_SetInProcAllowed)>("CommServer_SetInProcAllowed");
    ASSERT_TRUE(allow && set_allowed);
    EXPECT_TRUE(allow());
    set_allowed(FALSE);
    EXPECT_FALSE(allow());
    set_allowed(TRUE);
    EXPECT_TRUE(allow());
    // No server runs here: nothing is held, no slot is in use.
    auto held = proc<decltype(&CommServer_HeldBytes)>("CommServer_HeldBytes");
    auto in_use = proc<decltype(&CommServer_SlotsInUse)>("CommServer_SlotsInUse");
    ASSERT_TRUE(held && in_use);
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(in_use(), 0u);
}

// With no client work since the last call there is nothing to name; the text always ends.
TEST_F(LibraryExports, TheLongestWorkIsTakenOnceAndNamedInABoundedText) {
    auto take = proc<decltype(&VelaLink_TakeLongestWork)>("VelaLink_TakeLongestWork");
    ASSERT_TRUE(take);
    char what[8];
    take(what, sizeof what);
    EXPECT_EQ(0u, take(what, sizeof what));
    EXPECT_STREQ("none", what);
    EXPECT_EQ(0u, take(nullptr, 0));
    // Nor a latest piece's span.
    auto span = proc<decltype(&VelaLink_LastWorkSpan)>("VelaLink_LastWorkSpan");
    ASSERT_TRUE(span);
    LONGLONG began = -1, ended = -1;
    span(&began, &ended);
    EXPECT_EQ(0, began);
    EXPECT_EQ(0, ended);
    span(nullptr, nullptr);
}
