/*
 * Exercises the Files helpers against real files in a temporary folder: atomic writes, capped
 * reads, private folders, scratch folders and removal. Failures arrive as a FileError whose reason
 * tells the cases apart, and reasonOf turns that exception into a value to compare. The writes
 * replace whatever has the name, so a symbolic link is replaced and its target left alone, while
 * reads and folder checks refuse links unless told to follow them. Modes are checked exactly,
 * since private files and folders must not depend on the umask.
 */
#include "platform/foundation/Files.hpp"

#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using Reason = FileError::Reason;

// Uses lstat, so a link gives its own mode and not its target's. The mask drops the file type and
// keeps the permission, set-id and sticky bits. If lstat fails, the failure is recorded and the
// zeroed struct gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Reads at most 1 MiB; a longer file makes readFile throw.
std::string contents(const fs::path& path) {
    const Bytes bytes = Files::readFile(path, 1 << 20);
    return std::string(bytes.begin(), bytes.end());
}

// Directory order is unspecified, so a caller that expects several names must sort them first.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Runs the call and returns the reason of the FileError it throws; an exception of another type
// passes through. When nothing is thrown, the recorded failure fails the test even where the
// returned io is the reason expected.
template <typename F>
Reason reasonOf(F&& f) {
    try {
        f();
    } catch (const FileError& error) {
        return error.reason();
    }
    ADD_FAILURE() << "no FileError thrown";
    return Reason::io;
}

// Sets an environment variable for the scope of one test.
class ScopedEnvironment {
public:
    // The old value is copied before the change, because the pointer from getenv may not survive
    // setenv. An empty optional removes the variable, which differs from setting it to an empty
    // string.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // A variable that did not exist before is removed again, not left behind empty.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive this object. The tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FilesAtomicWrite, ReplacesContentsWithExactModeAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const auto target = folder / "settings.json";
    // With this mask a plain create with 0644 would end up as 0600. The mask belongs to the whole
    // process, so it is put back right after the write.
    const mode_t oldMask = ::umask(077);
    Files::atomicWrite(target, std::string_view("first"), 0644);
    ::umask(oldMask);
    EXPECT_EQ(contents(target), "first");
    EXPECT_EQ(modeOf(target), 0644u) << "the umask must not narrow the requested mode";

    Files::atomicWrite(target, std::string_view("second, longer"));
    EXPECT_EQ(contents(target), "second, longer");
    // The default mode applies to the replacement; the 0644 of the file it replaces is not carried
    // over.
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"settings.json"});
}

TEST(FilesAtomicWrite, FailureKeepsTheOldFileAndRemovesTheTemporaryOne) {
    TemporaryFolder folder;
    const auto target = folder / "data";
    Files::atomicWrite(target, std::string_view("kept"));
    // A folder cannot be renamed over by a file: the last step fails after the bytes were written.
    const auto blocked = folder / "blocked";
    fs::create_directory(blocked);
    fs::create_directory(blocked / "inside");
    try {
        Files::atomicWrite(blocked, std::string_view("lost"));
        FAIL() << "writing over a folder must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.reason(), Reason::io);
        // The system's error number and the path must both survive into the exception, though the
        // temporary file is cleaned up in between.
        EXPECT_NE(error.errorCode(), 0);
        EXPECT_NE(std::string(error.what()).find("blocked"), std::string::npos);
    }
    EXPECT_EQ(contents(target), "kept");
    auto names = namesIn(folder.path());
    std::sort(names.begin(), names.end());
    // A temporary file left behind by the failed write would show up here as a third name.
    EXPECT_EQ(names, (std::vector<std::string>{"blocked", "data"}));
}

TEST(FilesAtomicWrite, MissingFolderIsAnError) {
    TemporaryFolder folder;
    // The write does not create parent folders.
    EXPECT_EQ(reasonOf([&] { Files::atomicWrite(folder / "missing/file", std::string_view("x")); }), Reason::io);
}

TEST(FilesAtomicWrite, ReplacesASymlinkInsteadOfWritingThroughIt) {
    TemporaryFolder folder;
    const auto outside = folder / "outside";
    Files::atomicWrite(outside, std::string_view("untouched"));
    fs::create_symlink(outside, folder / "link");
    Files::atomicWrite(folder / "link", std::string_view("new"));
    // Writing through the link would have changed this file. The name "link" is now a regular file
    // with the new contents.
    EXPECT_EQ(contents(outside), "untouched");
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(contents(folder / "link"), "new");
}

