// The main road against the real executable: a private data folder and
// settings folder, the private keyring and display of the test session, copies
// made with xclip, a quit by SIGTERM and a second launch.

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell_process/VelmoraProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

class HistorySink : public HistorySearchIndex, public ClipCompanions, public SyncDeletionRecorder {
public:
    Task<void> indexItem(VelmoraItem, std::function<bool()>) override { co_return; }
    Task<void> removeFromIndex(std::string) override { co_return; }
    Task<void> invalidateCachedResults(std::string) override { co_return; }
    void cancelRecognitions(const std::string&) override {}
    void removeFromPasteStack(const std::string&) override {}
    void removeHoverCaches(const std::string&) override {}
    void deleteClipboardMetadata(const std::string&) override {}
    void itemCaptured(const VelmoraItem&) override {}
    void pinCreated() override {}
    bool deletionPropagates() override { return false; }
    void recordTombstone(const std::string&) override {}
    void recordUserDeletion(const std::string&, std::int64_t) override {}
    void removeSyncIssue(const std::string&) override {}
};

// The keyring's master key, read the way the application reads it.
class KeyringKey {
public:
    KeyringKey()
        : keychain_(KeychainManager::makeDefault()),
          keys_(*keychain_, false, [] { return std::chrono::system_clock::now(); },
                [](const SecurityAuditEvent&) {}) {}
    KeyRotationManager& keys() { return keys_; }

private:
    std::unique_ptr<KeychainManager> keychain_;
    KeyRotationManager keys_;
};

// The history in `folder` loaded through the history's own code with the keyring's key, and
// every clip's payload read back, newest first.
struct HistoryReadBack {
    std::vector<ClipboardData> payloads;
    bool readsWhole = false;
};
HistoryReadBack readBackThroughTheHistory(const std::filesystem::path& folder) {
    KeyringKey key;
    ManualClock clock;
    ManualExecutor main{clock}, writeQueue{clock}, storeQueue{clock}, background{clock};
    auto settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    EncryptionManager encryption(key.keys());
    SecureStorageManager storage(folder / "EncryptedData", main, background);
    HistoryStoreRowWriterOpener opener(key.keys(), encryption, ClipSecretCheck::holdsSecret, &storeQueue);
    HistorySink sink;
    auto runAll = [&] {
        while (main.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle() + background.runUntilIdle()) {
        }
    };
    HistoryReadBack readBack;
    {
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               storage,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               sink,
                                               sink,
                                               sink,
                                               folder / "history.json",
                                               true};
        dependencies.loading.activeKeyAvailable = [&] { return key.keys().prepareActiveKey(); };
        dependencies.loading.background = &background;
        HistoryComponents history(std::move(dependencies));
        ClipboardManager& manager = history.manager();
        auto load = spawn(main, history.launchLoad().loadClipboardHistory());
        runAll();
        load.result();
        readBack.readsWhole = !history.storeRecovery().historyStoreAttention.get().has_value();
        for (const auto& item : manager.clipboardItems()) {
            auto read = spawn(main, history.copyBack().retrieveClipboardData(item.id));
            runAll();
            readBack.payloads.push_back(read.result());
        }
    }
    runAll();
    return readBack;
}

