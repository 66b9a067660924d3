// Internal operations of the cabinet file system: cabinets as read-only folders
// of the file functions, with an in-memory index per cabinet in use.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/threads/critical_section.hxx"

namespace platform {

// Windows attribute words of what lies inside a cabinet.
constexpr DWORD kMemberAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL;
constexpr DWORD kCabinetFolderAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kNoEntry = 0xFFFFFFFFu;

// A name's hash and the offset of an entry that has it, kept sorted so that a
// lookup costs the same however many members a cabinet holds.
struct CabinetKey {
    DWORD hash, entry;
    bool operator<(const CabinetKey& other) const {
        return hash != other.hash ? hash < other.hash : entry < other.entry;
    }
};

// What a folder of a cabinet holds: its members, and the end of the last one
// in the folder's uncompressed bytes.
struct CabinetFolderUse {
    DWORD members = 0;
    DWORD end = 0;
    DWORD misses = 0;       // reads the folder cache could not answer
    DWORD last_miss = 0;    // the offset of the member of the last of them
    bool unkept = false;    // decompressing it for the cache failed: its members are read alone
    // Bytes its reads would have decompressed had each member been extracted
    // alone (the folder up to the member's end), and bytes decompressed for the
    // cache: the second never runs ahead of the first by more than kFolderSlackBytes.
    ULONGLONG alone = 0;
    ULONGLONG spent = 0;
    DWORD last_turn = 0;    // the folder cache's turn of its last read
};

// The size, last write and change time of a cabinet file, to tell a file
// written since: a rewrite can keep the size and the write time, never the
// change time.
struct CabinetStamp {
    ULONGLONG size = 0;
    ULONGLONG written = 0;
    ULONGLONG changed = 0;
    bool operator==(const CabinetStamp&) const = default;
};
// The attributes of the file at the path (INVALID_FILE_ATTRIBUTES when there
// is none) and its stamp, in one call.
DWORD cabinet_file_stamp(const char* path, CabinetStamp* stamp);

// One cabinet in use, as its file was when the node was made: a file written
// since gets a node of its own. The index holds the file's bytes before its first data
// block, with every member name upper-cased and its length stored in place of
// the entry's attribute word; it is empty (file count 0) for an unusable file.
// The keys are those of the member names and of every folder above a member.
struct CabinetNode {
    DWORD last_use = 0;
    char path[MAX_PATH] = {};
    char file[MAX_PATH] = {};        // the same, spelt as on disk: opened without a search
    std::vector<BYTE> index;
    DWORD file_count = 0;
    DWORD first_folder = 0;          // offset of the first folder entry in the index
    DWORD first_file = 0;            // offset of the first file entry in the index
    DWORD last_found = kNoEntry;     // offset of the entry of the last exact lookup
    std::vector<CabinetKey> names, folders;
    std::vector<CabinetFolderUse> folder_uses;  // one per folder of the cabinet
    DWORD serial = 0;                // tells this node's folder bytes from a later node's
    CabinetStamp stamp;              // of the file whose index was read
};

// Checks the file entries of an index of length bytes read from a cabinet
// (folder entries at folders_at, file entries from first_file) and prepares
// them for lookups: a name stored as UTF-8 becomes text of the ANSI code page,
// never longer, every name is upper-cased and its length stored in place of
// the attribute word, and the entries move up behind one another as the names
// shrink. False for an index whose entries do not lie whole inside it.
bool cabinet_index_prepare(BYTE* index, DWORD length, DWORD first_file, WORD files, DWORD folders_at, WORD folders);

// A file entry of the index, at an offset found by the index reader.
struct CabinetEntry {
    DWORD size, folder_offset;
    WORD folder, date, time, name_length;
    const char* name;  // upper-cased, NUL-terminated
};
CabinetEntry cabinet_entry_at(const CabinetNode& node, DWORD offset);
// The offset of the entry after the one at offset.
inline DWORD cabinet_entry_next(const CabinetNode& node, DWORD offset) {
    return offset + 17 + cabinet_entry_at(node, offset).name_length;
}

// Loads the node's index from its cabinet file; false (file count 0) when the
// file is no usable cabinet. Every length, count and offset is checked.
bool cabinet_index_read(CabinetNode& node);
// The entry of a member (attributes kMemberAttributes) or of a member under a
// folder of that name (kCabinetFolderAttributes); kNoEntry and -1 when none.
DWORD cabinet_member_find(CabinetNode& node, const char* inner, DWORD* attributes);

// The index of a cabinet that holds the member at the entry alone, for the
// cabinet library to read in place of the node's index: a header for one folder
// and one file, the member's own folder entry as folder 0 (its data still where
// it lies in the cabinet file) and the member's file entry in it, with its
// offset in the folder's uncompressed bytes, and cabinet_size as the cabinet's
// size. Never longer than the node's index, so every offset past it is the
// cabinet file's own. Its length, or 0 when the member's folder data would
// begin inside it (a damaged cabinet).
constexpr DWORD kMemberIndexMax = 64;
DWORD cabinet_member_index(const CabinetNode& node, DWORD entry, DWORD cabinet_size, BYTE (&index)[kMemberIndexMax]);
// The same for one file that is the bytes [0, size) of a folder's uncompressed data.
DWORD cabinet_folder_index(const CabinetNode& node, WORD folder, DWORD size, DWORD cabinet_size,
                           BYTE (&index)[kMemberIndexMax]);

// The most uncompressed bytes the data of a folder can give in a cabinet file of
// that size: a data block gives at most 32 KiB and takes at least its header
// (a stored one as many bytes as it gives), and no more than the folder's
// declared blocks.
ULONGLONG cabinet_folder_capacity(const CabinetNode& node, WORD folder, DWORD file_size);

// The size of the whole cabinet, as its header gives it.
DWORD cabinet_total_size(const CabinetNode& node);

// Splits a path into the cabinet file it leads through and the path inside it
// (and, when asked, the cabinet file's stamp).
bool split_cabinet_path(const char* path, char* cabinet, char* inner, CabinetStamp* stamp = nullptr);
// The node of the cabinet a path leads into (made and loaded on first use, moved
// to the front with a fresh time), and the inner path; null when the path leads
// into no cabinet file.
std::shared_ptr<CabinetNode> cabinet_lookup(const char* path, char* inner);
// The cabinet file a path leads through (MAX_PATH characters); false when none.
bool cabinet_of(const char* path, char* cabinet);
// Guards the cabinet list and the nodes' lookups.
CriticalSection& cabinet_list_lock();
// Guards the member extractions, the decompression context, the folder cache
// and the nodes' folder uses; never taken while the list lock is held.
CriticalSection& cabinet_extraction_lock();
// Cabinets in the list, most recently used first, and indexes read so far, for tests.
DWORD cabinet_cache_count();
DWORD cabinet_index_reads();

// The operations the file functions ask of this layer.
void cabinet_system_init();
void cabinet_system_shutdown();
IStream* cabinet_file_open(const char* path, DWORD access);
DWORD cabinet_file_attributes(const char* path);
bool cabinet_file_copy(const char* path, IStream* target);
void* cabinet_find_first(const char* pattern, WIN32_FIND_DATAA* record);
bool cabinet_find_next(void* search, WIN32_FIND_DATAA* record);
void cabinet_find_close(void* search);
void cabinet_cache_age(DWORD now);
// Registers this layer with the file functions (done at static initialisation).
void cabinet_file_system_register();

// The member decompression context, made and destroyed with the system.
bool cabinet_member_context_create();
void cabinet_member_context_destroy();
// Extractions of members so far, the bytes the cabinet library read of the
// cabinet during the last one, and the uncompressed bytes of folders all of
// them went through (a member's folder up to its end), for tests and benchmarks.
DWORD cabinet_extraction_count();
DWORD cabinet_last_extraction_reads();
ULONGLONG cabinet_decompressed_bytes();
// With false, every member is extracted alone (the folder cache is not used),
// for benchmarks to compare with.
void cabinet_folder_cache_use(bool use);

// A file to pack: where it is and its name in the cabinet.
struct CabinetBuildFile {
    std::string source, name;
};
// Builds the cabinet cabinet_name in the folder drive_folder from the files,
// stored uncompressed (as dir_to_cab does) or with MSZIP: each in a folder of
// its own, or all in one folder.
bool cabinet_build(const char* drive_folder, const char* cabinet_name, const std::vector<CabinetBuildFile>& files,
                   bool folder_per_file = true, bool compress = false);

}  // namespace platform
