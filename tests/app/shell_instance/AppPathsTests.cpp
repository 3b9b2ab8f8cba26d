/*
 * Checks how AppPaths picks the root folder for the app's data and how it prepares folders on
 * disk. The decision tests pass the environment, flags, home and runtime folder in as plain
 * values, so they depend on neither the real environment nor the disk. The folder tests work on
 * real directories inside a TemporaryFolder and read the resulting permission bits back with stat.
 */
#include "app/shell/AppPaths.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace velmora::testing {
namespace {

using Kind = AppPaths::RootDecision::Kind;

// Builds the input of one decision. The process id is fixed at 4242 so that the names of
// per-process scratch folders can be written out in the expected values; a test that needs a
// second process changes the field afterwards.
AppPaths::Inputs inputs(std::map<std::string, std::string> environment, bool underTests, bool keysInMemory,
                        std::optional<std::filesystem::path> home, std::optional<std::filesystem::path> runtime) {
    AppPaths::Inputs result;
    result.environment = std::move(environment);
    result.isRunningUnderTests = underTests;
    result.keysInMemory = keysInMemory;
    result.processID = 4242;
    result.home = std::move(home);
    result.runtimeDirectory = std::move(runtime);
    return result;
}

// The order that the cases pin down is: a non-empty override, a test run, keys in memory, the data
// home, the runtime folder, and at last no folder. Each case leaves lower choices available where
// it can, so a swapped check shows up. With both flags set, for example, the result is
// VelmoraTests-4242 and not Velmora-InMemoryKeys-4242.
TEST(AppPathsTest, TheDecisionFollowsItsPrecedence) {
    const std::filesystem::path home = "/home/ada", runtime = "/run/user/1000";
    struct Case {
        const char* name;
        AppPaths::Inputs in;
        std::optional<AppPaths::RootDecision> expected;
    };
    const Case cases[] = {
        {"override wins even in a test run",
         inputs({{"VELMORA_DATA_DIR", "/srv/velmora"}}, true, true, home, runtime),
         AppPaths::RootDecision{Kind::override, "/srv/velmora"}},
        {"an empty override counts as absent", inputs({{"VELMORA_DATA_DIR", ""}}, false, false, home, runtime),
         AppPaths::RootDecision{Kind::container, home / ".local/share/Velmora"}},
        {"a test run wins over keys in memory", inputs({}, true, true, home, runtime),
         AppPaths::RootDecision{Kind::testRun, runtime / "VelmoraTests-4242"}},
        {"keys in memory get a per-process scratch root", inputs({}, false, true, home, runtime),
         AppPaths::RootDecision{Kind::keysInMemory, runtime / "Velmora-InMemoryKeys-4242"}},
        {"without a runtime folder scratch roots go to the cache folder", inputs({}, false, true, home, std::nullopt),
         AppPaths::RootDecision{Kind::keysInMemory, home / ".cache/Velmora-InMemoryKeys-4242"}},
        {"XDG_DATA_HOME is the data home", inputs({{"XDG_DATA_HOME", "/data"}}, false, false, home, runtime),
         AppPaths::RootDecision{Kind::container, "/data/Velmora"}},
        {"a relative XDG_DATA_HOME is ignored", inputs({{"XDG_DATA_HOME", "data"}}, false, false, home, runtime),
         AppPaths::RootDecision{Kind::container, home / ".local/share/Velmora"}},
        {"no home: the runtime folder", inputs({}, false, false, std::nullopt, runtime),
         AppPaths::RootDecision{Kind::noApplicationSupport, runtime / "Velmora"}},
        {"nothing per-user at all: no folder, never a shared one", inputs({}, false, false, std::nullopt, std::nullopt),
         std::nullopt},
    };
    // Compares whole optionals, so the kind and the folder both have to match, and the last case
    // has to give nullopt.
    for (const auto& c : cases) EXPECT_EQ(AppPaths::decide(c.in), c.expected) << c.name;
}

TEST(AppPathsTest, TwoProcessesGetTwoScratchRoots) {
    // A test run with a runtime folder yields a decision, which is why the results can be
    // dereferenced below. Only the process id differs between the two inputs.
    auto first = inputs({}, true, false, "/home/ada", "/run/user/1000");
    auto second = first;
    second.processID = 4343;
    EXPECT_NE(AppPaths::decide(first)->folder, AppPaths::decide(second)->folder);
}

TEST(AppPathsTest, EnsureDirectoryCreatesParentsAndFailsUnderAFile) {
    TemporaryFolder folder;
    const auto nested = folder.path() / "a" / "b";
    EXPECT_EQ(AppPaths::ensureDirectory(nested), nested);
    EXPECT_EQ(AppPaths::ensureDirectory(nested), nested) << "an existing folder is no error";
    // A regular file in the place of a parent makes creating the child impossible, and that has to
    // surface as an exception instead of a returned path.
    std::ofstream(folder.path() / "file") << "x";
    EXPECT_THROW(AppPaths::ensureDirectory(folder.path() / "file" / "child"), std::filesystem::filesystem_error);
}

// Two outcomes are told apart by the write bits. A folder that others can only read, such as 0755,
// is tightened to 0700, while one that group or others can write is refused, since its contents
// may already have been changed by someone else.
TEST(AppPathsTest, APrivateFolderIsCreatedOrTightenedAndAnUnsafeOneRefused) {
    TemporaryFolder folder;
    const auto created = folder.path() / "new" / "Velmora";
    AppPaths::preparePrivateFolder(created, "the data folder");
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of those may be set
    // either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    const auto loose = folder.path() / "loose";
    std::filesystem::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    AppPaths::preparePrivateFolder(loose, "the data folder");
    ASSERT_EQ(::stat(loose.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "a folder of ours readable by others is closed";

    // Group write alone, others' write alone, and both together: each has to be enough for a
    // refusal.
    for (mode_t mode : {0770, 0707, 0777}) {
        // to_string prints the mode in decimal, so 0770, 0707 and 0777 become shared-504,
        // shared-455 and shared-511. The link below relies on the last of these names for the
        // folder with mode 0777.
        const auto shared = folder.path() / ("shared-" + std::to_string(mode));
        std::filesystem::create_directory(shared);
        ::chmod(shared.c_str(), mode);
        EXPECT_THROW(AppPaths::preparePrivateFolder(shared, "the data folder"), DataFolderError) << std::oct << mode;
    }
    // A link to a folder that others can write is judged by that folder.
    const auto link = folder.path() / "link";
    std::filesystem::create_directory_symlink(folder.path() / "shared-511", link);
    try {
        AppPaths::preparePrivateFolder(link, "the data folder");
        ADD_FAILURE() << "a link to a world-writable folder was accepted";
    } catch (const DataFolderError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("other users can write to it"));
    }
    std::ofstream(folder.path() / "plain") << "x";
    // A path that exists but is no directory is refused with the same error type.
    EXPECT_THROW(AppPaths::preparePrivateFolder(folder.path() / "plain", "the data folder"), DataFolderError);
}

TEST(AppPathsTest, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    TemporaryFolder folder;
    const auto foreign = folder.path() / "foreign";
    // The folder gets mode 0700 before it changes hands, so its permission bits are acceptable and
    // only the owner is left as a reason to refuse it.
    std::filesystem::create_directory(foreign);
    ::chmod(foreign.c_str(), 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    try {
        AppPaths::preparePrivateFolder(foreign, "the data folder");
        ADD_FAILURE() << "a folder of another user was accepted";
    } catch (const DataFolderError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("belongs to another user"));
    }
}

} // namespace
} // namespace velmora::testing