TEST_F(VelmoraProcessTest, CopiesAreCapturedAndSurviveAQuitAndARestart) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const auto fixtures = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" / "data";
    std::ofstream(data.path() / "copy.txt") << "Text copied from another application";
    std::ofstream(data.path() / "copy.html") << "<p>Some <b>bold</b> words from a page</p>";

    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("History ready")) << app.output();
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        copyWithXclip("text/plain", data.path() / "copy.txt");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 1)) << app.output();
        copyWithXclip("text/html", data.path() / "copy.html");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 2)) << app.output();
        copyWithXclip("image/png", fixtures / "four-pixels.png");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 3)) << app.output();
        // Text that is not valid UTF-8 (as `printf '\xff\xfeabc' | xclip` makes) is kept all the same.
        std::ofstream(data.path() / "not-utf8.txt", std::ios::binary) << "\xFF\xFE" "abc";
        copyWithXclip("UTF8_STRING", data.path() / "not-utf8.txt");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 4)) << app.output();
        EXPECT_EQ(app.count("Copy outcome: saved(promoted: false)"), 4u) << app.output();
        EXPECT_EQ(app.count("no extractable clipboard data"), 0u) << app.output();
        EXPECT_EQ(app.count("not saved"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
        EXPECT_EQ(app.count("Application cleanup complete"), 1u) << app.output();
    }
    {
        // A second run loads what the first saved.
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("History ready: 4 clips loaded")) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }

    // Read the three clips back through the history's own code.
    const auto folder = data.path() / "Velmora";
    for (const char* name : {"history.sqlite", "EncryptedData"}) {
        struct stat info {};
        ASSERT_EQ(::stat((folder / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 077, 0u) << name << " must be closed to other users";
    }
    const std::vector<ClipboardData> payloads = readBackThroughTheHistory(folder).payloads;
    ASSERT_EQ(payloads.size(), 4u);
    // Newest first: the text that was not UTF-8, the image, the page, the text.
    EXPECT_EQ(payloads[0].text, "\uFFFD\uFFFD" "abc");
    ASSERT_TRUE(payloads[1].image.has_value());
    EXPECT_GT(payloads[1].image->size(), 0u);
    ASSERT_TRUE(payloads[2].html.has_value());
    EXPECT_THAT(std::string(payloads[2].html->begin(), payloads[2].html->end()), ::testing::HasSubstr("<b>bold</b>"));
    ASSERT_TRUE(payloads[3].text.has_value());
    EXPECT_EQ(*payloads[3].text, "Text copied from another application");
}

// A file manager's copy of a PDF: a text/uri-list naming the file. The clip is that file, pasted
// back as the same reference; the PDF's bytes are never taken for an image.
TEST_F(VelmoraProcessTest, ACopiedReferenceToAPdfIsKeptAsAFile) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const auto pdf = data.path() / "Quarterly report.pdf";
    std::ofstream(pdf, std::ios::binary)
        << "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    std::string url = "file://";
    for (const char c : pdf.string()) url += c == ' ' ? std::string("%20") : std::string(1, c);
    std::ofstream(data.path() / "reference.txt", std::ios::binary) << url << "\r\n";
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        copyWithXclip("text/uri-list", data.path() / "reference.txt");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 1)) << app.output();
        EXPECT_EQ(app.count("Copy outcome: saved(promoted: false)"), 1u) << app.output();
        EXPECT_EQ(app.count("Unknown or invalid image format"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    const std::vector<ClipboardData> payloads = readBackThroughTheHistory(data.path() / "Velmora").payloads;
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0].fileURLs, (std::vector<std::string>{url}));
    EXPECT_EQ(payloads[0].image, std::nullopt);
    EXPECT_EQ(payloads[0].primaryContentType(), ClipboardContentType::file);
}

// The first page of history.sqlite (its header and its table of tables)
// overwritten between two runs: the next run sets the file aside, brings its
// clips back, says so, and keeps copies again, run after run.
TEST_F(VelmoraProcessTest, ADamagedHistoryFileIsSetAsideAndItsClipsComeBack) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const auto folder = data.path() / "Velmora";
    std::ofstream(data.path() / "first.txt") << "The first copy";
    std::ofstream(data.path() / "second.txt") << "The second copy";
    std::ofstream(data.path() / "third.txt") << "A copy made after the repair";
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        copyWithXclip("text/plain", data.path() / "first.txt");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 1)) << app.output();
        copyWithXclip("text/plain", data.path() / "second.txt");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 2)) << app.output();
        EXPECT_EQ(app.count("not saved"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    const std::string garbage(4096, '\x5a');
    {
        std::fstream file(folder / "history.sqlite", std::ios::binary | std::ios::in | std::ios::out);
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("History ready: 2 clips loaded")) << app.output();
        EXPECT_TRUE(app.waitForLine("Told the user: Velmora repaired its clipboard history")) << app.output();
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        copyWithXclip("text/plain", data.path() / "third.txt");
        ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, 1)) << app.output();
        EXPECT_EQ(app.count("not saved"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("History ready: 3 clips loaded")) << app.output();
        EXPECT_EQ(app.count("Told the user"), 0u) << "told once: " << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    // The damaged file is kept, as it was, under a name that says what it is.
    std::vector<std::filesystem::path> setAside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("history.damaged-") && name.ends_with(".sqlite")) setAside.push_back(entry.path());
    }
    ASSERT_EQ(setAside.size(), 1u);
    std::ifstream kept(setAside.front(), std::ios::binary);
    std::string head(garbage.size(), '\0');
    kept.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, garbage);
}

