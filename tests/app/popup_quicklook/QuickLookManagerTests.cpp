/*
 * Drives the Quick Look manager with a previewer that only records calls, a clock and executor
 * moved by hand, and real scratch files in a temporary folder. The manager gets its previewer from
 * a factory, and the previewer writes into a log owned by the fixture. Closing and cleaning up
 * start from Escape, a lock signal, a lockdown or the timer, and their effects are checked after
 * the executor has been run or advanced. Tests therefore send a signal first, run the main
 * executor, and only then look at the window, the files and the log lines.
 */
#include "app/crypto/LockBoundarySource.hpp"
#include "app/popup/QuickLookManager.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/ManualLockBoundaries.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// What the manager asked of its previewer window.
struct PreviewerLog {
    // An entry holds the call and the number of files, such as "present 2", not their paths.
    std::vector<std::string> calls;
    // Kept here and not in the previewer, so a test can set it to false and play a window that was
    // closed by its own control.
    bool visible = false;
    int made = 0;
    std::function<void()> escape;
};

// Holds a reference to the fixture's log, which must outlive it. Assigning a fresh PreviewerLog
// keeps that reference valid, because the object itself stays in place.
class RecordingPreviewer final : public QuickLookPreviewer {
public:
    explicit RecordingPreviewer(PreviewerLog& log) : log_(log) {}
    bool isShowing() const override { return log_.visible; }
    void present(const std::vector<fs::path>& files) override {
        log_.visible = true;
        log_.calls.push_back("present " + std::to_string(files.size()));
    }
    // Leaves visible as it is: a reload alone does not bring up a hidden window.
    void reload(const std::vector<fs::path>& files) override {
        log_.calls.push_back("reload " + std::to_string(files.size()));
    }
    void dismiss() override {
        log_.visible = false;
        log_.calls.push_back("dismiss");
    }

private:
    PreviewerLog& log_;
};

class QuickLookManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = Logger::setSink([this](LogLevel, const std::string&, const std::string& category,
                                               const std::string& message) {
            // Lines from other categories are dropped, so the tests can count lines and check the
            // first and last one.
            if (category == "QuickLook") logLines.push_back(message);
        });
        fs::create_directories(container());
    }
    void TearDown() override {
        // The manager goes first, while the sink and the members it points to still work. The sink
        // is put back next, because it captures this fixture.
        manager.reset();
        Logger::setSink(previousSink_);
    }

    fs::path container() const { return folder / "Velmora-Scratch"; }

    // May be called again within a test. The new manager is built before the assignment destroys
    // the old one, so the log lines are cleared last, and nothing either of them wrote on the way
    // is counted.
    void make(bool withLockSignals = true) {
        QuickLookManager::Dependencies dependencies(main);
        dependencies.lockdown = &lockdown;
        dependencies.lockBoundaries = withLockSignals ? &lockSignals : nullptr;
        dependencies.makePreviewer = [this](std::function<void()> escape) -> std::unique_ptr<QuickLookPreviewer> {
            ++log.made;
            log.escape = std::move(escape);
            return std::make_unique<RecordingPreviewer>(log);
        };
        dependencies.scratchContainer = container();
        dependencies.removeFile = [this](const fs::path& file, std::string& error) {
            // Matched by bare file name, whatever folder the file is in. The file stays on disk,
            // as it would after a real refusal.
            if (failingRemovals.contains(file.filename().string())) {
                error = "Operation not permitted";
                return false;
            }
            return fs::remove(file);
        };
        manager = std::make_unique<QuickLookManager>(std::move(dependencies));
        logLines.clear();
    }

    // A temporary file in a scope folder of its own, as a preview would write it.
    fs::path scratchFile(const std::string& scope, const std::string& name) {
        const fs::path dir = container() / scope;
        fs::create_directories(dir);
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written before the path is handed out.
        std::ofstream(dir / name) << "preview bytes";
        return dir / name;
    }

    std::size_t cleanupLines() const {
        // Counts exact matches of the line that reports a complete clean-up. A run in which a
        // removal failed does not write it.
        return static_cast<std::size_t>(std::count(logLines.begin(), logLines.end(), "Cleaned up all temporary files"));
    }

    TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    SecurityLockdownRoad lockdown;
    ManualLockBoundaries lockSignals;
    PreviewerLog log;
    std::set<std::string> failingRemovals;
    std::vector<std::string> logLines;
    // Declared after the members it is given, so it would be destroyed before them even without
    // the reset in TearDown.
    std::unique_ptr<QuickLookManager> manager;

private:
    Logger::Sink previousSink_;
};

