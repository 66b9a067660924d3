// The walk's code lies together: the functions a frame's walk runs for every answer sit in one run of the
// text a few pages long (what the first walk after the main thread's sleep reads of code), and code off the
// path lies outside it.
#include <gtest/gtest.h>

#include <cstdint>

#include "appframe/chains.h"
#include "platform/code/hot_path.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/object_search.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/walk_phases.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/connections/transport_memory.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/endpoints/send_threads.hxx"

namespace {

using namespace velalink;

// What the run may take: the path's code is about 30 KB today.
constexpr uintptr_t kWalkCodeMostPages = 12;

template <typename F>
uintptr_t address_of(F* function) {
    return reinterpret_cast<uintptr_t>(function);
}

TEST(WalkCode, TheWalksFunctionsLieInOneRunOfAFewPagesAndCodeOffThePathOutsideIt) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(platform::hot_path_begin());
    const uintptr_t end = reinterpret_cast<uintptr_t>(platform::hot_path_end());
    ASSERT_LT(begin, end);
    const uintptr_t pages = (end - 1) / 4096 - begin / 4096 + 1;
    EXPECT_LE(pages, kWalkCodeMostPages) << (end - begin) << " bytes";
    const struct {
        const char* name;
        uintptr_t address;
    } on_path[] = {
        {"chain_execute", address_of(&chain_execute)},
        {"work_run_owed", address_of(&work_run_owed)},
        {"work_clock_read", address_of(&work_clock_read)},
        {"work_clock_now", address_of(&work_clock_now)},
        {"walk_phases_switch", address_of(&walk_phases_switch)},
        {"synchronous_block_wait", address_of(&synchronous_block_wait)},
        {"search_answers_waiting", address_of(&search_answers_waiting)},
        {"answers_wait", address_of(&answers_wait)},
        {"CommServer_OverShare", address_of(&CommServer_OverShare)},
        {"CommServer_FindConnection", address_of(&CommServer_FindConnection)},
        {"send_threads_staged_bytes", address_of(&send_threads_staged_bytes)},
        {"data_definitions_edition", address_of(&data_definitions_edition)},
        {"dispatch_serial", address_of(&dispatch_serial)},
        {"datum_read", address_of(&datum_read)},
        {"simvar_get", address_of(&simvar_get)},
        {"datum_store_double", address_of(&datum_store_double)},
        {"definition_values", address_of(&definition_values)},
        {"reply_block_take", address_of(&reply_block_take)},
        {"send_reply_block", address_of(&send_reply_block)},
        {"CommServer_SendBlockToConnection", address_of(&CommServer_SendBlockToConnection)},
        {"send_threads_gather", address_of(&send_threads_gather)},
        {"transport_gather_count", address_of(&transport_gather_count)},
    };
    for (const auto& function : on_path) {
        EXPECT_GE(function.address, begin) << function.name;
        EXPECT_LT(function.address, end) << function.name;
    }
    // Made once a session, not once an answer.
    const uintptr_t off_path[] = {address_of(&work_scheduler_made), address_of(&walk_phases_enable)};
    for (uintptr_t address : off_path) EXPECT_TRUE(address < begin || address >= end) << std::hex << address;
}

}  // namespace
