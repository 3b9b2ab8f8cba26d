/*
 * Checks that looking up an address literal returns it unchanged, that a name yields distinct
 * addresses, and that an unknown name yields an empty list.
 */
#include "platform/net/HostAddresses.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

TEST(HostAddresses, ALiteralIsItsOwnAnswerAndANameResolvesToDistinctAddresses) {
    EXPECT_EQ(systemHostAddresses("192.0.2.7"), std::vector<std::string>{"192.0.2.7"});
    EXPECT_EQ(systemHostAddresses("2001:db8::1"), std::vector<std::string>{"2001:db8::1"});

    const auto local = systemHostAddresses("localhost");
    ASSERT_FALSE(local.empty());
    // Systems differ in whether localhost maps to IPv4, IPv6 or both.
    EXPECT_TRUE(std::find(local.begin(), local.end(), "127.0.0.1") != local.end() ||
                std::find(local.begin(), local.end(), "::1") != local.end());
    auto sorted = local;
    std::sort(sorted.begin(), sorted.end());
    // adjacent_find sees only neighbouring duplicates, hence the sorted copy.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());  // each once

    // The .invalid domain is reserved and never resolves.
    EXPECT_TRUE(systemHostAddresses("no-such-host.invalid").empty());
}

} // namespace
} // namespace velmora
