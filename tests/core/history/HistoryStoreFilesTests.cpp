/*
 * Checks the files of a HistoryStore on a real file system: their modes, a link put in place of
 * one of them, and launches on a full disk. The full-disk test mounts a small file system, stores
 * rows, then in each round fills the disk, launches the store in a child process, frees the space
 * and reads everything back. Space has to be freed before the rows are read, because reading opens
 * the store again. The mounts need root, and the test is skipped where they cannot be made.
 */
#include "core/history/HistoryTestSupport.hpp"
#include "support/TemporaryFolder.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not that of its target. A file that cannot be
// examined gives 0, which matches none of the modes expected here.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

fs::path withSuffix(fs::path path, const char* suffix) {
    // Appends to the file name itself: "history.sqlite" becomes "history.sqlite-wal", where the /
    // operator would have made a path below it.
    path += suffix;
    return path;
}

// Sets the process umask for the scope of one test.
class UmaskScope {
public:
    // umask() sets the new mask and returns the old one in the same call, and the destructor puts
    // that back. The mask belongs to the whole process, so without this it would leak into later
    // tests.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

// --- file modes -----------------------------------------------------------------------

TEST(HistoryStoreFilesTests, TheDatabaseAndItsLogFilesArePrivateWhateverTheUmask) {
    TemporaryFolder folder;
    const fs::path path = folder / "history.sqlite";
    // Under 022 a file created with 0666 comes out as 0644, so a mode of 0600 can only come from
    // the store.
    UmaskScope umask(022);
    const auto expectPrivate = [&](const char* when) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const fs::path file = withSuffix(path, suffix);
            // An ASSERT inside the lambda leaves only the lambda; the test goes on with its next
            // step.
            ASSERT_TRUE(fs::exists(file)) << file << " " << when;
            EXPECT_EQ(modeOf(file), 0600u) << file << " " << when;
        }
    };
    {
        // The checks run while the store is open, since SQLite normally removes the -wal and -shm
        // files when the last connection closes.
        HistoryStore store(path);
        expectPrivate("after the open");
        syncWait(store.insert("a", bytesOf("meta")));
        expectPrivate("after a write");
        syncWait(store.checkpointToDisk());
        expectPrivate("after a checkpoint");
        // A reader beside the store still works.
        EXPECT_EQ(HistoryStore::readClipIDs(path), std::vector<std::string>{"a"});
        syncWait(store.close());
    }

    // Files an earlier version left readable by others are made private at the next open.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path file = withSuffix(path, suffix);
        // Creates the file, or empties one that is there. No data is at stake: the row was
        // checkpointed into the main file and the store is closed.
        std::ofstream{file};
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }
    HistoryStore store(path);
    expectPrivate("after reopening files left 0644");
    // The row from the first part must still be readable, so tightening the modes may not cost any
    // data.
    EXPECT_EQ(syncWait(store.allClipMetaRows()).size(), 1u);
}

TEST(HistoryStoreFilesTests, ALinkInPlaceOfTheLogIsNotFollowedToChangeAnotherFile) {
    TemporaryFolder folder;
    const fs::path path = folder / "history.sqlite";
    const fs::path outside = folder / "outside";
    std::ofstream{outside};
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    { HistoryStore store(path); }
    // remove() does not mind a missing file, so this works whether or not the close above left
    // one. The name must be free, or creating the link would fail.
    fs::remove(withSuffix(path, "-shm"));
    fs::create_symlink(outside, withSuffix(path, "-shm"));
    try {
        HistoryStore store(path);
    } catch (const HistoryStore::Failure&) {
        // Refusing the link is as good as ignoring it; either way the other file keeps its mode.
    }
    // The target started as 0644, so 0600 here would mean that a mode change went through the
    // link.
    EXPECT_EQ(modeOf(outside), 0644u);
}

// --- a full disk --------------------------------------------------------------------