TEST(FilesReadFile, ReadsRegularFilesUpToTheCap) {
    TemporaryFolder folder;
    const auto file = folder / "f";
    Files::atomicWrite(file, std::string_view("12345"));
    // The cap is inclusive: 5 bytes pass a cap of 5 and fail a cap of 4. The largest cap must work
    // too, where adding one to it would wrap round to 0. An empty file passes even a cap of 0.
    EXPECT_EQ(Files::readFile(file, 5).size(), 5u);
    EXPECT_EQ(Files::readFile(file, UINT64_MAX).size(), 5u) << "no cap at all";
    EXPECT_EQ(reasonOf([&] { Files::readFile(file, 4); }), Reason::tooLarge);
    Files::atomicWrite(file, std::string_view(""));
    EXPECT_TRUE(Files::readFile(file, 0).empty());
}

TEST(FilesReadFile, RefusesWhatIsNotARegularFile) {
    TemporaryFolder folder;
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Would block forever if the pipe were opened for a blocking read.
    EXPECT_EQ(reasonOf([&] { Files::readFile(fifo, 100); }), Reason::notRegularFile);
    EXPECT_EQ(reasonOf([&] { Files::readFile(folder.path(), 100); }), Reason::notRegularFile);
    // A device that never ends has no useful size to compare with the cap, so the kind of file has
    // to decide.
    EXPECT_EQ(reasonOf([&] { Files::readFile("/dev/zero", 100); }), Reason::notRegularFile);
    EXPECT_EQ(reasonOf([&] { Files::readFile(folder / "missing", 100); }), Reason::io);
}

