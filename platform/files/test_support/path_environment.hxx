// The state the path tests run in: an application folder of their own under
// the prefix's temporary folder, and a few resource strings.
#pragma once

#include <string>

namespace path_test {

// The application folder of the test program, with a trailing backslash.
const std::string& app_dir();

// Resource strings the fake string lookup knows.
constexpr unsigned kNumberedFolder = 100;  // "NumberedDir"
constexpr unsigned kMissingString = 101;   // not there
constexpr const char* kProductFolder = "Velatrix Files";  // 36864
constexpr const char* kTemporaryFolder = "Temp";          // 36896
constexpr const char* kOpenFailure = "Cannot open file";  // 62753
constexpr const char* kCaption = "Velatrix";

}  // namespace path_test
