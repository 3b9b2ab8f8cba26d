/*
 * Checks how a machine's display name is chosen and which files may supply it. The raw
 * machine-info text and the host name go in as optional strings and one name comes out, so the
 * choice is tested without touching the system. Reading the file is tested apart from that,
 * against real entries in a temporary folder. The name of the running machine is held to the same
 * rule as a peer name.
 */
#include "platform/nearby/NearbyDisplayName.hpp"

#include "platform/nearby/NearbyPeerID.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora {
namespace {

// An absent source and an empty one both fall through to the next, so a host name of none and one
// of "" each give Velmora. Quotes and backslashes are undone before the name is used.
TEST(NearbyDisplayNameTest, ThePrettyHostNameComesFirstThenTheHostNameThenVelmora) {
    const std::optional<std::string> none;
    const struct {
        const char* name;
        std::optional<std::string> machineInfo;
        std::optional<std::string> hostName;
        std::string expected;
    } cases[] = {
        {"double quotes", "PRETTY_HOSTNAME=\"Ana's Laptop\"\nCHASSIS=laptop\n", "ana-lt", "Ana's Laptop"},
        {"single quotes", "CHASSIS=laptop\nPRETTY_HOSTNAME='Büro PC'\n", "buero", "Büro PC"},
        {"bare with an escape", "PRETTY_HOSTNAME=Desk\\ Top", "desk", "Desk Top"},
        {"escaped quote", "PRETTY_HOSTNAME=\"The \\\"Big\\\" One\"", "big", "The \"Big\" One"},
        {"the last assignment wins", "PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=Second\n", "h", "Second"},
        {"an empty pretty name", "PRETTY_HOSTNAME=\"\"\n", "workstation", "workstation"},
        {"only other keys", "ICON_NAME=computer-laptop\n", "workstation", "workstation"},
        {"a commented line", "# PRETTY_HOSTNAME=Old\n", "workstation", "workstation"},
        {"no machine-info", none, "workstation", "workstation"},
        {"nothing at all", none, none, "Velmora"},
        {"an empty host name", none, "", "Velmora"},
        {"a too long name", "PRETTY_HOSTNAME=" + std::string(80, 'n'), "h", std::string(63, 'n')},
        {"control characters only", "PRETTY_HOSTNAME=\"\x01\x02\"", "fallback", "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearbyDisplayName::from(c.machineInfo, c.hostName), c.expected);
    }
}

// The value depends on the machine running the test, so a property is checked instead of a fixed
// string.
TEST(NearbyDisplayNameTest, TheCurrentNameIsAlwaysAUsablePeerName) {
    EXPECT_TRUE(NearbyPeerID::isAcceptableDisplayName(NearbyDisplayName::current()));
}

TEST(NearbyDisplayNameTest, MachineInfoIsReadOnlyFromASmallRegularFile) {
    testing::TemporaryFolder temporary;
    const auto& folder = temporary.path();
    const auto file = folder / "machine-info";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(file) << "PRETTY_HOSTNAME=\"Den\"\n";
    EXPECT_EQ(NearbyDisplayName::readMachineInfo(file), "PRETTY_HOSTNAME=\"Den\"\n");

    const auto link = folder / "link";
    std::filesystem::create_symlink(file, link);
    // The link points at the file that was just read successfully, so it is refused for being a
    // link.
    EXPECT_EQ(NearbyDisplayName::readMachineInfo(link), std::nullopt);
    EXPECT_EQ(NearbyDisplayName::readMachineInfo(folder), std::nullopt);
    EXPECT_EQ(NearbyDisplayName::readMachineInfo(folder / "missing"), std::nullopt);
    const auto large = folder / "large";
    // These are 66,560 bytes; an oversized file gives nothing rather than its first part.
    std::ofstream(large) << std::string(65 * 1024, 'x');
    EXPECT_EQ(NearbyDisplayName::readMachineInfo(large), std::nullopt);
}

} // namespace
} // namespace velmora
