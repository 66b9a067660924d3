// Cabinets as the host and the other modules see them: the two exports, a
// folder packed and unpacked across the boundary, and, after the application's
// start-up, cabinets read through the DLL's file functions.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "test_support/library.hxx"

namespace {
using Convert = DWORD(__stdcall*)(const char*, const char*);

// A cabinet of one stored folder, written byte by byte: members with their
// attribute words, the folder's data in blocks of at most 32 KiB.
struct HandMember {
    std::string name, bytes;
    WORD attributes = 0x20;
    DWORD claimed = 0;  // a size other than the bytes' own, when not 0
};
void put(std::string& to, DWORD value, int width) {
    for (int i = 0; i < width; ++i) to += static_cast<char>(value >> (8 * i));
}
std::string stored_cabinet(const std::vector<HandMember>& members, WORD declared_blocks = 0) {
    std::string data, files;
    for (const HandMember& m : members) {
        put(files, m.claimed ? m.claimed : static_cast<DWORD>(m.bytes.size()), 4);
        put(files, static_cast<DWORD>(data.size()), 4);
        put(files, 0, 2), put(files, 0x5A21, 2), put(files, 0x6000, 2), put(files, m.attributes, 2);
        files += m.name + '\0';
        data += m.bytes;
    }
    std::string blocks;
    WORD count = 0;
    for (size_t at = 0; at < data.size(); at += 32768, ++count) {
        const std::string block = data.substr(at, 32768);
        put(blocks, 0, 4), put(blocks, static_cast<DWORD>(block.size()), 2), put(blocks, static_cast<DWORD>(block.size()), 2);
        blocks += block;
    }
    const DWORD data_at = 36 + 8 + static_cast<DWORD>(files.size());
    std::string cabinet = "MSCF";
    put(cabinet, 0, 4), put(cabinet, data_at + static_cast<DWORD>(blocks.size()), 4), put(cabinet, 0, 4);
    put(cabinet, 44, 4), put(cabinet, 0, 4), put(cabinet, 0x0103, 2), put(cabinet, 1, 2);
    put(cabinet, static_cast<DWORD>(members.size()), 2), put(cabinet, 0, 2), put(cabinet, 0, 2), put(cabinet, 0, 2);
    put(cabinet, data_at, 4), put(cabinet, declared_blocks ? declared_blocks : count, 2), put(cabinet, 0, 2);
    return cabinet + files + blocks;
}

}  // namespace

TEST_F(LibraryExports, CabinetFunctionsAreExportedUndecorated) {
    expect_exports({"cab_to_dir", "dir_to_cab"});
    EXPECT_EQ(nullptr, proc<FARPROC>("cab_to_dir@8"));
    EXPECT_EQ(nullptr, proc<FARPROC>("dir_to_cab@8"));
}

TEST_F(LibraryExports, CabinetRoundTripAcrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    const std::string dir = test_support::make_temp_dir("cabdll"), src = dir + "src\\", out = dir + "out\\";
    CreateDirectoryA(src.c_str(), nullptr);
    ASSERT_TRUE(test_support::write_file(src + "one.txt", "one"));
    ASSERT_TRUE(test_support::write_file(src + "two.txt", "two"));
    ASSERT_EQ(0u, proc<Convert>("dir_to_cab")(src.c_str(), (dir + "pack.cab").c_str()));
    ASSERT_EQ(0u, proc<Convert>("cab_to_dir")((dir + "pack.cab").c_str(), out.c_str()));
    EXPECT_EQ("one", test_support::read_file(out + "one.txt"));
    EXPECT_EQ("two", test_support::read_file(out + "two.txt"));
    EXPECT_EQ(0xFFFFFFFFu, proc<Convert>("dir_to_cab")(src.c_str(), (dir + "pack.zip").c_str()));
}