// history.sqlite cut short between two runs (to fewer bytes than its clip
// rows need): the next run makes the lost rows again from the clips' payload
// files, every clip comes back byte for byte, and the notice says from where.
TEST_F(VelmoraProcessTest, ATruncatedHistoryFileGetsEveryClipBackFromThePayloadFiles) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const auto folder = data.path() / "Velmora";
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) {
        std::string text = "Clip " + std::to_string(i) + " of a history cut short: ";
        while (text.size() < 900) text += "lorem ipsum " + std::to_string(i * 104729 + text.size()) + " ";
        texts.push_back(text);
        std::ofstream(data.path() / ("copy-" + std::to_string(i) + ".txt"), std::ios::binary) << text;
    }
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        for (int i = 0; i < 6; ++i) {
            copyWithXclip("text/plain", data.path() / ("copy-" + std::to_string(i) + ".txt"));
            ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, static_cast<std::size_t>(i + 1))) << app.output();
        }
        EXPECT_EQ(app.count("not saved"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    const auto size = std::filesystem::file_size(folder / "history.sqlite");
    ASSERT_GT(size, 4u * 4096u) << "the clips' rows fill pages past the first four";
    std::filesystem::resize_file(folder / "history.sqlite", 4 * 4096 + 1000);
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("History ready: 6 clips loaded")) << app.output();
        EXPECT_TRUE(app.waitForLine("Told the user: Velmora repaired its clipboard history")) << app.output();
        EXPECT_EQ(app.count("History notice: history.sqlite was damaged"), 1u) << app.output();
        // Every row was past the cut: all six came from their payload files.
        EXPECT_EQ(app.count("recovered 6 clips from the clips' payload files into a new history"), 1u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }

    // Read the clips back through the history's own code: every text as it was copied.
    const HistoryReadBack readBack = readBackThroughTheHistory(folder);
    EXPECT_TRUE(readBack.readsWhole) << "the new history reads whole";
    std::vector<std::string> read;
    for (const ClipboardData& payload : readBack.payloads) read.push_back(payload.text.value_or("(no text)"));
    // Newest first, as they were copied.
    std::vector<std::string> expected(texts.rbegin(), texts.rend());
    EXPECT_EQ(read, expected);
}

// The first line of `output` that holds `text`; empty when none does.
std::string lineWith(const std::string& output, const std::string& text) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

TEST_F(VelmoraProcessTest, ASecondLaunchHandsItsLinkToTheFirstAndExits) {
    VelmoraProcess first(executable, environment());
    ASSERT_TRUE(first.waitForLine("Application initialization complete")) << first.output();
    // The lock file is as private as every other file of the data folder.
    struct stat lockFile {};
    ASSERT_EQ(::stat((data.path() / "Velmora" / "instance.lock").c_str(), &lockFile), 0);
    EXPECT_EQ(lockFile.st_mode & 0777, 0600u);
    VelmoraProcess second(executable, environment(), {"velmora://confirmed"});
    EXPECT_EQ(second.waitForExit(15s), 0) << second.output();
    EXPECT_TRUE(second.waitForLine("Another Velmora already owns this data — yielding", 2s)) << second.output();
    // Giving way is the normal course of a second launch: it is told, not reported as an error.
    EXPECT_EQ(lineWith(second.output(), "yielding").rfind("[info] ", 0), 0u) << second.output();
    EXPECT_EQ(second.count("[error]"), 0u) << second.output();
    EXPECT_TRUE(first.waitForLine("Handling velmora:// deep link(s)", 10s)) << first.output();
    EXPECT_EQ(first.count("A second launch handed over its arguments"), 1u);

    // Another data folder is another instance, running beside the first.
    TemporaryFolder otherData;
    auto otherEnvironment = environment();
    otherEnvironment["VELMORA_DATA_DIR"] = (otherData.path() / "Velmora").string();
    VelmoraProcess beside(executable, otherEnvironment);
    EXPECT_TRUE(beside.waitForLine("Application initialization complete")) << beside.output();
    EXPECT_FALSE(beside.waitForExit(500ms).has_value()) << "it must keep running";
    EXPECT_TRUE(quit(beside));
    EXPECT_TRUE(quit(first));
}