TEST_F(QuickLookManagerTest, ShowingFiles) {
    make();
    // The factory has not run at this point either, so the previewer is made on the first real
    // show and not with the manager.
    manager->showQuickLookPanel({});
    EXPECT_EQ(log.made, 0) << "an empty list shows nothing";
    EXPECT_TRUE(logLines.empty()) << "and says nothing";

    // These paths need not exist: the manager passes them on, and the recording previewer only
    // counts them.
    manager->showQuickLookPanel({"/a.pdf", "/b.png"});
    EXPECT_EQ(log.calls, std::vector<std::string>{"present 2"});
    EXPECT_EQ(manager->currentFiles(), (std::vector<fs::path>{"/a.pdf", "/b.png"}));
    EXPECT_EQ(logLines.back(), "Showing Quick Look panel for 2 file(s)");

    manager->showQuickLookPanel({"/c.txt"});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"present 2", "reload 1"}))
        << "a visible previewer takes the new files in place";
    EXPECT_EQ(log.made, 1) << "one window, kept";

    // Closed by its own control, it is brought up again on the next show.
    log.visible = false;
    // The list is the same as before, yet it goes through present, because the choice between
    // present and reload depends on whether the previewer says it is showing.
    manager->showQuickLookPanel({"/c.txt"});
    EXPECT_EQ(log.calls.back(), "present 1");
}

TEST_F(QuickLookManagerTest, WithoutAPreviewerNothingShowsAndTheFailureIsLogged) {
    // Built by hand because make() would set a factory. Here makePreviewer stays empty.
    QuickLookManager::Dependencies dependencies(main);
    dependencies.lockdown = &lockdown;
    dependencies.scratchContainer = container();
    manager = std::make_unique<QuickLookManager>(std::move(dependencies));
    manager->showQuickLookPanel({"/a.pdf"});
    EXPECT_THAT(logLines, ::testing::Contains("Failed to create Quick Look panel"));
    EXPECT_EQ(manager->previewPanel(), nullptr);
}

