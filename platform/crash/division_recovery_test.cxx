// Division faults: each case runs one DIV or IDIV that faults, in a small piece
// of machine code, through call_guarded, and checks the registers it resumes
// with and that execution went on right after the instruction.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/crash/division_recovery.hxx"
#include "test_support/crash_fixture.hxx"

namespace {

struct Registers {
    DWORD eax, ecx, edx, ebx, esi, edi, ebp;
};

// Memory shared by a test and its machine code.
struct Scratch {
    Registers in;
    DWORD out_eax, out_edx, resumed;
    DWORD divisor;  // the memory operand
};

class Thunk {
public:
    Thunk() {
        code_ = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
        scratch_ = reinterpret_cast<Scratch*>(code_ + 2048);
    }
    ~Thunk() { VirtualFree(code_, 0, MEM_RELEASE); }
    Scratch& scratch() { return *scratch_; }
    DWORD address_of_divisor() const { return reinterpret_cast<DWORD>(&scratch_->divisor); }

    // Loads the registers, runs the instruction, stores EAX and EDX, marks the resume.
    platform::GuardedFunction build(const std::vector<BYTE>& instruction) {
        std::vector<BYTE> c = {0x53, 0x56, 0x57, 0x55};  // push ebx, esi, edi, ebp
        load(c, 0x05, &scratch_->in.eax);  // mov eax, [in.eax]; then ecx, edx, ebx, esi, edi, ebp
        load(c, 0x0D, &scratch_->in.ecx);
        load(c, 0x15, &scratch_->in.edx);
        load(c, 0x1D, &scratch_->in.ebx);
        load(c, 0x35, &scratch_->in.esi);
        load(c, 0x3D, &scratch_->in.edi);
        load(c, 0x2D, &scratch_->in.ebp);
        c.insert(c.end(), instruction.begin(), instruction.end());
        c.push_back(0xA3);  // mov [out_eax], eax
        address(c, &scratch_->out_eax);
        c.insert(c.end(), {0x89, 0x15});  // mov [out_edx], edx
        address(c, &scratch_->out_edx);
        c.insert(c.end(), {0xC7, 0x05});  // mov dword [resumed], 1
        address(c, &scratch_->resumed);
        c.insert(c.end(), {1, 0, 0, 0});
        c.insert(c.end(), {0x5D, 0x5F, 0x5E, 0x5B, 0xC3});  // pop ebp, edi, esi, ebx; ret
        std::memcpy(code_, c.data(), c.size());
        FlushInstructionCache(GetCurrentProcess(), code_, c.size());
        return reinterpret_cast<platform::GuardedFunction>(code_);
    }

private:
    static void address(std::vector<BYTE>& c, const void* p) {
        DWORD a = reinterpret_cast<DWORD>(p);
        c.insert(c.end(), {BYTE(a), BYTE(a >> 8), BYTE(a >> 16), BYTE(a >> 24)});
    }
    static void load(std::vector<BYTE>& c, BYTE modrm, const DWORD* from) {
        c.insert(c.end(), {0x8B, modrm});  // mov r32, [disp32]
        address(c, from);
    }
    BYTE* code_;
    Scratch* scratch_;
};

std::vector<BYTE> with_disp32(std::vector<BYTE> bytes, DWORD value) {
    bytes.insert(bytes.end(), {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
    return bytes;
}

struct DivisionCase {
    const char* name;
    std::vector<BYTE> instruction;
    Registers in;
    DWORD divisor;
    DWORD eax, edx;  // expected after resuming
};

class DivisionRecovery : public CrashTest {
protected:
    void run(const DivisionCase& c) {
        SCOPED_TRACE(c.name);
        thunk_.scratch() = {};
        thunk_.scratch().in = c.in;
        thunk_.scratch().divisor = c.divisor;
        // A wrong instruction length resumes inside the code and faults again; with
        // reporting on and no client that ends the guarded call with 0, not a crash.
        platform::set_report_errors(1);
        platform::call_guarded(thunk_.build(c.instruction));
        EXPECT_EQ(1u, thunk_.scratch().resumed);
        EXPECT_EQ(c.eax, thunk_.scratch().out_eax);
        EXPECT_EQ(c.edx, thunk_.scratch().out_edx);
    }
    Thunk thunk_;
};

}  // namespace

TEST_F(DivisionRecovery, UnsignedDivisionSaturatesToAllOnes) {
    const DivisionCase cases[] = {
        {"div ecx", {0xF7, 0xF1}, {5, 0, 0}, 0, 0xFFFFFFFF, 0xFFFFFFFF},
        // 16-bit: AX and DX all ones, the upper halves of EAX and EDX unchanged.
        {"div cx", {0x66, 0xF7, 0xF1}, {0x12340005, 0xABCD0000, 0x56780000}, 0, 0x1234FFFF, 0x5678FFFF},
        // 8-bit: AL and AH all ones, EDX untouched.
        {"div cl", {0xF6, 0xF1}, {0x12340005, 0x1200, 0x55555555}, 0, 0x1234FFFF, 0x55555555},
        {"div dword [esi]", {0xF7, 0x36}, {5, 0, 0, 0, 0}, 0, 0xFFFFFFFF, 0xFFFFFFFF},
        // Quotient too large rather than a zero divisor.
        {"div ecx (overflow)", {0xF7, 0xF1}, {0, 2, 5}, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (DivisionCase c : cases) {
        if (c.instruction[1] == 0x36) c.in.esi = thunk_.address_of_divisor();
        run(c);
    }
}

TEST_F(DivisionRecovery, SignedDivisionSaturatesBySignsOfDividendAndRegisterDivisor) {
    const DivisionCase cases[] = {
        {"idiv ecx by 0, EDX negative", {0xF7, 0xF9}, {0xFFFFFFFB, 0, 0xFFFFFFFF}, 0, 0x80000001, 0x7FFFFFFF},
        {"idiv ecx by 0, EDX positive", {0xF7, 0xF9}, {5, 0, 0}, 0, 0x7FFFFFFF, 0x7FFFFFFF},
        {"idiv ecx by -1, EDX positive", {0xF7, 0xF9}, {0, 0xFFFFFFFF, 0x7FFFFFFF}, 0, 0x80000001, 0x7FFFFFFF},
        {"idiv ecx by -1, EDX negative", {0xF7, 0xF9}, {0, 0xFFFFFFFF, 0x80000000}, 0, 0x7FFFFFFF, 0x7FFFFFFF},
        {"idiv cx by -1, DX negative", {0x66, 0xF7, 0xF9}, {0x11110000, 0x2222FFFF, 0x33338000}, 0, 0x11117FFF, 0x33337FFF},
        {"idiv cx by 0, DX negative", {0x66, 0xF7, 0xF9}, {0x11110000, 0x22220000, 0x33338000}, 0, 0x11118001, 0x33337FFF},
        // 8-bit: the dividend's sign is bit 15 of AX; BH and CH are the high bytes.
        {"idiv bh by -1, AX negative", {0xF6, 0xFF}, {0x12348000, 0, 0x99, 0xFF00}, 0, 0x12347F7F, 0x99},
        {"idiv ch by 1, CL negative", {0xF6, 0xFD}, {0x12347FFF, 0x0180, 0}, 0, 0x12347F7F, 0},
        {"idiv cl by 0, AX negative", {0xF6, 0xF9}, {0x1234FF00, 0x0100, 0}, 0, 0x12347F81, 0},
    };
    for (const DivisionCase& c : cases) run(c);
}

TEST_F(DivisionRecovery, SignedDivisionReadsMemoryDivisorThroughEveryAddressForm) {
    const DWORD d = thunk_.address_of_divisor();
    const DWORD minus_one = 0xFFFFFFFF;
    // EDX positive: with the divisor -1 the signs differ (0x80000001); a wrongly
    // read non-negative divisor would give 0x7FFFFFFF.
    const DivisionCase cases[] = {
        {"idiv dword [esi]", {0xF7, 0x3E}, {0, 0, 0x7FFFFFFF, 0, d}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [disp32]", with_disp32({0xF7, 0x3D}, d), {0, 0, 0x7FFFFFFF}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [ebp+8]", {0xF7, 0x7D, 0x08}, {0, 0, 0x7FFFFFFF, 0, 0, 0, d - 8}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [esi-4]", {0xF7, 0x7E, 0xFC}, {0, 0, 0x7FFFFFFF, 0, d + 4}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [esi+disp32]", with_disp32({0xF7, 0xBE}, 0x100), {0, 0, 0x7FFFFFFF, 0, d - 0x100}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [esi+ecx*4+8]", {0xF7, 0x7C, 0x8E, 0x08}, {0, 2, 0x7FFFFFFF, 0, d - 16}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [esi] (SIB, no index)", {0xF7, 0x3C, 0x26}, {0, 0, 0x7FFFFFFF, 0, d}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [disp32+ecx*4]", with_disp32({0xF7, 0x3C, 0x8D}, d - 12), {0, 3, 0x7FFFFFFF}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv dword [ebx+esi*2+disp32]", with_disp32({0xF7, 0xBC, 0x73}, 0x40), {0, 0, 0x7FFFFFFF, d - 0x48, 4}, minus_one, 0x80000001, 0x7FFFFFFF},
        {"idiv word [esi]", {0x66, 0xF7, 0x3E}, {0xAAAA0000, 0, 0xBBBB8000, 0, d}, 0xFFFF, 0xAAAA7FFF, 0xBBBB7FFF},
        {"idiv byte [esi]", {0xF6, 0x3E}, {0x7FFF, 0, 0, 0, d}, 0xFF, 0x7F81, 0},
    };
    for (const DivisionCase& c : cases) run(c);
}

TEST_F(DivisionRecovery, OtherInstructionsAndPrefixesArePassedOnUntouched) {
    const std::vector<BYTE> rejected[] = {
        {0xD4, 0x00},              // aam 0 (also a divide fault)
        {0xF7, 0xE1},              // mul ecx
        {0xF7, 0xE9},              // imul ecx
        {0xF7, 0xD1},              // not ecx
        {0x66, 0x66, 0xF7, 0xF1},  // a second operand-size prefix
        {0x2E, 0xF7, 0x36},        // segment prefix
        {0xF0, 0xF7, 0xF1},        // lock prefix
    };
    for (const auto& bytes : rejected) {
        CONTEXT context{};
        context.Eip = reinterpret_cast<DWORD>(bytes.data());
        context.Eax = context.Edx = 0x1234;
        EXPECT_EQ(0, platform::recover_division(&context)) << int(bytes[0]) << " " << int(bytes[1]);
        EXPECT_EQ(reinterpret_cast<DWORD>(bytes.data()), context.Eip);
        EXPECT_EQ(0x1234u, context.Eax);
        EXPECT_EQ(0x1234u, context.Edx);
    }
}

// A real divide fault on an instruction other than DIV or IDIV goes on to the
// next handler without a report: the process ends with the fault's code.
TEST_F(DivisionRecovery, FaultOnOtherInstructionEndsTheProcessWithoutReport) {
    if (test_support::is_child()) {
        end_process_on_unhandled_fault();
        platform::set_report_errors(1);
        platform::call_guarded(thunk_.build({0xD4, 0x00}));
        return;
    }
    std::string log = test_support::make_temp_dir("div") + "client.log";
    register_client(standin_client());
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", log.c_str());
    EXPECT_EQ(0xC0000094u, run_in_child());
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", nullptr);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.c_str()));
}