// The nearby self test from the command line: no desktop, no instance lock (a running
// instance of the same data folder does not stop it), discovery through a test rendezvous.
TEST_F(VelmoraProcessTest, TheNearbySelfTestPassesFromTheCommandLine) {
    VelmoraProcess running(executable, environment());
    ASSERT_TRUE(running.waitForLine("Application initialization complete")) << running.output();
    TemporaryFolder rendezvous;
    auto selfTestEnvironment = environment();
    selfTestEnvironment["DISPLAY"] = "";
    selfTestEnvironment["VELMORA_NEARBY_RENDEZVOUS_DIR"] = rendezvous.path().string();
    VelmoraProcess selfTest(executable, selfTestEnvironment, {"--multipeer-selftest"});
    EXPECT_EQ(selfTest.waitForExit(60s), 0) << selfTest.output();
    EXPECT_TRUE(selfTest.waitForLine("CLIP-5 Local Sync: PASS", 1s)) << selfTest.output();
    EXPECT_TRUE(selfTest.waitForLine("round-trip OK (bytes intact)", 1s)) << selfTest.output();
    EXPECT_TRUE(quit(running));
}

// Without an Avahi daemon (no system bus here at all) nearby computers cannot be found: the self
// test says so at once, once, and fails, instead of waiting out its time-out.
TEST_F(VelmoraProcessTest, TheNearbySelfTestWithoutAnAvahiDaemonFailsAtOnceWithTheReason) {
    auto selfTestEnvironment = environment();
    selfTestEnvironment["DISPLAY"] = "";
    selfTestEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (data.path() / "no-system-bus").string();
    const auto started = std::chrono::steady_clock::now();
    VelmoraProcess selfTest(executable, selfTestEnvironment, {"--multipeer-selftest"});
    EXPECT_EQ(selfTest.waitForExit(20s), 1) << selfTest.output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(selfTest.count("CLIP-5 Local Sync: FAIL"), 1u) << selfTest.output();
    EXPECT_EQ(selfTest.count("nearby discovery is not available: no Avahi daemon answers on this machine"), 1u)
        << selfTest.output();
    EXPECT_EQ(selfTest.count("[error]"), 0u) << selfTest.output();
}