TEST_F(QuickLookManagerTest, EscapeClosesInALaterTurnAndCleansUp) {
    make();
    manager->showQuickLookPanel({"/a.pdf"});
    const fs::path temporary = scratchFile("quicklook-1", "page.png");
    ASSERT_TRUE(manager->registerTemporaryFile(temporary));
    // Stands for the key press: it calls the callback the manager gave the factory. The close is
    // only queued, and it happens when the executor runs.
    log.escape();
    EXPECT_TRUE(log.visible) << "the key event finishes first";
    main.runUntilIdle();
    EXPECT_FALSE(log.visible);
    EXPECT_TRUE(manager->currentFiles().empty());
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(QuickLookManagerTest, EverySecurityBoundaryClosesThePreviewAndCleansUp) {
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    const std::vector<Case> cases = {
        {"screen locked", [this] { lockSignals.send(LockBoundaryEvent::screenLocked); }},
        {"screensaver", [this] { lockSignals.send(LockBoundaryEvent::screensaverDidStart); }},
        {"sleep", [this] { lockSignals.send(LockBoundaryEvent::willSleep); }},
        {"screens asleep", [this] { lockSignals.send(LockBoundaryEvent::screensDidSleep); }},
        {"session switched", [this] { lockSignals.send(LockBoundaryEvent::sessionDidResignActive); }},
        {"lockdown", [this] { lockdown.securityLockdownActivated("Manual lock"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before make(), so that the new manager's factory fills a fresh log with its own
        // escape callback.
        log = PreviewerLog{};
        make();
        manager->showQuickLookPanel({"/a.pdf"});
        // The same folder name serves every case, since the clean-up before it removed the folder
        // and scratchFile creates it again.
        const fs::path temporary = scratchFile("quicklook-b", "page.png");
        ASSERT_TRUE(manager->registerTemporaryFile(temporary));
        c.send();
        main.runUntilIdle();
        EXPECT_FALSE(log.visible);
        EXPECT_TRUE(manager->currentFiles().empty());
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_FALSE(fs::exists(temporary.parent_path())) << "the file's own folder goes with it";
        // Exactly one line per signal. make() emptied the list, so lines from earlier cases do not
        // add up.
        EXPECT_EQ(cleanupLines(), 1u);
    }

    // Waking and unlocking close nothing; a boundary with nothing open still cleans up and says so.
    log = PreviewerLog{};
    make();
    lockSignals.send(LockBoundaryEvent::screenUnlocked);
    lockSignals.send(LockBoundaryEvent::didWake);
    main.runUntilIdle();
    EXPECT_EQ(cleanupLines(), 0u);
    // There is no previewer to dismiss at this point, but the clean-up must not depend on one.
    lockSignals.send(LockBoundaryEvent::screenLocked);
    main.runUntilIdle();
    EXPECT_EQ(cleanupLines(), 1u);
    EXPECT_TRUE(log.calls.empty()) << "no window was ever made";
}

TEST_F(QuickLookManagerTest, InstallingTwiceLeavesOneSet) {
    make();
    // The constructor has already installed the observers: one on the lock signals and one on the
    // lockdown, which makes the two in the total.
    EXPECT_EQ(lockSignals.observers(), 1u);
    EXPECT_EQ(manager->installedObserverCount(), 2u);
    manager->installSecurityBoundaryObservers();
    EXPECT_EQ(lockSignals.observers(), 1u);
    EXPECT_EQ(manager->installedObserverCount(), 2u);
    // Were the second installation added on top of the first, this single lockdown would give two
    // lines.
    lockdown.securityLockdownActivated("Manual lock");
    main.runUntilIdle();
    EXPECT_EQ(cleanupLines(), 1u) << "one lockdown, one clean-up";

    manager->stopSecurityBoundaryObservers();
    // Stopping when nothing is installed any more must do no harm.
    manager->stopSecurityBoundaryObservers();
    EXPECT_EQ(lockSignals.observers(), 0u);
    lockdown.securityLockdownActivated("Manual lock");
    lockSignals.send(LockBoundaryEvent::screenLocked);
    main.runUntilIdle();
    // Still the one line from before the stop: neither of the two signals reached the manager.
    EXPECT_EQ(cleanupLines(), 1u);

    // Without lock signals only the lockdown is watched.
    log = PreviewerLog{};
    make(false);
    EXPECT_EQ(manager->installedObserverCount(), 1u);
}

TEST_F(QuickLookManagerTest, AFailedRemovalIsTriedAgainAtTheNextCleanUp) {
    make();
    const fs::path stuck = scratchFile("quicklook-1", "stuck.png");
    const fs::path gone = scratchFile("quicklook-2", "gone.png");
    ASSERT_TRUE(manager->registerTemporaryFile(stuck));
    ASSERT_TRUE(manager->registerTemporaryFile(gone));
    // Set after registration, because only the removal is meant to fail.
    failingRemovals.insert("stuck.png");

    manager->cleanupTemporaryFiles();
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(stuck));
    // The removed file leaves the list and the failed one stays, which is what lets the next
    // clean-up try it again.
    EXPECT_EQ(manager->temporaryFiles(), std::vector<fs::path>{stuck});
    ASSERT_GE(logLines.size(), 2u);
    EXPECT_EQ(logLines[0], "Failed to delete temporary file <private>: <private>") << "no path in the clear";
    // One failure is enough to hold back the success line, even though the other file was removed.
    EXPECT_EQ(cleanupLines(), 0u);

    failingRemovals.clear();
    manager->cleanupTemporaryFiles();
    EXPECT_FALSE(fs::exists(stuck));
    // The folder goes together with its file, so it too had to wait for the second try.
    EXPECT_FALSE(fs::exists(stuck.parent_path()));
    EXPECT_TRUE(manager->temporaryFiles().empty());
    EXPECT_EQ(cleanupLines(), 1u);
}

TEST_F(QuickLookManagerTest, OnlyFilesInTheirOwnScratchFolderAreRegistered) {
    make();
    // Only the shape container/quicklook-1/file is accepted. The second path begins with the
    // container but resolves to secrets.txt next to it, so comparing the leading text would not be
    // enough. The others lack a folder of their own, sit in a differently named one, lie a level
    // too deep, are outside the container or are relative.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {container() / "quicklook-1" / "page.png", true},
        {container() / "quicklook-1" / ".." / ".." / "secrets.txt", false},
        {container() / "page.png", false},
        {container() / "export-staging" / "page.png", false},
        {container() / "quicklook-1" / "deeper" / "page.png", false},
        {folder / "elsewhere" / "page.png", false},
        {"relative/quicklook-1/page.png", false},
    };
    for (const auto& [path, accepted] : cases) {
        SCOPED_TRACE(path.string());
        // None of these files is created, so the answer depends on the path and not on what is on
        // disk.
        EXPECT_EQ(manager->registerTemporaryFile(path), accepted);
    }
    EXPECT_EQ(manager->temporaryFiles().size(), 1u);
}

TEST_F(QuickLookManagerTest, TheCleanUpRunsEveryTenMinutes) {
    make();
    const fs::path temporary = scratchFile("quicklook-t", "page.png");
    ASSERT_TRUE(manager->registerTemporaryFile(temporary));
    // Stops one second short of the interval; the next step lands exactly on it and sets off the
    // clean-up.
    main.advance(QuickLookManager::cleanupInterval - std::chrono::seconds(1));
    EXPECT_TRUE(fs::exists(temporary));
    main.advance(std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(cleanupLines(), 1u);
    main.advance(QuickLookManager::cleanupInterval);
    EXPECT_EQ(cleanupLines(), 2u) << "it logs even with nothing registered";

    manager.reset();
    // Two intervals would bring the count to 4 if the timer outlived the manager.
    main.advance(QuickLookManager::cleanupInterval * 2);
    EXPECT_EQ(cleanupLines(), 2u) << "a manager that is gone runs no more clean-ups";
}

} // namespace
} // namespace velmora::testing
