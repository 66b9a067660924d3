// Crash handling as the host and the other modules see it.
#include "test_support/library.hxx"

#include "appframe/crash.h"

TEST_F(LibraryExports, CrashHandlingExportsAreUndecorated) {
    expect_exports({"application_exception_function_get"});
    EXPECT_EQ(nullptr, proc<FARPROC>("application_exception_function_get@0"));
}

TEST_F(LibraryExports, ExportedFilterMasksFloatingPointFaultsAndPassesOnUnrepairedOnes) {
    auto get = proc<APPLICATION_EXCEPTION_FILTER(__stdcall*)()>("application_exception_function_get");
    ASSERT_NE(nullptr, get);
    APPLICATION_EXCEPTION_FILTER filter = get();
    ASSERT_NE(nullptr, filter);
    CONTEXT context{};
    EXCEPTION_RECORD record{};
    EXCEPTION_POINTERS pointers{&record, &context};
    record.ExceptionCode = 0xC000008E;  // floating-point divide by zero
    EXPECT_EQ(APPLICATION_EXCEPTION_CONTINUE_EXECUTION, filter(record.ExceptionCode, &pointers));
    EXPECT_EQ(0x3Fu, context.FloatSave.ControlWord & 0x3F);
    // Reporting is off until start-up turns it on: other faults go on to the next handler.
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    EXPECT_EQ(APPLICATION_EXCEPTION_CONTINUE_SEARCH, filter(record.ExceptionCode, &pointers));
}