// The host's way: the application started, then cabinet members read, copied
// and extracted through the DLL's own exports.
TEST_F(LibraryExports, ChildReadsCabinetsThroughTheStartedApplication) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    create_install_keys();
    auto get = proc<IApplication*(__stdcall*)()>("GetApplication");
    auto open_app = proc<DWORD(__stdcall*)(const APPOPEN*)>("application_open");
    auto open = proc<decltype(&file_open)>("file_open");
    auto read = proc<decltype(&file_read)>("file_read");
    auto close = proc<decltype(&file_close)>("file_close");
    auto copy = proc<decltype(&file_copy)>("file_copy");
    auto to_dir = proc<Convert>("cab_to_dir");
    ASSERT_TRUE(get && open_app && open && read && close && copy && to_dir);
    IApplication* application = get();
    ASSERT_NE(nullptr, application);
    const APPOPEN callbacks{nullptr, nullptr, nullptr, nullptr};
    open_app(&callbacks);
    ASSERT_EQ(0u, application->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL, 1, nullptr, 1));
    auto member = [&](const std::string& path) {
        IStream* stream = nullptr;
        if (open(&stream, path.c_str(), 0, 0) != 0) return std::string("<none>");
        std::string bytes;
        char buffer[4096];
        DWORD done = 0;
        while (read(stream, buffer, sizeof buffer, &done) == 0 && done) bytes.append(buffer, done);
        close(stream);
        return bytes;
    };
    const std::string dir = test_support::make_temp_dir("cabapp");

    // Members sharing one folder, read backwards and shuffled.
    std::vector<HandMember> members;
    for (unsigned i = 0; i < 300; ++i) {
        std::string bytes(700 + (i * 331) % 5000, static_cast<char>('a' + i % 26));
        bytes += std::to_string(i);
        members.push_back({"m" + std::to_string(i) + ".txt", bytes});
    }
    members.push_back({"\xC3\xA9t\xC3\xA9.txt", "accents", 0x20 | 0x80});  // a name in UTF-8
    ASSERT_TRUE(test_support::write_file(dir + "shared.cab", stored_cabinet(members)));
    std::vector<size_t> order(members.size() - 1);
    for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i : order) ASSERT_EQ(members[i].bytes, member(dir + "shared.cab\\" + members[i].name)) << i;
        unsigned seed = 7;
        for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[((seed = seed * 1103515245u + 12345u) >> 8) % i]);
    }
    char ansi[8] = {};
    BOOL defaulted = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u00E9t\u00E9", -1, ansi, sizeof ansi, nullptr, &defaulted);
    if (!defaulted) {
        EXPECT_EQ("accents", member(dir + "shared.cab\\" + ansi + ".txt"));
    }

    // Copies: never onto the cabinet itself; a failed one leaves the destination alone.
    const std::string cabinet = test_support::read_file(dir + "shared.cab");
    EXPECT_EQ(0xFFFFFFFFu, copy((dir + "shared.cab").c_str(), 0, (dir + "shared.cab\\m1.txt").c_str(), 0));
    EXPECT_EQ(cabinet, test_support::read_file(dir + "shared.cab"));
    EXPECT_EQ(0u, copy((dir + "m1.txt").c_str(), 0, (dir + "shared.cab\\m1.txt").c_str(), 0));
    EXPECT_EQ(members[1].bytes, test_support::read_file(dir + "m1.txt"));
    ASSERT_TRUE(test_support::write_file(dir + "short.cab", cabinet.substr(0, cabinet.size() - 5000)));
    EXPECT_EQ(0xFFFFFFFFu, copy((dir + "m1.txt").c_str(), 0, (dir + "short.cab\\m299.txt").c_str(), 0));
    EXPECT_EQ(members[1].bytes, test_support::read_file(dir + "m1.txt"));

    // A member that claims more than its file holds does not open, and the process goes on.
    ASSERT_TRUE(test_support::write_file(dir + "claim.cab", stored_cabinet({{"big.bin", "tiny", 0x20, 2000000000u}}, 65535)));
    EXPECT_EQ("<none>", member(dir + "claim.cab\\big.bin"));

    // Extraction refuses device names (the folder given so that no name can reach a device).
    ASSERT_TRUE(test_support::write_file(dir + "devices.cab", stored_cabinet({{"safe.txt", "safe"}, {"NUL.TXT", "n"},
                                                                               {"com1.log", "c"}, {"CON", "con"}})));
    const std::string out = dir + "out\\";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
    EXPECT_EQ(0xFFFFFFFFu, to_dir((dir + "devices.cab").c_str(), ("\\\\?\\" + out).c_str()));
    std::vector<std::string> written;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(("\\\\?\\" + out + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            if (found.cFileName[0] != '.') written.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(std::vector<std::string>{"safe.txt"}, written);

    // A cabinet written again while the application runs: what is read afterwards is the new file's.
    ASSERT_TRUE(test_support::write_file(dir + "again.cab", stored_cabinet({{"one.txt", "first version"}})));
    EXPECT_EQ("first version", member(dir + "again.cab\\one.txt"));
    ASSERT_TRUE(test_support::write_file(dir + "again.cab", stored_cabinet({{"one.txt", "second, longer version"}})));
    EXPECT_EQ("second, longer version", member(dir + "again.cab\\one.txt"));

    // A folder inside a cabinet is a folder, also beside a member whose name starts as it does.
    auto attributes_get = proc<decltype(&file_attributes_get)>("file_attributes_get");
    ASSERT_NE(nullptr, attributes_get);
    ASSERT_TRUE(test_support::write_file(dir + "nested.cab",
                                         stored_cabinet({{"subway.txt", "w"}, {"sub\\a.txt", "a"}})));
    FILEATTRIBUTES attributes = 0;
    ASSERT_EQ(0u, attributes_get(&attributes, (dir + "nested.cab\\sub").c_str(), 0));
    EXPECT_TRUE(attributes & FILEATTRIBUTES_FOLDER);
    ASSERT_EQ(0u, attributes_get(&attributes, (dir + "nested.cab\\sub\\a.txt").c_str(), 0));
    EXPECT_FALSE(attributes & FILEATTRIBUTES_FOLDER);
    EXPECT_EQ("a", member(dir + "nested.cab\\sub\\a.txt"));
    EXPECT_NE(0u, attributes_get(&attributes, (dir + "nested.cab\\su").c_str(), 0));

    // A folder search inside a cabinet: the members whose names match, by their base names as the index keeps
    // them (upper case).
    auto find_open = proc<decltype(&file_find_open)>("file_find_open");
    auto find_next = proc<decltype(&file_find_next)>("file_find_next");
    auto find_close = proc<decltype(&file_find_close)>("file_find_close");
    ASSERT_TRUE(find_open && find_next && find_close);
    struct Search {
        const char* pattern;
        FILETYPE type;
        size_t found;
        const char* first;
    };
    for (const Search& s : {Search{"m29*", -1, 11, "M299"}, Search{"m1?", 41, 10, "M19"}, Search{"none*", -1, 0, ""}}) {
        HANDLE found_search = nullptr;
        const DWORD opened = find_open(&found_search, (dir + "shared.cab").c_str(), s.pattern, s.type);
        std::vector<std::string> names;
        FINDDATA entry;
        while (opened == 0 && find_next(found_search, &entry) == 0) {
            names.push_back(entry.name);
            EXPECT_EQ(41, entry.type) << entry.name;
        }
        if (opened == 0) {
            EXPECT_EQ(0u, find_close(&found_search));
        }
        EXPECT_EQ(s.found, names.size()) << s.pattern;
        if (s.found) {
            EXPECT_NE(std::find(names.begin(), names.end(), s.first), names.end()) << s.pattern << ": " << names[0];
        }
    }
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(LibraryExports, CabinetsThroughTheStartedApplication) {
    const std::string folder = test_support::make_temp_dir("cab_app");
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "\\messages.log").c_str());
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=LibraryExports.ChildReadsCabinetsThroughTheStartedApplication "
                                         "--child -CFGDIR:" + folder));
}
