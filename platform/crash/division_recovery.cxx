#include "platform/crash/division_recovery.hxx"

#include <cstring>

namespace platform {
namespace {

enum class Width { Byte, Word, Dword };

// The 32-bit register with the given encoding number.
DWORD& register_at(CONTEXT* c, int number) {
    DWORD* const registers[] = {&c->Eax, &c->Ecx, &c->Edx, &c->Ebx, &c->Esp, &c->Ebp, &c->Esi, &c->Edi};
    return *registers[number & 7];
}

bool negative(DWORD value, Width width) {
    switch (width) {
    case Width::Byte: return value & 0x80;
    case Width::Word: return value & 0x8000;
    default: return value & 0x80000000;
    }
}

// Replaces the low byte, word or the whole of a register.
void put(DWORD& reg, DWORD value, Width width) {
    DWORD mask = width == Width::Byte ? 0xFF : width == Width::Word ? 0xFFFF : 0xFFFFFFFF;
    reg = (reg & ~mask) | (value & mask);
}

}  // namespace

LONG recover_division(CONTEXT* c) {
    const BYTE* ip = reinterpret_cast<const BYTE*>(c->Eip);
    DWORD length = 0;
    Width width = Width::Dword;
    if (ip[0] == 0x66) {
        width = Width::Word;
        ++ip;
        length = 1;
    }
    if (ip[0] != 0xF6 && ip[0] != 0xF7) return 0;
    if (ip[0] == 0xF6) width = Width::Byte;
    const BYTE modrm = ip[1];
    const int mod = modrm >> 6, op = (modrm >> 3) & 7, rm = modrm & 7;
    if (op != 6 && op != 7) return 0;
    const bool is_signed = op == 7;

    const bool has_sib = mod != 3 && rm == 4;
    const BYTE sib = has_sib ? ip[2] : 0;
    const int base = has_sib ? (sib & 7) : rm;
    const bool no_base = mod == 0 && base == 5;  // a 32-bit displacement stands in for the base
    const DWORD displacement_size = mod == 1 ? 1 : mod == 2 || no_base ? 4 : 0;
    length += 2 + (has_sib ? 1 : 0) + displacement_size;

    bool divisor_negative = false;
    if (is_signed) {
        DWORD divisor;
        if (mod == 3) {
            divisor = width == Width::Byte && rm >= 4 ? register_at(c, rm - 4) >> 8 : register_at(c, rm);
        } else {
            const BYTE* disp = ip + 2 + (has_sib ? 1 : 0);
            DWORD address = no_base ? 0 : register_at(c, base);
            const int index = (sib >> 3) & 7;
            if (has_sib && index != 4) address += register_at(c, index) << (sib >> 6);
            if (displacement_size == 1) address += static_cast<DWORD>(static_cast<signed char>(disp[0]));
            if (displacement_size == 4) {
                DWORD d;
                std::memcpy(&d, disp, 4);
                address += d;
            }
            divisor = 0;
            std::memcpy(&divisor, reinterpret_cast<const void*>(address), width == Width::Byte ? 1 : width == Width::Word ? 2 : 4);
        }
        divisor_negative = negative(divisor, width);
    }

    if (width == Width::Byte) {
        // AX holds the dividend; AL takes the quotient and AH the remainder.
        DWORD ax = c->Eax & 0xFFFF;
        DWORD quotient = !is_signed ? 0xFF : negative(ax, Width::Word) == divisor_negative ? 0x7F : 0x81;
        DWORD remainder = is_signed ? 0x7F : 0xFF;
        put(c->Eax, quotient | remainder << 8, Width::Word);
    } else {
        DWORD all_ones = width == Width::Word ? 0xFFFF : 0xFFFFFFFF;
        DWORD largest = width == Width::Word ? 0x7FFF : 0x7FFFFFFF;
        DWORD quotient = !is_signed ? all_ones : negative(c->Edx, width) == divisor_negative ? largest : largest + 2;
        put(c->Eax, quotient, width);
        put(c->Edx, is_signed ? largest : all_ones, width);
    }
    c->Eip += length;
    return -1;
}

}  // namespace platform
