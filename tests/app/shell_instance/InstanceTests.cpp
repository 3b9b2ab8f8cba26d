/*
 * Exercises the two parts that keep one instance per data folder: a lock file that one process can
 * hold, and a Unix socket over which a later process hands its arguments to the running one. Where
 * a second process matters the tests fork a real one, which reports its result through its exit
 * status. The descriptor of an acquired lock sits in the process-wide
 * SingleInstanceGuard::lockDescriptor, so each test that takes the lock closes it and puts -1 back
 * before the next acquire.
 */
#include "app/security/protection/SingleInstanceGuard.hpp"
#include "app/shell/launch/InstanceChannel.hpp"
#include "app/shell/launch/InstanceLock.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace std::string_literals;

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;

// Collects what a channel receives, for the test thread to wait on.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> messages;

    // Has to be called from a thread other than the one in waitFor, because that one is blocked
    // until the count is reached.
    void take(std::vector<std::string> arguments) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(arguments));
        changed.notify_all();
    }
    // The count is a total since the inbox was made, not the number of new messages, so a message
    // that came before the call counts too. Returns false if five seconds pass first.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return messages.size() >= count; });
    }
};

TEST(InstanceLockTest, ASecondHolderFindsTheLockBusyUntilTheFirstEnds) {
    TemporaryFolder folder;
    const auto first = InstanceLock::acquire(folder.path());
    ASSERT_EQ(first.outcome, InstanceLock::Outcome::acquired) << first.error;
    // acquire() leaves the descriptor in the shared slot; closing it further down is what ends the
    // first hold.
    const int held = SingleInstanceGuard::lockDescriptor.load();
    // Another process on the same folder.
    const pid_t child = fork();
    // The child leaves with _exit so that it runs none of the parent's destructors, which would
    // remove the temporary folder while the parent still uses it.
    if (child == 0) _exit(InstanceLock::acquire(folder.path()).outcome == InstanceLock::Outcome::busy ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process must find the lock busy";
    ::close(held);
    // The slot still holds the number just closed. The child has been reaped by now, so no
    // inherited copy of the descriptor is left either.
    SingleInstanceGuard::lockDescriptor.store(-1);
    const auto again = InstanceLock::acquire(folder.path());
    EXPECT_EQ(again.outcome, InstanceLock::Outcome::acquired);
    ::close(SingleInstanceGuard::lockDescriptor.exchange(-1));
}

// Only its owner may read or write the lock file, whether it is made now or was left open by an older run.
TEST(InstanceLockTest, TheLockFileIsPrivateToItsOwner) {
    // With a mask of 022 a file created with the usual 0666 would come out as 0644, so finding
    // 0600 shows that the lock sets the mode itself and does not owe it to a strict mask in the
    // caller's environment.
    const mode_t previousMask = ::umask(022);
    for (const bool leftByAnOlderRun : {false, true}) {
        SCOPED_TRACE(leftByAnOlderRun ? "left 0644 by an older run" : "made now");
        TemporaryFolder folder;
        const auto path = folder.path() / InstanceLock::fileName;
        if (leftByAnOlderRun) {
            std::ofstream(path).put('\n');
            ::chmod(path.c_str(), 0644);
        }
        const auto result = InstanceLock::acquire(folder.path());
        ASSERT_EQ(result.outcome, InstanceLock::Outcome::acquired) << result.error;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ::close(SingleInstanceGuard::lockDescriptor.exchange(-1));
    }
    ::umask(previousMask);
}

TEST(InstanceLockTest, ALockFileThatCannotBeOpenedIsAFailureNotALock) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / InstanceLock::fileName); // a folder where the file should be
    const auto result = InstanceLock::acquire(folder.path());
    EXPECT_EQ(result.outcome, InstanceLock::Outcome::failed);
    EXPECT_THAT(result.error, ::testing::HasSubstr("instance.lock"));
    // A missing data folder is also a failure: acquire() does not create it.
    EXPECT_EQ(InstanceLock::acquire(folder.path() / "missing").outcome, InstanceLock::Outcome::failed);
}

TEST(InstanceChannelTest, WireFormRoundTripsAndRejectsMalformedMessages) {
    // The empty argument has to survive the trip, and an empty list has to come back as an empty
    // list and not as a decoding failure.
    const std::vector<std::string> arguments = {"/usr/bin/velmora", "velmora://confirmed", "", "ünïcode"};
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(arguments)), arguments);
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode({})), std::vector<std::string>{});
    const std::string header = "VELMORA-HANDOFF-1\n";
    // Each message breaks one rule. The second needs the s suffix, because a plain literal would
    // end at its NUL byte. The last has a correct header and terminator, and is too long only by
    // those: 18 bytes of header and one NUL beyond maxMessageBytes.
    const struct {
        std::string message;
        const char* why;
    } malformed[] = {
        {"", "empty"},
        {"HELLO\nvelmora\0"s, "another header"},
        {header + "velmora", "unterminated argument"},
        {header + std::string(InstanceChannel::maxMessageBytes, 'x') + '\0', "too large"},
    };
    for (const auto& c : malformed) EXPECT_FALSE(InstanceChannel::decode(c.message).has_value()) << c.why;
}

