// The order of a section's keys, found once when the section has been read:
// names sorted as the name comparison orders them, eight bytes at a time, most
// comparisons being of two numbers; n log n whatever the names share.
#pragma once

#include <windows.h>

#include <vector>

namespace platform {

// Eight bytes of a name from p, ASCII letters lower-cased, as one number that
// orders as the bytes do (the bytes after the name's end count as 0).
struct IniNameChunk {
    enum Kind : unsigned char {
        kEnded,     // the name ends inside the eight bytes: equal numbers are equal names from p on
        kFull,      // eight ASCII bytes: equal numbers say nothing of what follows
        kMultibyte  // a byte above ASCII first: such names compare through the multibyte rules
    };
    ULONGLONG bits;
    Kind kind;
};
IniNameChunk ini_name_chunk(const char* p);
// The same from one eight-byte read within the name: first is its first byte,
// end one past its NUL (null: unknown). Fewer than eight bytes from p to end
// are read as the name's last eight, when it has them. No byte outside the
// name and its NUL is read.
IniNameChunk ini_name_chunk(const char* p, const char* first, const char* end);

// Room the ordering works in, kept by a parser from one section to the next.
struct IniOrderScratch {
    struct Range {
        DWORD first, last;
        size_t offset;
    };
    std::vector<IniNameChunk> chunks;
    std::vector<DWORD> merge;
    std::vector<ULONGLONG> firsts;
    std::vector<Range> work;
};

// Fills order with the numbers 0 to count - 1 sorted by names[number] as
// ini_compare_names orders them; equal names keep their numbers' order. With
// same given (count bytes), same[i] becomes 1 when the name at order[i] equals
// the one before it, else 0. lengths: the names' lengths, when known (the
// names are then read eight bytes at a time up to their NULs).
void ini_order_names(const char* const* names, DWORD count, DWORD* order, IniOrderScratch& scratch,
                     BYTE* same = nullptr, const DWORD* lengths = nullptr);

}  // namespace platform
