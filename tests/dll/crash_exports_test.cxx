// Crash handling as the host and the other modules see it.
#include "test_support/library.hxx"

#include <cstring>
#include <vector>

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

namespace {

// One divide instruction that faulted, the registers before, and what the filter leaves.
struct Division {
    const char* what;
    std::vector<BYTE> code;
    DWORD eax, ecx, edx, memory;  // memory: the divisor an operand in memory reads
    LONG answer;
    DWORD eax_after, edx_after, length;
};

}  // namespace

TEST_F(LibraryExports, ExportedFilterRecoversIntegerDivisionsByZeroAndStepsOverThem) {
    auto get = proc<APPLICATION_EXCEPTION_FILTER(__stdcall*)()>("application_exception_function_get");
    ASSERT_NE(nullptr, get);
    APPLICATION_EXCEPTION_FILTER filter = get();
    constexpr LONG kGoOn = APPLICATION_EXCEPTION_CONTINUE_EXECUTION;
    const Division divisions[] = {
        {"div ecx", {0xF7, 0xF1}, 5, 0, 0, 0, kGoOn, 0xFFFFFFFF, 0xFFFFFFFF, 2},
        {"idiv ecx, positive", {0xF7, 0xF9}, 5, 0, 0, 0, kGoOn, 0x7FFFFFFF, 0x7FFFFFFF, 2},
        {"idiv ecx, negative", {0xF7, 0xF9}, 0xFFFFFFFB, 0, 0xFFFFFFFF, 0, kGoOn, 0x80000001, 0x7FFFFFFF, 2},
        {"div cx", {0x66, 0xF7, 0xF1}, 0x12340005, 0, 0x56780000, 0, kGoOn, 0x1234FFFF, 0x5678FFFF, 3},
        {"idiv cx, negative", {0x66, 0xF7, 0xF9}, 0x0005, 0, 0x8000, 0, kGoOn, 0x8001, 0x7FFF, 3},
        {"div cl", {0xF6, 0xF1}, 0xAB000005, 0, 0, 0, kGoOn, 0xAB00FFFF, 0, 2},
        {"idiv ch, negative dividend", {0xF6, 0xFD}, 0x8000, 0, 0, 0, kGoOn, 0x7F81, 0, 2},
        {"idiv ch, both negative", {0xF6, 0xFD}, 0x8000, 0xFF00, 0, 0, kGoOn, 0x7F7F, 0, 2},
        {"idiv dword [ebx]", {0xF7, 0x3B}, 5, 0, 0, 0xFFFFFFFF, kGoOn, 0x80000001, 0x7FFFFFFF, 2},
        {"idiv dword [ebx+ecx*4+8]", {0xF7, 0x7C, 0x8B, 0x08}, 5, 0, 0, 0, kGoOn, 0x7FFFFFFF, 0x7FFFFFFF, 4},
        {"idiv dword [ebx+0x100]", {0xF7, 0xBB, 0x00, 0x01, 0x00, 0x00}, 5, 0, 0, 0, kGoOn, 0x7FFFFFFF, 0x7FFFFFFF, 6},
        {"idiv dword [absolute]", {0xF7, 0x3D, 0, 0, 0, 0}, 5, 0, 0, 0x80000000, kGoOn, 0x80000001, 0x7FFFFFFF, 6},
        {"not a division", {0xF7, 0xC1, 0, 0, 0, 0}, 5, 0, 0, 0, APPLICATION_EXCEPTION_CONTINUE_SEARCH, 5, 0, 0},
        {"no divide opcode", {0x90, 0x90}, 5, 0, 0, 0, APPLICATION_EXCEPTION_CONTINUE_SEARCH, 5, 0, 0},
    };
    for (const Division& d : divisions) {
        std::vector<BYTE> code = d.code;
        DWORD memory[0x50] = {};  // the operand in memory, at every place an encoding above reads it
        memory[0] = memory[2] = memory[0x40] = d.memory;
        if (code.size() == 6 && code[1] == 0x3D) {  // an absolute address: the divisor's own
            const DWORD address = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&memory[0]));
            std::memcpy(&code[2], &address, 4);
        }
        CONTEXT context{};
        context.Eax = d.eax;
        context.Ecx = d.ecx;
        context.Edx = d.edx;
        context.Ebx = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&memory[0]));
        context.Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(code.data()));
        EXCEPTION_RECORD record{};
        record.ExceptionCode = 0xC0000094;  // integer divide by zero
        EXCEPTION_POINTERS pointers{&record, &context};
        EXPECT_EQ(d.answer, filter(record.ExceptionCode, &pointers)) << d.what;
        EXPECT_EQ(d.eax_after, context.Eax) << d.what;
        EXPECT_EQ(d.edx_after, context.Edx) << d.what;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(code.data()) + d.length, context.Eip) << d.what;
    }
}
