// The units list of the protocol reference (clients/PROTOCOL.md, "Units") is
// the table GetUnitsEnum reads: every name of it is listed, each row is one
// unit, and the list names nothing the stand-in does not know.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "modules/utility.h"
#include "standins/utility/control.h"
#include "test_support.hxx"

namespace {

// name -> row of the reference's units table.
std::map<std::string, int> reference_units() {
    const std::string path = test_support::source_dir() + "\\clients\\PROTOCOL.md";
    const std::string text = test_support::read_file(path);
    EXPECT_FALSE(text.empty()) << "cannot read " << path;
    std::map<std::string, int> names;
    const size_t start = text.find("| kind | one unit, by any of its names |");
    EXPECT_NE(std::string::npos, start) << "no units table in " << path;
    if (start == std::string::npos) return names;
    const std::string table = text.substr(start, text.find("\n\n", start) - start);
    const std::regex name("`([^`]+)`");
    int row = 0;
    for (size_t line_start = 0; line_start < table.size(); ++row) {
        size_t end = table.find('\n', line_start);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(line_start, end - line_start);
        for (std::sregex_iterator it(line.begin(), line.end(), name), last; it != last; ++it) {
            EXPECT_TRUE(names.emplace((*it)[1].str(), row).second) << (*it)[1].str() << " listed twice";
        }
        line_start = end + 1;
    }
    return names;
}

TEST(UnitsReference, ListsEveryNameTheStandInKnowsAndNoOther) {
    const std::map<std::string, int> listed = reference_units();
    ASSERT_FALSE(listed.empty());
    std::set<std::string> known;
    std::map<int, int> row_of_code;
    char name[64];
    for (int i = 0, code; (code = standin_utility_unit_name(i, name, sizeof name)) != -1; ++i) {
        known.insert(name);
        const auto it = listed.find(name);
        if (it == listed.end()) {
            ADD_FAILURE() << "\"" << name << "\" (units code " << code << ") is missing from the reference";
            continue;
        }
        // One row, one unit: its names share a code, and no other row has it.
        const auto row = row_of_code.emplace(code, it->second).first;
        EXPECT_EQ(row->second, it->second) << "\"" << name << "\" is listed in another row than its unit's";
    }
    std::set<int> rows;
    for (const auto& [listed_name, row] : listed) {
        EXPECT_TRUE(known.count(listed_name)) << "the reference lists \"" << listed_name << "\", unknown to the host";
        EXPECT_NE(-1, GetUnitsEnum(listed_name.c_str())) << listed_name;
        rows.insert(row);
    }
    EXPECT_EQ(rows.size(), row_of_code.size()) << "a row of the reference holds names of two units";
}

TEST(Units, FeetPerMinuteIsASpeed) {
    EXPECT_EQ(UNITS_FEET_PER_MINUTE, GetUnitsEnum("feet per minute"));
    EXPECT_EQ(UNITS_FEET_PER_MINUTE, GetUnitsEnum("FPM"));
    EXPECT_DOUBLE_EQ(60.0, ConvertUnits(1.0, UNITS_FEET_PER_MINUTE, UNITS_FEET_PER_SECOND));
    EXPECT_DOUBLE_EQ(0.3048 / 60.0, ConvertUnits(1.0, UNITS_METERS_PER_SECOND, UNITS_FEET_PER_MINUTE));
}

}  // namespace
