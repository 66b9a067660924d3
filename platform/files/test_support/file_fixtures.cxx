#include "file_fixtures.hxx"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "appframe/streams.h"
#include "standins/utility/control.h"

namespace file_test {
namespace {

FakeCabinets* g_current = nullptr;

void fake_init() { ++g_current->inits; }
void fake_shutdown() { ++g_current->shutdowns; }

IStream* fake_open(const char* path, DWORD access) {
    auto member = g_current->members.find(path);
    if (access != GENERIC_READ || member == g_current->members.end()) return nullptr;
    ++g_current->opens;
    const std::string& bytes = member->second;
    IStream* stream = MemStream_Create(static_cast<DWORD>(bytes.size()), 0, nullptr, 0, nullptr, 0);
    ULONG done = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

DWORD fake_attributes(const char* path) {
    if (g_current->members.count(path)) return FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL;
    if (g_current->folders.count(path))
        return FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
    return INVALID_FILE_ATTRIBUTES;
}

bool fake_copy(const char* path, IStream* target) {
    auto member = g_current->members.find(path);
    if (member == g_current->members.end()) return false;
    ++g_current->copies;
    ULONG done = 0;
    return target->Write(member->second.data(), static_cast<ULONG>(member->second.size()), &done) == S_OK;
}

struct FakeSearch {
    std::vector<std::string> names;
    size_t next = 0;
};

bool fake_find_next(void* search, WIN32_FIND_DATAA* record) {
    auto* state = static_cast<FakeSearch*>(search);
    if (state->next >= state->names.size()) return false;
    std::memset(record, 0, sizeof *record);
    record->dwFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL;
    lstrcpynA(record->cFileName, state->names[state->next++].c_str(), MAX_PATH);
    record->nFileSizeLow = 7;
    return true;
}

void* fake_find_first(const char* pattern, WIN32_FIND_DATAA* record) {
    auto found = g_current->searches.find(pattern);
    if (found == g_current->searches.end()) return nullptr;
    auto* state = new FakeSearch{found->second};
    if (!fake_find_next(state, record)) {
        delete state;
        return nullptr;
    }
    ++g_current->open_searches;
    return state;
}

void fake_find_close(void* search) {
    --g_current->open_searches;
    delete static_cast<FakeSearch*>(search);
}

void fake_age(DWORD now) { g_current->ageing_times.push_back(now); }
// The fake's cabinets are the paths up to their ".cab".
bool fake_cabinet_of(const char* path, char* cabinet) {
    const std::string text = path;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.find(".cab");
    if (at == std::string::npos || at + 4 >= MAX_PATH) return false;
    lstrcpynA(cabinet, text.c_str(), static_cast<int>(at + 5));
    return true;
}

}  // namespace

std::string read_rest(IStream* stream) {
    std::string out;
    char chunk[1000];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got) out.append(chunk, got);
    return out;
}

FakeCabinets::FakeCabinets()
    : table_{fake_init, fake_shutdown, fake_open, fake_attributes, fake_copy,
             fake_find_first, fake_find_next, fake_find_close, fake_age, fake_cabinet_of} {
    g_current = this;
    platform::set_cabinet_file_system(&table_);
}

FakeCabinets::~FakeCabinets() {
    platform::set_cabinet_file_system(nullptr);
    g_current = nullptr;
}

std::string CompressedScenery::bytes() const {
    const DWORD header = header_length();
    std::string file;
    while (file.size() < header) file += header_fill;
    file.resize(header);
    file[125] = static_cast<char>(0x80);
    if (long_header) {
        const DWORD mark = 0x87654321;
        std::memcpy(&file[118], &mark, 4);
    }
    std::string packed(data.size() + data.size() / 100 + 64, '\0');
    int length = standin_utility_compress(data.data(), static_cast<DWORD>(data.size()), packed.data(),
                                          static_cast<DWORD>(packed.size()));
    packed.resize(length > 0 ? static_cast<size_t>(length) - std::min<size_t>(cut_packed, length) : 0);
    const DWORD magic = 0xABCDEF01;
    const DWORD declared = declared_length < 0 ? static_cast<DWORD>(data.size()) : static_cast<DWORD>(declared_length);
    file.append(reinterpret_cast<const char*>(&magic), 4);
    file.append(reinterpret_cast<const char*>(&declared), 4);
    file.append(12, '\0');
    return file + packed;
}

}  // namespace file_test
