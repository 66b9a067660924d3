// Helpers of the cabinet tests: cabinets made and checked by the system's own
// cabinet tools (gcab, cabextract), run from the shell through Wine, and the
// real cabinet layer registered and started for each test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace cabinet_test {

// Where the cabinet corpus of the shared test data comes from.
constexpr const char* kCorpusOrigin = "the cabinet test files of libmspack's test suite (test/test_files/cabd/)";

// The path as the host system sees it.
std::string unix_path(const std::string& windows);
// Runs a shell command on the host system (outside Wine) and waits for it; its exit code, -1 when it did not end.
int run_shell(const std::string& command);
// Makes a cabinet of the files under folder (names relative to it, as given) with gcab; MSZIP when compress.
bool gcab(const std::string& cabinet, const std::string& folder, const std::vector<std::string>& names,
          bool compress = false);
// Extracts a cabinet with cabextract into the folder; true when it reported no error.
bool cabextract(const std::string& cabinet, const std::string& folder);
// Every file under a folder: relative name (with backslashes) to content.
std::map<std::string, std::string> files_under(const std::string& folder);
// Writes files (relative names with backslashes) under a folder, making sub-folders.
void write_files(const std::string& folder, const std::map<std::string, std::string>& files);

// A member read whole through the file functions; "<none>" when it does not open.
std::string read_member(const std::string& path);

// Registers and starts the real cabinet layer, and shuts it down after the test.
class CabinetTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir_;  // a fresh temporary folder, with a trailing backslash
};

}  // namespace cabinet_test