// Nothing at the path is an answer, read without an error; anything else there that
// cannot be read is the error readFile gives.
TEST(FilesReadFile, IfPresentAnswersNothingForAMissingFileAndStillRefusesTheRest) {
    TemporaryFolder folder;
    EXPECT_EQ(Files::readFileIfPresent(folder / "missing", 100), std::nullopt);
    // A missing parent folder counts as nothing there, just like a missing file.
    EXPECT_EQ(Files::readFileIfPresent(folder / "no-folder" / "missing", 100), std::nullopt);
    Files::atomicWrite(folder / "file", std::string_view("12345"));
    EXPECT_EQ(Files::readFileIfPresent(folder / "file", 5), (Bytes{'1', '2', '3', '4', '5'}));
    fs::create_symlink(folder / "file", folder / "link");
    fs::create_symlink(folder / "gone", folder / "dangling");
    fs::create_directory(folder / "folder");
    struct Case {
        const char* name;
        fs::path path;
        Files::FollowSymlinks follow;
        Reason reason;
    };
    // A dangling link is itself present, so it is refused as a link and not reported as missing. A
    // path below a regular file is an error too, not an absence.
    const Case cases[] = {
        {"too large", folder / "file", Files::FollowSymlinks::no, Reason::tooLarge},
        {"a folder", folder / "folder", Files::FollowSymlinks::no, Reason::notRegularFile},
        {"a link, not followed", folder / "link", Files::FollowSymlinks::no, Reason::symlink},
        {"a dangling link, not followed", folder / "dangling", Files::FollowSymlinks::no, Reason::symlink},
        {"under a file", folder / "file" / "inside", Files::FollowSymlinks::no, Reason::io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cap of 4 is one byte less than the file holds, which is what makes the first row too
        // large.
        EXPECT_EQ(reasonOf([&] { (void)Files::readFileIfPresent(c.path, 4, c.follow); }), c.reason);
    }
    EXPECT_EQ(Files::readFileIfPresent(folder / "link", 10, Files::FollowSymlinks::yes),
              (Bytes{'1', '2', '3', '4', '5'}));
}

TEST(FilesReadFile, FollowsSymlinksOnlyWhenAsked) {
    TemporaryFolder folder;
    Files::atomicWrite(folder / "target", std::string_view("x"));
    fs::create_symlink(folder / "target", folder / "link");
    EXPECT_EQ(reasonOf([&] { Files::readFile(folder / "link", 10); }), Reason::symlink);
    EXPECT_EQ(Files::readFile(folder / "link", 10, Files::FollowSymlinks::yes), Bytes{'x'});
}

TEST(FilesPrivateDirectory, CreatesMissingFoldersPrivate) {
    TemporaryFolder folder;
    const auto nested = folder / "a/b/c";
    Files::ensurePrivateDirectory(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(modeOf(nested), 0700u);
    // The folders created on the way are private as well, not just the last one.
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    Files::ensurePrivateDirectory(nested); // existing: no error
}

TEST(FilesPrivateDirectory, RepairsTheModeOfAnExistingFolder) {
    TemporaryFolder folder;
    const auto open = folder / "open";
    // The umask limits the mode of a new folder, so chmod is needed to make it open to everyone
    // whatever the mask is.
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    Files::ensurePrivateDirectory(open);
    EXPECT_EQ(modeOf(open), 0700u);
}

TEST(FilesPrivateDirectory, RefusesLinksAndFiles) {
    TemporaryFolder folder;
    // Given a mode other than 0700, so that a change made through the link would be seen below.
    fs::create_directory(folder / "real");
    ::chmod((folder / "real").c_str(), 0755);
    fs::create_directory_symlink(folder / "real", folder / "link");
    EXPECT_EQ(reasonOf([&] { Files::ensurePrivateDirectory(folder / "link"); }), Reason::symlink);
    EXPECT_EQ(modeOf(folder / "real"), 0755u) << "the link target must not be touched";

    Files::atomicWrite(folder / "file", std::string_view("x"));
    EXPECT_EQ(reasonOf([&] { Files::ensurePrivateDirectory(folder / "file"); }), Reason::notDirectory);
}

TEST(FilesPrivateDirectory, RefusesAFolderOfAnotherUser) {
    // Giving a folder to another user needs root, so the test is skipped for other users. Here the
    // effective user is 0 and the folder's owner is not.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    TemporaryFolder folder;
    const auto foreign = folder / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(reasonOf([&] { Files::ensurePrivateDirectory(foreign); }), Reason::foreignOwner);
}

TEST(FilesScratch, UsesThePrivateRuntimeFolder) {
    TemporaryFolder folder;
    const auto runtime = folder / "runtime";
    // The runtime folder is used when it is an absolute path to a private folder, so its mode is
    // set to exactly 0700.
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    ScopedEnvironment env("XDG_RUNTIME_DIR", runtime.string());
    const auto scratch = Files::privateScratchDirectory("export", folder / "data");
    EXPECT_EQ(scratch, runtime / "velmora" / "export");
    EXPECT_EQ(modeOf(scratch), 0700u);
    // The folder between the runtime folder and the purpose must be private too.
    EXPECT_EQ(modeOf(runtime / "velmora"), 0700u);
}

TEST(FilesScratch, FallsBackToTheDataFolderWhenTheRuntimeFolderIsUnusable) {
    TemporaryFolder folder;
    const auto shared = folder / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // Four unusable settings: unset, empty, relative, and an existing folder that everyone may
    // write to. Each must lead to Scratch in the data folder.
    for (const std::optional<std::string>& runtime :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/dir"),
          std::optional<std::string>(shared.string())}) {
        // Lives for one round of the loop, so the variable is restored before the next value is
        // set.
        ScopedEnvironment env("XDG_RUNTIME_DIR", runtime);
        const auto scratch = Files::privateScratchDirectory("import", folder / "data");
        EXPECT_EQ(scratch, folder / "data" / "Scratch" / "import") << runtime.value_or("<unset>");
        EXPECT_EQ(modeOf(scratch), 0700u);
    }
    // The shared folder must be turned down before anything is created in it.
    EXPECT_TRUE(namesIn(shared).empty());
}

TEST(FilesScratch, PurposeMustBeAPlainName) {
    TemporaryFolder folder;
    ScopedEnvironment env("XDG_RUNTIME_DIR", std::nullopt);
    // The purpose becomes one path component. An empty name or "." would mean the parent itself,
    // ".." would climb out of it, and a slash would add a level.
    for (const char* purpose : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_EQ(reasonOf([&] { Files::privateScratchDirectory(purpose, folder.path()); }), Reason::invalidName)
            << purpose;
    }
}

TEST(FilesHelpers, SizePermissionsAndRemoval) {
    TemporaryFolder folder;
    const auto file = folder / "f";
    Files::atomicWrite(file, std::string_view("abc"));
    EXPECT_EQ(Files::fileSize(file), 3u);
    EXPECT_EQ(reasonOf([&] { Files::fileSize(folder.path()); }), Reason::notRegularFile);
    EXPECT_EQ(reasonOf([&] { Files::fileSize(folder / "missing"); }), Reason::io);

    Files::setPermissions(file, 0640);
    EXPECT_EQ(modeOf(file), 0640u);

    EXPECT_TRUE(Files::removeIfExists(file));
    // A file that is already gone gives false and no error, so the result tells whether this call
    // removed something.
    EXPECT_FALSE(Files::removeIfExists(file));
    fs::create_directory(folder / "empty");
    EXPECT_TRUE(Files::removeIfExists(folder / "empty"));
    fs::create_directory(folder / "full");
    Files::atomicWrite(folder / "full/x", std::string_view("x"));
    // Removal is not recursive: an empty folder goes, while one with contents is an error.
    EXPECT_EQ(reasonOf([&] { Files::removeIfExists(folder / "full"); }), Reason::io);
}

} // namespace
} // namespace velmora