// A second launch whose request the running copy never took must not look like a success.
TEST_F(VelmoraProcessTest, ASecondLaunchThatCannotHandOverFailsAndSaysSo) {
    // Another holder of the lock that listens for nothing (a copy stuck in its start, say).
    std::filesystem::create_directories(data.path() / "Velmora");
    ::chmod((data.path() / "Velmora").c_str(), 0700);
    const int held = ::open((data.path() / "Velmora" / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    VelmoraProcess second(executable, environment(), {"velmora://confirmed"});
    EXPECT_EQ(second.waitForExit(20s), 1) << second.output();
    EXPECT_EQ(second.count("did not answer, so this launch's request was not passed on to it"), 1u) << second.output();
    ::close(held);
}

// A link longer than one hand-off can carry is refused as too long, not as a copy that may
// answer later: waiting cannot help it, and the running copy is not bothered with it.
TEST_F(VelmoraProcessTest, ALinkTooLongToHandOverIsRefusedAsTooLong) {
    VelmoraProcess first(executable, environment());
    ASSERT_TRUE(first.waitForLine("Application initialization complete")) << first.output();
    const std::string link = "velmora://confirmed?token=" + std::string(70 * 1024, 'a');
    VelmoraProcess second(executable, environment(), {link});
    EXPECT_EQ(second.waitForExit(20s), 1) << second.output().substr(0, 2000);
    EXPECT_EQ(second.count("The link is too long to pass to the running Velmora (71 KB; at most 64 KB can be passed "
                           "on), so nothing was opened."),
              1u)
        << second.output().substr(0, 2000);
    EXPECT_EQ(second.count("Try again in a moment"), 0u) << second.output().substr(0, 2000);
    EXPECT_EQ(first.count("A second launch handed over its arguments"), 0u);
    EXPECT_EQ(first.count("A hand-off did not arrive in time"), 0u) << first.output();

    // One that fits is still handed over.
    VelmoraProcess fitting(executable, environment(), {"velmora://confirmed?token=" + std::string(60 * 1024, 'a')});
    EXPECT_EQ(fitting.waitForExit(15s), 0) << fitting.output().substr(0, 2000);
    EXPECT_TRUE(first.waitForLine("A second launch handed over its arguments", 10s)) << first.output().substr(0, 2000);
    EXPECT_TRUE(quit(first));
}

TEST_F(VelmoraProcessTest, TheShortcutAndTheShowCommandReachTheRunningCopy) {
    VelmoraProcess app(executable, environment());
    ASSERT_TRUE(app.waitForLine("Application initialization complete")) << app.output();
    // Xvfb has no tray: the menu's absence is told, and the shortcuts still work.
    EXPECT_EQ(app.count("Status item created: 0"), 1u) << app.output();
    EXPECT_EQ(app.count("No system tray is available"), 1u) << app.output();
    EXPECT_EQ(app.count("Failed to create menu bar button!"), 0u) << app.output();
    EXPECT_EQ(app.count("Some Velmora shortcuts don't work"), 0u) << app.output();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    pressChord(display, {XK_Control_L, XK_Alt_L, XK_v});
    XCloseDisplay(display);
    EXPECT_TRUE(app.waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app.output();

    // Wayland desktops bind their own shortcut to this command.
    VelmoraProcess show(executable, environment(), {"--show"});
    EXPECT_EQ(show.waitForExit(15s), 0) << show.output();
    EXPECT_TRUE(app.waitForLine("Hotkey pressed - showing clipboard history popup", 10s, 2)) << app.output();
    EXPECT_TRUE(quit(app));
}

TEST_F(VelmoraProcessTest, WithoutAKeyringItSaysSoAndKeepsNothing) {
    auto environment = this->environment();
    environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (data.path() / "no-bus").string();
    VelmoraProcess app(executable, environment);
    ASSERT_TRUE(app.waitForLine("No keyring answered", 60s)) << app.output();
    std::ofstream(data.path() / "secret.txt") << "something the user copied";
    copyWithXclip("text/plain", data.path() / "secret.txt");
    ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s)) << app.output();
    EXPECT_TRUE(app.waitForLine("not saved", 1s)) << app.output();
    ASSERT_TRUE(quit(app)) << app.output();
    // Nothing of the copy and no key were written in the clear.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path() / "Velmora")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(contents.find("something the user copied"), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "Velmora" / "EncryptedData") &&
                 !std::filesystem::is_empty(data.path() / "Velmora" / "EncryptedData"));
}

TEST_F(VelmoraProcessTest, AnUnusableDataFolderOrLockRefusesToStart) {
    // Others can write the data folder.
    const auto shared = data.path() / "Velmora";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    {
        VelmoraProcess app(executable, environment());
        EXPECT_EQ(app.waitForExit(15s), 1) << app.output();
        EXPECT_THAT(app.output(), ::testing::HasSubstr("other users can write to it"));
    }
    // The instance lock cannot be opened: never run unguarded.
    ::chmod(shared.c_str(), 0700);
    std::filesystem::create_directory(shared / "instance.lock");
    {
        VelmoraProcess app(executable, environment());
        EXPECT_EQ(app.waitForExit(15s), 1) << app.output();
        EXPECT_THAT(app.output(), ::testing::HasSubstr("cannot take the instance lock"));
    }
}

// What a test's commands leave running (as xclip stays to serve its copy) is ended at its end;
// the programs of others (another test program's xclip on the same display) are left alone.
TEST(OwnProcessGroupsTest, EndsWhatItsCommandsLeftRunningAndNothingElse) {
    std::string sleepProgram = "/bin/sleep";
    std::string seconds = "600";
    char* argv[] = {sleepProgram.data(), seconds.data(), nullptr};
    pid_t other = 0;
    ASSERT_EQ(::posix_spawn(&other, sleepProgram.c_str(), nullptr, nullptr, argv, environ), 0);

    OwnProcessGroups groups;
    ASSERT_EQ(groups.run("sleep 600 >/dev/null 2>&1 &"), 0);
    EXPECT_TRUE(groups.anyRunning()) << "the command's shell has gone and left its sleep running";
    EXPECT_TRUE(groups.endAll());
    EXPECT_FALSE(groups.anyRunning());

    int status = 0;
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "a program this test did not start is still running";
    ::kill(other, SIGKILL);
    (void)::waitpid(other, &status, 0);
}

} // namespace
} // namespace velmora::testing