// Runs a shell command quietly; true when it exits 0.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A small file system mounted for one test and unmounted after it.
class SmallFileSystem {
public:
    // Empty when it could not be mounted; `reason` then says why.
    static std::unique_ptr<SmallFileSystem> mount(const fs::path& folder, bool blocksSmallerThanAPage,
                                                  std::string& reason) {
        // Checked first, so that an ordinary user gets a clear reason for the skip and no command
        // is run.
        if (::geteuid() != 0) {
            reason = "mounting a small file system needs root";
            return nullptr;
        }
        // The constructor is private, which std::make_unique cannot reach. mounted_ stays false
        // until the mount has succeeded, so the early returns below never unmount anything.
        auto fileSystem = std::unique_ptr<SmallFileSystem>(new SmallFileSystem(folder / "mnt"));
        fs::create_directories(fileSystem->mountPoint_);
        std::string command;
        if (blocksSmallerThanAPage) {
            const fs::path image = folder / "fs.img";
            {
                std::ofstream out(image, std::ios::binary);
            }
            fs::resize_file(image, 4 * 1024 * 1024);
            // Blocks of 1024 bytes let a memory page be backed by disk space only in part. With -m
            // 0 nothing is reserved for root, who could otherwise go on writing to a disk that is
            // full for others.
            if (!run("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.ext4 -q -F -b 1024 -m 0 '" + image.string() + "'")) {
                reason = "mkfs.ext4 is not available";
                return nullptr;
            }
            command = "mount -o loop '" + image.string() + "' '" + fileSystem->mountPoint_.string() + "'";
        } else {
            command = "mount -t tmpfs -o size=2m,mode=0700 tmpfs '" + fileSystem->mountPoint_.string() + "'";
        }
        if (!run(command)) {
            reason = "mounting is not permitted here (" + command + ")";
            return nullptr;
        }
        fileSystem->mounted_ = true;
        return fileSystem;
    }

    ~SmallFileSystem() {
        // A plain unmount fails while a file is still in use; the lazy one then detaches the mount
        // point, so that the folder around it can be removed.
        if (mounted_ && !run("umount '" + mountPoint_.string() + "'")) run("umount -l '" + mountPoint_.string() + "'");
    }

    const fs::path& root() const { return mountPoint_; }

    // Fills the file system and gives back `freeBytes`.
    void fillLeaving(std::size_t freeBytes) {
        const fs::path filler = mountPoint_ / "filler";
        ::unlink(filler.c_str());
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(64 * 1024, 'x');
        off_t written = 0;
        // Writes until the file system takes no more. A short write is counted for what it stored,
        // so `written` is the true size of the file.
        for (;;) {
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0) break;
            written += n;
        }
        ::fsync(fd);
        // Cuts the wanted amount off the end: 1048576 bytes written and 1024 to leave give a file
        // of 1047552. The file system frees whole blocks, so the space really gained can be less
        // than asked for. If less was written than should be free, the file shrinks to nothing.
        ASSERT_EQ(::ftruncate(fd, written > static_cast<off_t>(freeBytes) ? written - static_cast<off_t>(freeBytes) : 0), 0);
        ::fsync(fd);
        ::syncfs(fd);
        ::close(fd);
    }

    void freeSpace() {
        ::unlink((mountPoint_ / "filler").c_str());
        ::sync();
    }

private:
    explicit SmallFileSystem(fs::path mountPoint) : mountPoint_(std::move(mountPoint)) {}
    fs::path mountPoint_;
    bool mounted_ = false;
};

// Exit codes of the child. launchInChild returns these as they are and a signal as a negative
// number, so the two cannot be confused.
enum : int { opened = 0, reportedDiskFull = 10, otherFailure = 11, otherError = 12 };

