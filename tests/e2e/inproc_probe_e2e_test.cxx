// The in-process channel as an add-on module meets it, in a host that loads
// one: handshake records with a zero context or a wrong size are ignored (the
// module's callback is called only for the right one, with kind 2 then 3), and a
// handed-in block is read by its size word: one that claims more than it holds
// is dropped, and bytes past the size word's count are no second message.
#include <gtest/gtest.h>

#include <string>

#include "clients/wire/host_process.hxx"
#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace {

TEST(InProcessAddon, WrongHandshakesAreIgnoredAndABlockIsReadByItsSizeWord) {
    e2e::stop_shared_host();  // one host in the prefix at a time
    vlwire::HostProcess host;
    const std::string addon = test_support::bin_dir() + "e2e_inproc_probe.dll";
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-LOAD:\"" + addon + "\"")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000)) << "the host is not serving";
    ASSERT_TRUE(host.wait_for_line("inproc probe: ", 120000)) << "the probe said nothing";
    EXPECT_TRUE(host.wait_for_line("inproc probe: callbacks 2 3; echoes 2 4; done", 1000))
        << "the probe's line differs (see the host's output)";
    EXPECT_EQ(host.stop(), 0u);
}

}  // namespace
