/*
 * Checks how the version is taken from os-release text and which file under a given root supplies
 * it, using a temporary folder as the root so that the machine's own files play no part.
 */
#include "platform/foundation/ProcessInfo.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora {
namespace {

TEST(ProcessInfoOSRelease, VersionIDIsReadUnquotedAndNothingWhenAbsentOrEmpty) {
    // The key must match from the start of its line, so PRETTY_VERSION_ID=9 is passed over. Quotes
    // of either kind, a trailing space and a carriage return are dropped, and an empty value
    // counts as no version.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
        {"VERSION_ID=24.04\n", "24.04"},
        {"VERSION_ID='41.1.3'\r\n", "41.1.3"},
        {"PRETTY_VERSION_ID=9\nVERSION_ID=\"24.04 LTS\" \n", "24.04 LTS"},
        {"ID=arch\nBUILD_ID=rolling\n", std::nullopt},
        {"VERSION_ID=\n", std::nullopt},
        {"VERSION_ID=\"\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ProcessInfo::osReleaseVersionID(text), expected) << text;
}

TEST(ProcessInfoOSRelease, TheSystemFileIsEtcThenUsrLib) {
    testing::TemporaryFolder root;
    EXPECT_EQ(ProcessInfo::systemVersionID(root.path()), std::nullopt);

    std::filesystem::create_directories(root.path() / "usr/lib");
    std::ofstream(root.path() / "usr/lib/os-release") << "VERSION_ID=13\n";
    EXPECT_EQ(ProcessInfo::systemVersionID(root.path()), "13");

    // The first file found is the system's, even without a version: the vendor copy is not consulted.
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/os-release") << "ID=debian\n";
    EXPECT_EQ(ProcessInfo::systemVersionID(root.path()), std::nullopt);
    // Opening the stream truncates the earlier text, and the temporary closes at the end of the
    // statement, so the read sees the complete file.
    std::ofstream(root.path() / "etc/os-release") << "ID=debian\nVERSION_ID=\"12\"\n";
    EXPECT_EQ(ProcessInfo::systemVersionID(root.path()), "12");
}

} // namespace
} // namespace velmora