TEST(InstanceChannelTest, TheSocketLivesInTheDataFolderUnlessItsPathIsTooLong) {
    TemporaryFolder runtime;
    EXPECT_EQ(InstanceChannel::socketPath("/data/Velmora", runtime.path()), "/data/Velmora/instance.sock");
    // A Unix socket address on Linux has room for 108 bytes. This folder's path is already 126
    // characters long, so a socket inside it could not be bound.
    const std::filesystem::path deep = "/data/" + std::string(120, 'd');
    const auto elsewhere = InstanceChannel::socketPath(deep, runtime.path());
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_EQ(elsewhere->parent_path(), runtime.path());
    // Both processes work the path out on their own, so it has to depend on nothing but the
    // inputs. Another data folder must give another name, or two separate instances would share
    // one socket.
    EXPECT_EQ(InstanceChannel::socketPath(deep, runtime.path()), elsewhere) << "the same folder gives the same socket";
    EXPECT_NE(InstanceChannel::socketPath(deep.string() + "x", runtime.path()), elsewhere);
    EXPECT_FALSE(InstanceChannel::socketPath(deep, std::nullopt).has_value());
}

TEST(InstanceChannelTest, AnotherProcessOfThisUserHandsOverItsArguments) {
    TemporaryFolder folder;
    Inbox inbox;
    // The channel exists before the fork, so the socket is already there when the child sends.
    InstanceChannel channel(folder.path() / "instance.sock", [&](std::vector<std::string> arguments) {
        inbox.take(std::move(arguments));
    });
    struct stat info {};
    ASSERT_EQ(::stat(channel.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const pid_t child = fork();
    // As the child skips its destructors, its copy of the channel cannot remove the socket that
    // the parent is serving.
    if (child == 0) _exit(InstanceChannel::send(channel.path(), {"velmora", "velmora://confirmed"}) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the sender must see the confirmation";
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_THAT(inbox.messages[0], ElementsAre("velmora", "velmora://confirmed"));

    // This send waits in the test's own thread and still gets its confirmation, so the channel has
    // to serve the socket without help from that thread.
    EXPECT_TRUE(InstanceChannel::send(channel.path(), {"velmora"}));
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_THAT(inbox.messages[1], ElementsAre("velmora"));
}

TEST(InstanceChannelTest, NobodyListeningOrAnOversizedMessageIsNotDelivered) {
    TemporaryFolder folder;
    EXPECT_FALSE(InstanceChannel::send(folder.path() / "instance.sock", {"velmora"}, std::chrono::milliseconds(300)));
    Inbox inbox;
    InstanceChannel channel(folder.path() / "instance.sock", [&](std::vector<std::string> a) { inbox.take(std::move(a)); });
    // The argument alone fills maxMessageBytes, so the header and the terminator push the message
    // over the limit.
    EXPECT_FALSE(InstanceChannel::send(channel.path(), {std::string(InstanceChannel::maxMessageBytes, 'x')}));
    EXPECT_TRUE(inbox.messages.empty());
}

TEST(InstanceChannelTest, AStaleSocketIsReplacedButAnOrdinaryFileIsNot) {
    TemporaryFolder folder;
    const auto path = folder.path() / "instance.sock";
    { InstanceChannel first(path, [](std::vector<std::string>) {}); }
    // A socket left by an instance that died (the first removed its own; make a new stale one).
    {
        InstanceChannel stale(path, [](std::vector<std::string>) {});
        // Moving the socket away hides it from the channel's destructor, which would otherwise
        // remove it. Moved back afterwards, it is a socket file that nobody listens on.
        std::filesystem::rename(path, folder.path() / "kept.sock");
    }
    std::filesystem::rename(folder.path() / "kept.sock", path);
    EXPECT_NO_THROW(InstanceChannel replaced(path, [](std::vector<std::string>) {}));

    // The channel made in the line above has ended with its statement and taken its socket along,
    // so this creates a new regular file at the path.
    std::ofstream(path) << "not a socket";
    EXPECT_THROW(InstanceChannel refused(path, [](std::vector<std::string>) {}), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "what is not ours is left in place";
}

TEST(InstanceChannelTest, AProcessOfAnotherUserCannotHandOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    TemporaryFolder folder;
    // Lets the other user reach the folder, so that the folder's own mode is not what makes the
    // hand-off fail.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    Inbox inbox;
    InstanceChannel channel(folder.path() / "instance.sock", [&](std::vector<std::string> a) { inbox.take(std::move(a)); });
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first, since a process that has given up root may no longer
        // change it. Exit status 2 keeps a failed switch apart from a hand-off that got through,
        // which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        _exit(InstanceChannel::send(channel.path(), {"velmora", "velmora://confirmed"}, std::chrono::milliseconds(500)) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the hand-off of another user must fail";
    // The channel takes hand-offs in the order they come: once this user's later one is in, the
    // other user's would have been in before it.
    ASSERT_TRUE(InstanceChannel::send(channel.path(), {"velmora", "velmora://later"}, std::chrono::seconds(5)));
    ASSERT_TRUE(inbox.waitFor(1));
    std::lock_guard lock(inbox.mutex);
    // Compares the whole list, so a message from the other user would fail the test wherever it
    // stood.
    EXPECT_THAT(inbox.messages, ElementsAre(ElementsAre("velmora", "velmora://later")));
}

} // namespace
} // namespace velmora::testing
