// Every request of the protocol reaches a handler: with every family of the
// library linked in, the installed session-method table has no empty row.
// (The program links the whole library archive, as the DLL holds it.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velalink/services/services.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace {

using namespace velalink;

std::vector<std::string> empty_rows(const SessionMethods& m) {
    std::vector<std::string> empty;
#define VL_REQUEST(id, name, rule, ...) \
    if (!m.name) empty.push_back(#name);
#define VL_VARIANT(id, name, trace_name, rule, ...) \
    if (!m.name) empty.push_back(#name);
#define VL_SPECIAL(id, name, rule, ...)
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL
    return empty;
}

TEST(RequestTable, EveryRequestOfTheProtocolHasASessionMethod) {
    session_methods_set(nullptr);
    ASSERT_FALSE(empty_rows(session_methods()).empty()) << "an empty table must show its rows as empty";
    request_services_install();
    std::string missing;
    for (const std::string& name : empty_rows(session_methods())) missing += " " + name;
    EXPECT_TRUE(missing.empty()) << "requests without a handler:" << missing;
    session_methods_set(nullptr);
}

}  // namespace