// Opens the store and writes one row in a child process, so that a crash is
// seen as one instead of ending the test program.
int launchInChild(const fs::path& path, const std::string& id) {
    const pid_t child = ::fork();
    if (child == 0) {
        int outcome = opened;
        try {
            HistoryStore store(path);
            syncWait(store.insert(id, Bytes(2000, 7)));
            syncWait(store.close());
        } catch (const HistoryStore::Failure& failure) {
            // Both the code and the wording count: a full disk reported without the readable
            // message is treated as another failure.
            const bool clear = failure.code() == HistoryStore::Failure::Code::diskFull &&
                               std::string(failure.what()).find("the disk is full") != std::string::npos;
            if (!clear) std::cerr << "unclear failure: " << failure.what() << "\n";
            outcome = clear ? reportedDiskFull : otherFailure;
        } catch (const std::exception& error) {
            std::cerr << "unexpected error: " << error.what() << "\n";
            outcome = otherError;
        }
        // Ends the child at once, without exit handlers or unwinding. Otherwise the copy would go
        // on running tests and would remove the temporary folder the parent still uses.
        std::_Exit(outcome);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by SIGBUS, which is 7 on most Linux systems, gives -7. SQLite maps its -shm
    // file into memory, where touching a page the disk has no room for raises that signal.
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::set<std::string> storedIDs(const fs::path& path) {
    HistoryStore store(path);
    std::set<std::string> ids;
    for (const auto& row : syncWait(store.allClipMetaRows())) ids.insert(row.id);
    // A second, read-only connection has SQLite check the file itself, apart from what the store
    // reports. A sound database gives a single row with the text "ok".
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr);
    EXPECT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    // The text belongs to the statement, so it is compared before this call releases it.
    sqlite3_finalize(check);
    sqlite3_close_v2(db);
    syncWait(store.close());
    return ids;
}

// The parameter picks the file system: false for tmpfs, true for ext4 with 1024-byte blocks.
class HistoryStoreFullDiskTests : public ::testing::TestWithParam<bool> {};

// Every amount of free space from none to a few pages of the log index: the
// launch either opens and writes, or fails saying the disk is full; it never
// dies, and the rows already stored are all there once space is freed.
TEST_P(HistoryStoreFullDiskTests, ALaunchOnAFullDiskFailsClearlyAndLosesNothing) {
    // Declared before the mount and so destroyed after it: the file system is unmounted before the
    // folder that holds it is deleted.
    TemporaryFolder folder;
    std::string reason;
    auto fileSystem = SmallFileSystem::mount(folder.path(), GetParam(), reason);
    if (!fileSystem) GTEST_SKIP() << reason;
    const fs::path path = fileSystem->root() / "history.sqlite";
    std::set<std::string> stored;
    {
        HistoryStore store(path);
        for (int i = 0; i < 20; ++i) {
            const std::string id = "clip-" + std::to_string(i);
            syncWait(store.insert(id, Bytes(3000, static_cast<std::uint8_t>(i))));
            stored.insert(id);
        }
        // Closed before the disk is filled, so each launch below opens the database afresh.
        syncWait(store.close());
    }
    int reportedFull = 0;
    // Makes 49 launches, from 0 to 48 KiB free in steps of 1 KiB, so the space can run out at
    // different points of the opening and the write.
    for (std::size_t freeBytes = 0; freeBytes <= 48 * 1024; freeBytes += 1024) {
        SCOPED_TRACE("free bytes: " + std::to_string(freeBytes));
        fileSystem->fillLeaving(freeBytes);
        const std::string id = "written-with-" + std::to_string(freeBytes);
        const int outcome = launchInChild(path, id);
        // Negative means a signal, and the message turns the sign round to show its number.
        ASSERT_GE(outcome, 0) << "the launch died of signal " << -outcome;
        ASSERT_TRUE(outcome == opened || outcome == reportedDiskFull) << "outcome " << outcome;
        if (outcome == reportedDiskFull) ++reportedFull;
        fileSystem->freeSpace();
        const auto ids = storedIDs(path);
        for (const auto& kept : stored) EXPECT_TRUE(ids.count(kept)) << kept << " was lost";
        if (outcome == opened) {
            EXPECT_TRUE(ids.count(id)) << "a write reported done is kept";
            // From here on this row counts as stored too, so every later round also checks that it
            // survives.
            stored.insert(id);
        }
    }
    // Without this the test would pass even if filling the disk had no effect and all launches
    // succeeded.
    EXPECT_GT(reportedFull, 0) << "the disk was never full enough to refuse the launch";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HistoryStoreFullDiskTests, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so they are written as one word.
                             return info.param ? std::string("Ext4WithBlocksSmallerThanAPage") : std::string("Tmpfs");
                         });

} // namespace
} // namespace velmora::testing
