#include "platform/net/PublicAddress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(PublicAddressTest, SpecialRangesAndTheirIPv6DisguisesAreNotPublic) {
    struct Case {
        std::string address;
        bool isPublic;
    };
    const std::vector<Case> cases{
        // IPv4: every special range at its edges, and public neighbours.
        {"0.0.0.0", false},
        {"0.255.255.255", false},
        {"1.0.0.0", true},
        {"9.255.255.255", true},
        {"10.0.0.0", false},
        {"10.255.255.255", false},
        {"11.0.0.0", true},
        {"100.63.255.255", true},
        {"100.64.0.0", false},
        {"100.127.255.255", false},
        {"100.128.0.0", true},
        {"127.0.0.1", false},
        {"127.255.255.254", false},
        {"169.254.169.254", false}, // the cloud metadata address
        {"172.15.255.255", true},
        {"172.16.0.0", false},
        {"172.31.255.255", false},
        {"172.32.0.0", true},
        {"192.0.0.8", false},
        {"192.0.2.1", false},
        {"192.88.99.1", false},
        {"192.168.1.1", false},
        {"192.169.0.0", true},
        {"198.18.0.1", false},
        {"198.19.255.255", false},
        {"198.20.0.0", true},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"223.255.255.255", true},
        {"224.0.0.1", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        {"8.8.8.8", true},
        {"93.184.216.34", true},
        // IPv6.
        {"::", false},
        {"::1", false},
        {"::2", false},                 // IPv4-compatible
        {"::ffff:127.0.0.1", false},    // mapped loopback
        {"::ffff:10.1.2.3", false},     // mapped private
        {"::ffff:8.8.8.8", true},       // mapped public
        {"::ffff:0:10.0.0.1", false},   // translated private
        {"64:ff9b::a00:1", false},      // NAT64
        {"2002:a00:1::", false},        // 6to4 of 10.0.0.1
        {"2002:808:808::", true},       // 6to4 of 8.8.8.8
        {"2001:db8::1", false},         // documentation
        {"2001::1", false},             // Teredo
        {"2001:2::1", false},           // benchmarking
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"fe80::1", false},
        {"fec0::1", false},
        {"ff02::1", false},
        {"fe00::1", true},
        {"2606:4700::1111", true},
        {"2a00:1450:4001::200e", true},
        // Not an address at all.
        {"", false},
        {"localhost", false},
        {"127.1", false},       // a loose IPv4 spelling is no address text here
        {"[::1]", false},       // brackets belong to URLs, not addresses
        {"fe80::1%eth0", false},
        {"8.8.8.8 ", false},
        {std::string("8.8.8.8\0", 8), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPublicAddress(c.address), c.isPublic) << "\"" << c.address << "\"";
}

} // namespace
} // namespace velmora
