// Reading a cabinet's index (everything before its first data block) and
// finding members in it. The index is outside input: every length, count and
// offset is checked before it is used, and a damaged cabinet is not used.
#include <algorithm>
#include <cstring>

#include "appframe/files.h"
#include "modules/utility.h"
#include "platform/files/cabinet_library.hxx"
#include "platform/files/cabinets.hxx"
#include "platform/files/file_system.hxx"

namespace platform {
namespace {

constexpr DWORD kHeaderBytes = 36, kFolderEntryBytes = 8, kFileEntryBytes = 16;
constexpr WORD kFlagReservePresent = 4;
constexpr DWORD kNameMax = 256;              // a member name with its NUL
constexpr DWORD kBlockUncompressedMax = 32768;  // bytes one data block can give

WORD word_at(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD dword_at(const BYTE* p) { return word_at(p) | static_cast<DWORD>(word_at(p + 2)) << 16; }
void set_word_at(BYTE* p, WORD value) { p[0] = static_cast<BYTE>(value), p[1] = static_cast<BYTE>(value >> 8); }
void set_dword_at(BYTE* p, DWORD value) {
    set_word_at(p, static_cast<WORD>(value));
    set_word_at(p + 2, static_cast<WORD>(value >> 16));
}

bool read_at(IStream* stream, DWORD offset, void* buffer, DWORD count) {
    if (file_position_set(stream, offset, FILEPOSITION_BEGIN) != 0) return false;
    DWORD done = 0;
    return file_read(stream, buffer, count, &done) == 0 && done == count;
}

DWORD stream_size(IStream* stream) {
    DWORD size = 0;
    return file_size_get(stream, &size) == 0 ? size : 0;
}

DWORD name_hash(const char* name, size_t length) {
    DWORD hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<BYTE>(name[i])) * 16777619u;
    return hash;
}

// The keys of every member name and of every folder part in front of one.
void make_keys(CabinetNode& node) {
    DWORD at = node.first_file;
    node.names.reserve(node.file_count);
    for (DWORD i = 0; i < node.file_count; ++i, at = cabinet_entry_next(node, at)) {
        const CabinetEntry e = cabinet_entry_at(node, at);
        node.names.push_back({name_hash(e.name, e.name_length), at});
        for (WORD cut = 1; cut < e.name_length; ++cut)
            if (e.name[cut] == '\\') node.folders.push_back({name_hash(e.name, cut), at});
    }
    std::sort(node.names.begin(), node.names.end());
    std::sort(node.folders.begin(), node.folders.end());
}

// The first entry in index order with that key which passes the test; kNoEntry when none.
template <typename Test>
DWORD first_with(const std::vector<CabinetKey>& keys, DWORD hash, Test test) {
    for (auto it = std::lower_bound(keys.begin(), keys.end(), CabinetKey{hash, 0}); it != keys.end() && it->hash == hash;
         ++it)
        if (test(it->entry)) return it->entry;
    return kNoEntry;
}

}  // namespace

bool cabinet_index_prepare(BYTE* index, DWORD length, DWORD first_file, WORD files, DWORD folders_at, WORD folders) {
    if (folders_at > length || (length - folders_at) / kFolderEntryBytes < folders) return false;
    DWORD at = first_file, kept = first_file;
    for (WORD i = 0; i < files; ++i) {
        if (at > length || length - at < kFileEntryBytes + 1) return false;
        BYTE* entry = index + at;
        const char* name = reinterpret_cast<const char*>(entry + kFileEntryBytes);
        const DWORD room = std::min(length - at - kFileEntryBytes, kNameMax);
        const DWORD name_length = static_cast<DWORD>(strnlen(name, room));
        if (name_length == 0 || name_length == room) return false;  // empty, or no NUL in reach
        const WORD folder = word_at(entry + 8);
        if (folder >= folders) return false;
        // A member cannot be larger than its folder's data blocks can give.
        const ULONGLONG blocks = word_at(index + folders_at + folder * kFolderEntryBytes + 4);
        if (ULONGLONG{dword_at(entry)} + dword_at(entry + 4) > blocks * kBlockUncompressedMax) return false;
        char text[kNameMax];
        const bool utf8 = (word_at(entry + 14) & _A_NAME_IS_UTF) != 0;
        const DWORD text_length = static_cast<DWORD>(cabinet_name_ansi(name, name_length, utf8, text));
        CharUpperBuffA(text, text_length);
        BYTE* moved = index + kept;  // never after the entry itself
        std::memmove(moved, entry, kFileEntryBytes);
        std::memcpy(moved + kFileEntryBytes, text, text_length);
        moved[kFileEntryBytes + text_length] = 0;
        set_word_at(moved + 14, static_cast<WORD>(text_length));
        at += kFileEntryBytes + name_length + 1;
        kept += kFileEntryBytes + text_length + 1;
    }
    return true;
}

namespace {

bool load(CabinetNode& node, IStream* file) {
    BYTE header[kHeaderBytes];
    if (!read_at(file, 0, header, kHeaderBytes) || std::memcmp(header, "MSCF", 4) != 0) return false;
    const WORD folders = word_at(header + 26), files = word_at(header + 28), flags = word_at(header + 30);
    DWORD folders_at = kHeaderBytes;
    if (flags == kFlagReservePresent) {
        BYTE reserve[4];
        if (!read_at(file, kHeaderBytes, reserve, 4) || reserve[2] != 0 || reserve[3] != 0) return false;
        folders_at += 4 + word_at(reserve);
    } else if (flags != 0) {
        return false;  // chained cabinets are not served
    }
    if (files == 0 || folders == 0) return false;
    if (files != folders) {
        ContentErrorReportImpl(
            "The cab file header's file count does not match the folder count. For better performance, please "
            "have a folder per file to support random access. This could happen if the Velatrix SDK foldcab tool "
            "is not used. File: %s",
            node.path);
    }
    BYTE folder[kFolderEntryBytes];
    if (!read_at(file, folders_at, folder, kFolderEntryBytes)) return false;
    // The file entries follow the folder entries. The header's offset of them is
    // not used: it can point at entries no reader lists, while the cabinet
    // library lists the ones after the folders.
    const DWORD length = dword_at(folder);
    const ULONGLONG first_file = folders_at + ULONGLONG{folders} * kFolderEntryBytes;
    if (length > stream_size(file) || first_file >= length) return false;
    node.index.resize(length);
    if (!read_at(file, 0, node.index.data(), length)) return false;
    if (!cabinet_index_prepare(node.index.data(), length, static_cast<DWORD>(first_file), files, folders_at, folders))
        return false;
    node.file_count = files;
    node.first_folder = folders_at;
    node.first_file = static_cast<DWORD>(first_file);
    make_keys(node);
    node.folder_uses.assign(folders, CabinetFolderUse{});
    for (DWORD i = 0, at = node.first_file; i < node.file_count; ++i, at = cabinet_entry_next(node, at)) {
        const CabinetEntry e = cabinet_entry_at(node, at);
        CabinetFolderUse& use = node.folder_uses[e.folder];
        ++use.members;
        use.end = std::max(use.end, e.folder_offset + e.size);  // held below 2^32 by the block check
    }
    return true;
}

}  // namespace

CabinetEntry cabinet_entry_at(const CabinetNode& node, DWORD offset) {
    const BYTE* p = node.index.data() + offset;
    return {dword_at(p),     dword_at(p + 4),  word_at(p + 8),
            word_at(p + 10), word_at(p + 12), word_at(p + 14),
            reinterpret_cast<const char*>(p + kFileEntryBytes)};
}

ULONGLONG cabinet_folder_capacity(const CabinetNode& node, WORD folder, DWORD file_size) {
    constexpr DWORD kBlockHeaderBytes = 8;  // checksum, data bytes, uncompressed bytes
    const BYTE* entry = node.index.data() + node.first_folder + folder * kFolderEntryBytes;
    const DWORD data_at = dword_at(entry);
    const bool stored = (word_at(entry + 6) & 0x000F) == 0;
    if (file_size < data_at || file_size - data_at < kBlockHeaderBytes) return 0;
    const DWORD data = file_size - data_at;
    const ULONGLONG blocks = std::min<ULONGLONG>(word_at(entry + 4), data / kBlockHeaderBytes);
    const ULONGLONG most = blocks * kBlockUncompressedMax;
    return stored ? std::min<ULONGLONG>(most, data - kBlockHeaderBytes) : most;
}

DWORD cabinet_total_size(const CabinetNode& node) { return node.index.empty() ? 0 : dword_at(node.index.data() + 8); }

namespace {

// The index of a cabinet of one folder (the node's folder) and one file in it.
DWORD one_file_index(const CabinetNode& node, WORD folder_number, DWORD size, DWORD offset, WORD date, WORD time,
                     DWORD cabinet_size, BYTE (&index)[kMemberIndexMax]) {
    // Header, folder entry, file entry and a one-character name: a usable index
    // holds at least the same (its folders, the member's entry and its name).
    constexpr DWORD kFolderAt = kHeaderBytes, kFileAt = kFolderAt + kFolderEntryBytes;
    constexpr DWORD kLength = kFileAt + kFileEntryBytes + 2;
    static_assert(kLength <= kMemberIndexMax);
    const BYTE* folder = node.index.data() + node.first_folder + folder_number * kFolderEntryBytes;
    if (dword_at(folder) < kLength) return 0;  // data inside the header: no cabinet writes that
    const BYTE* header = node.index.data();
    std::memset(index, 0, sizeof index);
    std::memcpy(index, "MSCF", 4);
    set_dword_at(index + 8, cabinet_size);
    set_dword_at(index + 16, kFileAt);
    set_word_at(index + 24, word_at(header + 24));  // format version
    set_word_at(index + 26, 1);                     // folders
    set_word_at(index + 28, 1);                     // files
    // Flags 0: neither header reserve (the loaded index had no folder or data
    // reserve to keep) nor neighbouring cabinets (chained ones are not served).
    set_dword_at(index + 32, dword_at(header + 32));  // set id and cabinet number
    std::memcpy(index + kFolderAt, folder, kFolderEntryBytes);
    BYTE* file = index + kFileAt;
    set_dword_at(file, size);
    set_dword_at(file + 4, offset);
    set_word_at(file + 8, 0);  // folder 0: the member's own
    set_word_at(file + 10, date);
    set_word_at(file + 12, time);
    set_word_at(file + 14, 0);  // the stored attributes hold the name length in the index
    file[16] = 'M';             // the name plays no part: the member is the only file
    return kLength;
}

}  // namespace

DWORD cabinet_member_index(const CabinetNode& node, DWORD entry, DWORD cabinet_size, BYTE (&index)[kMemberIndexMax]) {
    const CabinetEntry member = cabinet_entry_at(node, entry);
    return one_file_index(node, member.folder, member.size, member.folder_offset, member.date, member.time,
                          cabinet_size, index);
}

DWORD cabinet_folder_index(const CabinetNode& node, WORD folder, DWORD size, DWORD cabinet_size,
                           BYTE (&index)[kMemberIndexMax]) {
    return one_file_index(node, folder, size, 0, 0, 0, cabinet_size, index);
}

bool cabinet_index_read(CabinetNode& node) {
    IStream* file = nullptr;
    bool usable = file_open(&file, node.file, kCabinetFileType, FILEMODE_READ) == 0 && load(node, file);
    if (file) file->Release();
    if (!usable) {
        node.index.clear();
        node.index.shrink_to_fit();
        node.file_count = 0;
        node.first_folder = 0;
        node.first_file = 0;
        node.names = {};
        node.folders = {};
        node.folder_uses = {};
    }
    node.last_found = kNoEntry;
    return usable;
}

DWORD cabinet_member_find(CabinetNode& node, const char* inner, DWORD* attributes) {
    *attributes = INVALID_FILE_ATTRIBUTES;
    char wanted[MAX_PATH];
    const size_t length = strnlen(inner, MAX_PATH);
    if (length == 0 || length == MAX_PATH || node.file_count == 0) return kNoEntry;
    std::memcpy(wanted, inner, length + 1);
    CharUpperBuffA(wanted, static_cast<DWORD>(length));
    auto same = [&](const CabinetEntry& e) { return e.name_length == length && !std::memcmp(e.name, wanted, length); };

    if (node.last_found != kNoEntry && same(cabinet_entry_at(node, node.last_found))) {
        *attributes = kMemberAttributes;
        return node.last_found;
    }
    // As a walk through the entries in order would answer: the first entry that
    // is the member itself or lies in a folder of that name.
    const DWORD hash = name_hash(wanted, length);
    const DWORD member = first_with(node.names, hash, [&](DWORD at) { return same(cabinet_entry_at(node, at)); });
    const DWORD inside = first_with(node.folders, hash, [&](DWORD at) {
        const CabinetEntry e = cabinet_entry_at(node, at);
        return e.name_length > length && e.name[length] == '\\' && !std::memcmp(e.name, wanted, length);
    });
    if (member != kNoEntry && (inside == kNoEntry || member < inside)) {
        *attributes = kMemberAttributes;
        return node.last_found = member;
    }
    if (inside != kNoEntry) *attributes = kCabinetFolderAttributes;
    return inside;
}

}  // namespace platform
