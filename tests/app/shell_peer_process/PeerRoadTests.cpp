// Two real instances of the application on this machine, as two nearby
// computers: each on a desktop, data folder, D-Bus session and keyring of its
// own, with local pairing enabled and nearby sync chosen, finding each other
// through a shared rendezvous folder. They pair by code the way people do it
// (one shows the code, the other types it in, both confirm that their
// verification codes match), then a copy, an edit and a delete travel both ways
// and are checked where a person sees them: the popup's list and its search.
//
// What the road uses of the application: the settings window's pairing pane
// ("Velmora Settings"; the code entry focused when it opens idle, Return pairs
// with the typed code, Alt+S shows a code, Alt+M confirms the match, the log
// line "Paired with nearby computer <name>"), and nearby sync chosen
// ("sync.backend" is "multipeer") over nearbyNetworkForThisRun().
// How long a hop takes: a copy is pushed 2 s after it is made, and what a paired
// instance pushes starts a pass on the receiving one at once; the polls (every
// 30 s, widening while idle) only catch what those missed.

#include "tests/app/shell_peer_process/SyncRoads.hpp"
#include "tests/support/FileWatch.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace velmora::testing {
namespace {

// A hop takes seconds; the limit is a loaded machine's, and what never arrives fails at it.
constexpr auto syncHopLimit = 150s;

class PeerInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
        a = std::make_unique<PeerInstance>("Velmora Test A", rendezvous.path());
        b = std::make_unique<PeerInstance>("Velmora Test B", rendezvous.path());
    }

    void TearDown() override {
        // The session scripts end each keyring and bus once their application has gone.
        b.reset();
        a.reset();
    }

    void startBoth() {
        ASSERT_TRUE(a->start()) << a->output();
        ASSERT_TRUE(b->start()) << b->output();
    }

    static ::testing::AssertionResult quits(PeerInstance& instance) {
        const auto status = instance.stop();
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit status " << (status ? std::to_string(*status) : "none");
    }

    static std::string environmentValue(pid_t pid, const std::string& name) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
        std::string entry;
        while (std::getline(file, entry, '\0')) {
            if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
        }
        return {};
    }

    // The tests read the windows of two desktops while the applications open and close them.
    const VanishedWindowErrorsIgnored vanishedWindows;
    TemporaryFolder rendezvous;
    std::unique_ptr<PeerInstance> a;
    std::unique_ptr<PeerInstance> b;
};

TEST_F(PeerInstancesTest, TwoInstancesRunSideBySideEachWithItsOwnKeyringAndDesktop) {
    startBoth();
    if (HasFatalFailure()) return;

    // Each application talks to a session bus (and so a keyring) of its own, not the test's.
    const auto busA = environmentValue(a->appPID(), "DBUS_SESSION_BUS_ADDRESS");
    const auto busB = environmentValue(b->appPID(), "DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(busA.empty());
    EXPECT_FALSE(busB.empty());
    EXPECT_NE(busA, busB);
    if (const char* own = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        EXPECT_NE(busA, own);
        EXPECT_NE(busB, own);
    }
    EXPECT_EQ(environmentValue(a->appPID(), "VELMORA_KEYRING_AVAILABLE"), "1") << a->output();
    EXPECT_EQ(environmentValue(b->appPID(), "VELMORA_KEYRING_AVAILABLE"), "1") << b->output();

    // A copy on one desktop is kept by that instance only. Each instance takes its copies in
    // turn, so its outcome for a later copy of its own comes after anything it made of the other
    // desktop's earlier one: B's first copy follows A's, and A's second follows B's.
    ASSERT_TRUE(a->copyCaptured("Harbour crane schedule")) << a->output();
    ASSERT_TRUE(b->copyCaptured("Lighthouse keeper rota")) << b->output();
    EXPECT_EQ(b->count("Copy outcome:"), 1u) << b->output();
    ASSERT_TRUE(a->copyCaptured("Harbour crane schedule, second shift")) << a->output();
    EXPECT_EQ(a->count("Copy outcome:"), 2u) << a->output();

    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

TEST_F(PeerInstancesTest, ACodeOnScreenIsReadOffTheActiveWindowAsAPersonReadsIt) {
    // A window showing digits in large type, as the settings window shows a pairing code.
    VelmoraProcess window(VELMORA_PASTE_TARGET_WINDOW, {{"DISPLAY", a->desktop().name()}, {"QT_SCALE_FACTOR", "3"}});
    ASSERT_TRUE(window.waitForLine("focused ", 20s)) << window.output();
    ASSERT_TRUE(a->waitForActiveWindow([](unsigned long active) { return active != 0; }));
    typeKeys(a->display(), "code 482 913");
    ASSERT_TRUE(window.waitForLine("text: code 482 913", 10s)) << window.output();
    ASSERT_TRUE(a->activeWindowSettles()) << "the window did not come to rest";

    EXPECT_EQ(sixDigitCode(a->readActiveWindow()), "482913");
    EXPECT_EQ(sixDigitCode({"Pairing code", "Code 104 277"}), "104277");
    EXPECT_EQ(sixDigitCode({"Code 1042770"}), std::nullopt) << "seven digits are no code";
    EXPECT_EQ(sixDigitCode({"no digits here"}), std::nullopt);
    EXPECT_EQ(verificationCode({"502677", "Verification code: 4dd4o4 bbada4", "| Codes Match |"}), "4dd4o4bbada4");
    EXPECT_EQ(verificationCode({"Pairing code", "Code 104 277",
                                "shows a six-digit code, the other enters it, and both then show the same verification "
                                "code for you to compare."}),
              std::nullopt)
        << "neither a pairing code nor the help text is a verification code";
    EXPECT_EQ(verificationCode({"Verification code:"}), std::nullopt) << "a label without its code";
}

// The road: pairing by code, then copies, edits and deletes both ways.
class PeerRoadTest : public PeerInstancesTest {
protected:
    void pairBoth() {
        const auto outcome = pairByCode(*a, *b);
        if (outcome.settingsMissing) GTEST_SKIP() << "waits on the settings window's pairing pane";
        ASSERT_TRUE(outcome.paired) << outcome.failure << "\n" << a->output() << "\n" << b->output();
        // Each instance's link announces itself in the shared rendezvous (once it has started
        // again for sync after the pairing).
        std::size_t entries = 0;
        waitForFolder(
            rendezvous.path(),
            [&] {
                entries = 0;
                for (const auto& entry : std::filesystem::directory_iterator(rendezvous.path())) {
                    entries += entry.path().extension() == ".peer";
                }
                return entries >= 2;
            },
            40s);
        EXPECT_GE(entries, 2u);
    }

    // A copy, an edit and a delete from A to B, then from B to A; then both quit.
    void syncBothWaysThenQuit() {
        copyEditDelete(*a, *b, "Harbour crane schedule", "revised", syncHopLimit);
        if (HasFatalFailure()) return;
        copyEditDelete(*b, *a, "Lighthouse keeper rota", "amended", syncHopLimit);
        if (HasFatalFailure()) return;

        // Every clip that arrived is searched by its text: none is reported as an overview that did not open.
        for (const PeerInstance* side : {a.get(), b.get()}) {
            EXPECT_EQ(side->output().find("are not searched by text"), std::string::npos) << side->output();
        }
        EXPECT_TRUE(quits(*a)) << a->output();
        EXPECT_TRUE(quits(*b)) << b->output();
    }
};

// The same copies, edits and deletes between two instances whose keyrings already hold
// their pairing (stored through the application's own store before each starts), so the
// sync road is covered apart from the pairing window.
TEST_F(PeerRoadTest, TwoInstancesPairedEarlierSyncACopyAnEditAndADeleteBothWays) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey})) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    EXPECT_TRUE(a->waitForLine("a test rendezvous folder is in use", 1s)) << a->output();

    syncBothWaysThenQuit();
}

// The copies each pass pushed, over the "sync completed" lines of `log` after the first `skipped`.
std::int64_t pushedAfter(const std::string& log, std::size_t skipped) {
    static const std::regex completed("sync completed.*pushed=(\\d+)");
    std::istringstream lines(log);
    std::int64_t pushed = 0;
    std::size_t seen = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, completed)) continue;
        if (seen++ >= skipped) pushed += std::stoll(match[1]);
    }
    return pushed;
}

// A computer that restarts is sent only what it lacks, and sends nothing the other holds: after
// their passes both say what they hold, so the clip copied on A while B was away is the one copy
// pushed, not the whole history again.
TEST_F(PeerRoadTest, AComputerThatRestartsIsSentOnlyTheClipsItLacks) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey}, 30)) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 30 of 30 clips", syncHopLimit)) << b->output();
    closePopup(*b);

    ASSERT_TRUE(quits(*b)) << b->output();
    const std::string heard = "A paired computer holds ";
    const std::size_t passesBefore = a->count("sync completed");
    const std::size_t heardBefore = a->count(heard);
    ASSERT_TRUE(a->copyCaptured("Pilot boarding at the north pier")) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    EXPECT_TRUE(b->waitForLine("Loaded 30 clipboard items from history", 20s)) << b->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 31 of 31 clips", syncHopLimit)) << b->output();
    closePopup(*b);
    // Each heard what the other holds, and B passed once more after that.
    ASSERT_TRUE(a->waitForLine(heard, syncHopLimit, heardBefore + 1)) << a->output();
    ASSERT_TRUE(b->waitForLine(heard, syncHopLimit)) << b->output();
    const auto passesSinceHeard = b->count("sync completed") + 1;
    ASSERT_TRUE(b->waitForLine("sync completed", syncHopLimit, passesSinceHeard)) << b->output();
    EXPECT_EQ(a->count("said nothing of what it holds") + b->count("said nothing of what it holds"), 0u);

    EXPECT_EQ(pushedAfter(a->output(), passesBefore), 1) << a->output();
    EXPECT_EQ(pushedAfter(b->output(), 0), 0) << b->output();
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// A clip deleted on A while B is quit is deleted on B once B is back, though the link comes up
// while B's history still loads: the deletion waits for the load and is applied to the loaded
// history. Both hold the same 400 clips (as two computers in sync); A deletes the newest, and B's
// popup then counts 399, after the deletion was applied to a clip B held.
TEST_F(PeerRoadTest, AClipDeletedWhileTheOtherComputerIsQuitIsDeletedThereWhenItComesBack) {
    constexpr std::int64_t stored = 400;
    const std::string before = " of 400 clips";
    const std::string after = " of 399 clips";
    const std::string applied = "Applied peer deletions: 1 of 1 held locally";
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey}, stored)) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey}, stored)) << b->output();
    const std::string heard = "A paired computer holds ";
    ASSERT_TRUE(a->waitForLine(heard, syncHopLimit)) << a->output();
    ASSERT_TRUE(b->waitForLine(heard, syncHopLimit)) << b->output();
    ASSERT_TRUE(quits(*b)) << b->output();

    ASSERT_TRUE(popupEventuallyShows(*a, before, 20s)) << a->output();
    // A pass's end: completed, or failed for want of a computer to reach.
    const auto passesEnded = [&] { return a->count("sync completed") + a->count("sync pass failed"); };
    const auto passes = passesEnded();
    // Ctrl+Delete on the chosen clip, the newest.
    pressKeys(a->display(), {XK_Control_L, XK_Delete});
    ASSERT_TRUE(pollUntil([&] { return a->lastLineContaining("Popup list shows ").find(after) != std::string::npos; },
                          20s, 50ms))
        << a->output();
    closePopup(*a);
    // A has passed since (B is away): the deletion is owed to B.
    ASSERT_TRUE(pollUntil([&] { return passesEnded() > passes; }, syncHopLimit, 100ms)) << a->output();

    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    ASSERT_TRUE(b->waitForLine(applied, syncHopLimit)) << b->output() << "\n" << a->output();
    EXPECT_EQ(b->count("Applied peer deletions: 0 of"), 0u) << b->output();
    EXPECT_TRUE(popupEventuallyShows(*b, after, syncHopLimit)) << b->output();
    closePopup(*b);
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// Payload files gone from one computer's data folder (removed by hand, by a cleaning tool) come
// back from the other computer's copies once the two sync: the notice of lost content goes, each
// clip chosen back pastes its text byte for byte, and the same text copied again is the clip
// already held, not one more.
TEST_F(PeerRoadTest, ClipsWhosePayloadFilesWentComeBackFromTheOtherComputer) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey})) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    const std::vector<std::string> texts{"Harbour pilot roster, week 2", "Breakwater survey \u2014 north arm",
                                         "Tugboat fuel log 0417"};
    for (const std::string& text : texts) ASSERT_TRUE(a->copyCaptured(text)) << a->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 3 of 3 clips", syncHopLimit)) << b->syncOutline();
    closePopup(*b);
    ASSERT_TRUE(quits(*b)) << b->output();

    std::vector<std::filesystem::path> payloads;
    for (const auto& entry : std::filesystem::directory_iterator(b->payloadFolder())) {
        if (entry.is_regular_file() && entry.path().extension() == ".enc") payloads.push_back(entry.path());
    }
    ASSERT_EQ(payloads.size(), 3U);
    std::sort(payloads.begin(), payloads.end());
    std::filesystem::remove(payloads[0]);
    std::filesystem::remove(payloads[1]);

    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    ASSERT_TRUE(b->waitForLine("2 clips in history.sqlite lost their content", 30s)) << b->output();
    ASSERT_TRUE(b->waitForLine("No clip of the history is without its content any more", syncHopLimit))
        << b->syncOutline() << "\n" << b->output();
    EXPECT_TRUE(std::filesystem::exists(payloads[0]));
    EXPECT_TRUE(std::filesystem::exists(payloads[1]));

    for (const std::string& text : texts) {
        const std::string word = text.substr(0, text.find(' '));
        ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 3 clips", 30s, word)) << b->output();
        const auto copied = b->count("Told the user: Copied");
        pressKeys(b->display(), {XK_Return});
        ASSERT_TRUE(b->waitForLine("Told the user: Copied", 15s, copied + 1)) << b->output();
        EXPECT_TRUE(pollUntil([&] { return b->clipboardText() == text; }, 10s, 50ms))
            << b->clipboardText() << "\n" << b->output();
    }
    ASSERT_TRUE(b->copyCaptured(texts[0])) << b->output();
    EXPECT_TRUE(popupEventuallyShows(*b, "Popup list shows 3 of 3 clips", 30s)) << b->output();
    closePopup(*b);
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// A computer whose keyring came back with another key than the one its history was sealed with
// (replaced, restored from elsewhere) reads none of its clips: a deletion made meanwhile on the
// other computer is refused there, not acknowledged, and every row stays; with its own key back
// the deletion comes again and takes out the one clip.
TEST_F(PeerRoadTest, ADeletionReachingAComputerWhoseKeyringHoldsAnotherKeyWaitsForItsOwnKey) {
    constexpr std::int64_t stored = 40;
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey}, stored)) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey}, stored)) << b->output();
    const std::string heard = "A paired computer holds ";
    ASSERT_TRUE(a->waitForLine(heard, syncHopLimit)) << a->output();
    ASSERT_TRUE(b->waitForLine(heard, syncHopLimit)) << b->output();
    ASSERT_TRUE(quits(*b)) << b->output();

    ASSERT_TRUE(popupEventuallyShows(*a, " of 40 clips", 20s)) << a->output();
    pressKeys(a->display(), {XK_Control_L, XK_Delete});
    ASSERT_TRUE(
        pollUntil([&] { return a->lastLineContaining("Popup list shows ").find(" of 39 clips") != std::string::npos; },
                  20s, 50ms))
        << a->output();
    closePopup(*a);

    // The history key's item in B's keyring: its value kept aside, another key put in its place.
    const std::string item = "xdg:schema com.velmora.Keychain service com.velmora.encryption.data-protection "
                             "account encryption_key_test-v1 home data-protection access-group com.velmora.app "
                             "synchronizable false";
    const std::string keptKey = (rendezvous.path() / "b-history-key").string();
    const std::string swap = "secret-tool lookup " + item + " > '" + keptKey + "' && test -s '" + keptKey +
                             "' && head -c 32 /dev/urandom | base64 | tr -d '\\n' | secret-tool store --label=k " +
                             item;
    const std::string restore = "secret-tool store --label=k " + item + " < '" + keptKey + "'";
    const auto withKeyring = [&](const std::string& step) {
        return std::vector<std::string>{
            "/bin/sh", "-c", step + " && exec \"$0\" \"$@\"", peerPairingRecordWriter(), a->displayName(),
            frameKey,  "0"};
    };
    ASSERT_TRUE(b->startWith(withKeyring(swap), {})) << b->output();
    ASSERT_TRUE(b->waitForLine("40 history rows did not open", 60s)) << b->output();
    ASSERT_TRUE(b->waitForLine("Told the user: Velmora can't open 40 of its clips", 60s)) << b->output();
    ASSERT_TRUE(b->waitForLine("the history could not be read: 40 of its rows do not open", syncHopLimit))
        << b->output() << "\n"
        << a->output();
    EXPECT_EQ(b->count("Applied peer deletions"), 0u) << b->output();
    // Nor are A's clips taken in over rows B could not open, sealed with the other key.
    EXPECT_EQ(b->count("Ingested synced item"), 0u) << b->output();
    ASSERT_TRUE(quits(*b)) << b->output();

    ASSERT_TRUE(b->startWith(withKeyring(restore), {})) << b->output();
    ASSERT_TRUE(b->waitForLine("Applied peer deletions: 1 of 1 held locally", syncHopLimit)) << b->output() << "\n"
                                                                                             << a->output();
    EXPECT_EQ(b->count("did not open"), 0u) << b->output();
    EXPECT_TRUE(popupEventuallyShows(*b, " of 39 clips", syncHopLimit)) << b->output();
    closePopup(*b);
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// The same text copied on two computers before they were paired ends as one clip on each once
// they are, under one id: the one of the two with the smaller id, which both choose alike.
TEST_F(PeerRoadTest, TheSameTextCopiedOnBothComputersApartEndsAsOneClipUnderOneIdOnBoth) {
    const std::string text = "Ferry timetable for the winter months";
    startBoth();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(a->copyCaptured(text)) << a->output();
    ASSERT_TRUE(b->copyCaptured(text)) << b->output();
    pairBoth();
    if (IsSkipped() || HasFatalFailure()) return;

    const std::string heldLine = "Folded held item ";
    const std::string syncedLine = "Folded synced item ";
    // Whichever side held the clip with the larger id lets it give way.
    ASSERT_TRUE(pollUntil([&] { return a->count(heldLine) + b->count(heldLine) >= 1; }, syncHopLimit, 100ms))
        << a->output() << "\n"
        << b->output();
    for (PeerInstance* side : {a.get(), b.get()}) {
        EXPECT_TRUE(popupEventuallyShows(*side, "Popup list shows 1 of 1 clips", syncHopLimit))
            << a->syncOutline() << b->syncOutline() << "\n"
            << side->output();
    }
    // Every fold on either side names the same clip as the one kept.
    std::set<std::string> kept;
    std::set<std::string> folded;
    const std::regex heldFold("Folded held item (\\S+) into synced item (\\S+):");
    const std::regex syncedFold("Folded synced item (\\S+) into (\\S+):");
    for (const PeerInstance* side : {a.get(), b.get()}) {
        for (const std::string& line : {side->lastLineContaining(heldLine), side->lastLineContaining(syncedLine)}) {
            std::smatch match;
            if (std::regex_search(line, match, heldFold) || std::regex_search(line, match, syncedFold)) {
                folded.insert(match[1]);
                kept.insert(match[2]);
            }
        }
    }
    ASSERT_EQ(kept.size(), 1u) << a->output() << "\n" << b->output();
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_LT(*kept.begin(), *folded.begin());
    // Neither side sent a deletion for the clip that gave way.
    for (const PeerInstance* side : {a.get(), b.get()}) {
        EXPECT_EQ(side->count("Applied peer deletions"), 0u) << side->output();
    }
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

TEST_F(PeerRoadTest, TwoInstancesPairByCodeAndSyncACopyAnEditAndADeleteBothWays) {
    startBoth();
    if (HasFatalFailure()) return;
    pairBoth();
    if (IsSkipped() || HasFatalFailure()) return;

    syncBothWaysThenQuit();
}

// A pairing made before this run is listed in A's settings with its Forget button (the keyring
// outlives a restart); forgetting B there ends the link at once: B is refused and told why, its
// next pass says which computer forgot it, and what B copies afterwards never reaches A.
TEST_F(PeerRoadTest, APairingFromAnEarlierRunIsListedAndForgettingItStopsTheOtherComputer) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey})) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();

    ASSERT_TRUE(a->copyCaptured("Harbour crane schedule")) << a->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 1 clips", syncHopLimit))
        << "the pairing does not work to begin with\n"
        << b->output() << "\n"
        << a->output();
    closePopup(*b);

    PeerPairingOutcome opened;
    ASSERT_TRUE(openPeerSettings(*a, opened)) << opened.failure << "\n" << a->output();
    const auto lines = a->readActiveWindow();
    const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // Read off the screen: the name may come out misspelt, the button's word does not.
        return line.find("Paired with") != std::string::npos && line.find("Forget") != std::string::npos;
    });
    ASSERT_TRUE(listed) << "A's settings do not list B:\n" << ::testing::PrintToString(lines) << "\n" << a->output();

    // Alt+F presses the one Forget button; the question comes up in a window of its own, where
    // Alt+F again answers Forget (Return would answer Cancel).
    const auto settingsWindow = a->desktop().activeWindow();
    pressKeys(a->display(), {XK_Alt_L, XK_f});
    ASSERT_TRUE(a->waitForActiveWindow([&](unsigned long active) { return active != 0 && active != settingsWindow; }))
        << "Forget did not ask first\n"
        << a->output();
    ASSERT_TRUE(a->activeWindowSettles());
    const auto question = a->readActiveWindow();
    EXPECT_TRUE(std::any_of(question.begin(), question.end(), [](const std::string& line) {
        return line.find("Forget this computer") != std::string::npos;
    })) << ::testing::PrintToString(question);
    EXPECT_EQ(a->count("Forgot nearby computer"), 0u) << "forgotten before the answer";
    pressKeys(a->display(), {XK_Alt_L, XK_f});
    ASSERT_TRUE(a->waitForLine("Forgot nearby computer " + b->displayName(), 20s)) << a->output();
    ASSERT_TRUE(a->waitForActiveWindow([&](unsigned long active) { return active == settingsWindow; }));
    // The screen is read until the row has gone, up to a deadline.
    std::vector<std::string> after;
    const auto stillListed = [&after] {
        return std::any_of(after.begin(), after.end(),
                           [](const std::string& line) { return line.find("Paired with") != std::string::npos; });
    };
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    do {
        after = a->readActiveWindow();
    } while (stillListed() && std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(stillListed()) << ::testing::PrintToString(after);
    pressKeys(a->display(), {XK_Escape});

    // B still holds its record and tries once, but A refuses it and says why: B's status names the
    // computer that forgot it at once, from a pass the refusal itself started (not at B's next
    // poll, minutes later), before B copies anything.
    const std::string refused = "\u201C" + a->displayName() + "\u201D has forgotten its pairing with this computer";
    EXPECT_TRUE(b->waitForLine(a->displayName() + " refused this computer", 30s)) << b->output();
    EXPECT_TRUE(b->waitForLine("a paired computer refused this one", 10s)) << b->output();
    EXPECT_TRUE(b->waitForLine(refused, 60s)) << b->output() << "\n" << a->output();
    // A pass after B's copy is not a success either.
    const auto failuresBefore = b->count(refused);
    ASSERT_TRUE(b->copyCaptured("Lighthouse keeper rota")) << b->output();
    EXPECT_TRUE(b->waitForLine(refused, syncHopLimit, failuresBefore + 1)) << b->output() << "\n" << a->output();
    EXPECT_TRUE(b->waitForLine(a->displayName() + " refused this computer", 1s)) << b->output();
    // B's pass went out after its copy and reached nobody: A still has only its own clip.
    EXPECT_TRUE(popupEventuallyShows(*a, "Popup list shows 1 of 1 clips", 10s)) << a->output();
    closePopup(*a);

    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// Waits until the popup of `instance` lists `count` clips, as a person looking for the other
// computer's copies does; the popup is put away again.
::testing::AssertionResult listsClips(PeerInstance& instance, int count, std::chrono::milliseconds limit) {
    const std::string line = "Popup list shows " + std::to_string(count) + " of " + std::to_string(count) + " clips";
    const bool shown = popupEventuallyShows(instance, line, limit);
    closePopup(instance);
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << instance.displayName() << " never listed " << count << " clips\n"
                                         << instance.output();
}

// Presses Stop (Alt+T) until the pairing radio says it stopped: a press that comes before the
// window shows the Stop button of the attempt just begun does nothing, and is made again.
::testing::AssertionResult pressStop(PeerInstance& instance, std::size_t stopsBefore) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        pressKeys(instance.display(), {XK_Alt_L, XK_t});
        if (instance.waitForLine("MultipeerLinkMC stopped", 1s, stopsBefore + 1)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << instance.displayName() << ": Stop did not stop the pairing\n"
                                         << instance.output();
}

// Two pairings beside each other on one network: A and C show codes at the same time, B types
// A's code and D types C's. A computer showing a code meets only computers entering one, and one
// entering a code meets only a computer showing one: none is told that no computer showing its
// code is nearby. (Which of the two showing computers a typing one meets first is the network's
// order; a pair that met across shows codes that differ, which its users refuse.)
TEST_F(PeerRoadTest, TwoPairingsAtOnceMeetOnlyComputersOfTheOtherSide) {
    PeerInstance c("Velmora Test C", rendezvous.path());
    PeerInstance d("Velmora Test D", rendezvous.path());
    startBoth();
    ASSERT_TRUE(c.start()) << c.output();
    ASSERT_TRUE(d.start()) << d.output();
    PeerPairingOutcome opened;
    for (PeerInstance* instance : {a.get(), b.get(), &c, &d}) {
        ASSERT_TRUE(openPeerSettings(*instance, opened)) << opened.failure << "\n" << instance->output();
    }
    pressKeys(a->display(), {XK_Alt_L, XK_s});
    pressKeys(c.display(), {XK_Alt_L, XK_s});
    std::optional<std::string> codeOfA, codeOfC;
    pollUntil([&] { return (codeOfA = sixDigitCode(a->readActiveWindow())).has_value(); }, 20s, 500ms);
    pollUntil([&] { return (codeOfC = sixDigitCode(c.readActiveWindow())).has_value(); }, 20s, 500ms);
    ASSERT_TRUE(codeOfA && codeOfC) << "no code on A's or C's screen";
    typeKeys(b->display(), *codeOfA);
    typeKeys(d.display(), *codeOfC);
    pressKeys(b->display(), {XK_Return});
    pressKeys(d.display(), {XK_Return});

    const std::string entering = "Entering a pairing code: looking for the computer showing it";
    ASSERT_TRUE(b->waitForLine(entering, 20s)) << b->output();
    ASSERT_TRUE(d.waitForLine(entering, 20s)) << d.output();
    // Each computer entering a code connects to one showing a code.
    const auto metOneOf = [](PeerInstance& instance, std::initializer_list<const PeerInstance*> others) {
        return std::any_of(others.begin(), others.end(), [&](const PeerInstance* other) {
            return instance.count("peer " + other->displayName() + " is connected") > 0;
        });
    };
    const auto met = [](PeerInstance& instance, const PeerInstance& other) {
        return instance.count("peer " + other.displayName() + " is connected") > 0;
    };
    EXPECT_TRUE(pollUntil(
        [&] {
            return metOneOf(*b, {a.get(), &c}) && metOneOf(d, {a.get(), &c});
        },
        60s, 250ms))
        << b->output() << "\n"
        << d.output();
    EXPECT_FALSE(met(*a, c) || met(c, *a)) << "the two computers showing codes met\n" << a->output();
    EXPECT_FALSE(met(*b, d) || met(d, *b)) << "the two computers entering codes met\n" << b->output();
    // Past the time a computer entering a code gives up when it meets none showing one.
    const std::string noneFound = "No computer showing the pairing code was found";
    EXPECT_FALSE(b->waitForLine(noneFound, 20s)) << b->output();
    EXPECT_EQ(d.count(noneFound), 0u) << d.output();
    EXPECT_FALSE(met(*a, c) || met(c, *a)) << a->output();
    EXPECT_FALSE(met(*b, d) || met(d, *b)) << b->output();

    for (PeerInstance* instance : {a.get(), b.get(), &c, &d}) {
        pressKeys(instance->display(), {XK_Escape});
        EXPECT_TRUE(quits(*instance)) << instance->output();
    }
}

// A computer paired with another, both on and connected, pairs with a third by code: the pairing
// goes through beside the link, and afterwards copies reach the inviting computer from both.
TEST_F(PeerRoadTest, AThirdComputerPairsWhileTheFirstTwoAreConnectedAndBothLinksCarryCopies) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey})) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    ASSERT_TRUE(a->copyCaptured("Harbour crane schedule")) << a->output();
    ASSERT_TRUE(listsClips(*b, 1, syncHopLimit)) << "A and B are not connected to begin with\n" << a->output();

    PeerInstance c("Velmora Test C", rendezvous.path());
    ASSERT_TRUE(c.start()) << c.output();
    const auto outcome = pairByCode(*a, c);
    if (outcome.settingsMissing) GTEST_SKIP() << "waits on the settings window's pairing pane";
    ASSERT_TRUE(outcome.paired) << outcome.failure << "\n" << a->output() << "\n" << c.output() << "\n" << b->output();

    ASSERT_TRUE(c.copyCaptured("Lighthouse keeper rota")) << c.output();
    EXPECT_TRUE(listsClips(*a, 2, syncHopLimit)) << c.output();
    ASSERT_TRUE(b->copyCaptured("Ferry timetable")) << b->output();
    EXPECT_TRUE(listsClips(*a, 3, syncHopLimit)) << b->output();

    EXPECT_TRUE(quits(c)) << c.output();
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// Two computers that each sync with another already (A with B, C with D, through their keyrings)
// pair by code: B and C connect at once, beside the links that stand, and a copy on C reaches B
// directly, the only way there is between them; what B held reaches C, and through C reaches D.
TEST_F(PeerRoadTest, TwoComputersAlreadySyncingWithOthersPairAndConnectAtOnce) {
    const auto keyAB = randomFrameKeyHex();
    const auto keyCD = randomFrameKeyHex();
    PeerInstance c("Velmora Test C", rendezvous.path());
    PeerInstance d("Velmora Test D", rendezvous.path());
    ASSERT_TRUE(a->start(std::pair{b->displayName(), keyAB})) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), keyAB})) << b->output();
    ASSERT_TRUE(c.start(std::pair{d.displayName(), keyCD})) << c.output();
    ASSERT_TRUE(d.start(std::pair{c.displayName(), keyCD})) << d.output();
    ASSERT_TRUE(a->copyCaptured("Harbour crane schedule")) << a->output();
    ASSERT_TRUE(listsClips(*b, 1, syncHopLimit)) << "A and B are not connected to begin with";
    ASSERT_TRUE(d.copyCaptured("Lighthouse keeper rota")) << d.output();
    ASSERT_TRUE(listsClips(c, 1, syncHopLimit)) << "C and D are not connected to begin with";

    const auto outcome = pairByCode(*b, c);
    if (outcome.settingsMissing) GTEST_SKIP() << "waits on the settings window's pairing pane";
    ASSERT_TRUE(outcome.paired) << outcome.failure << "\n" << b->output() << "\n" << c.output();
    EXPECT_TRUE(b->waitForLine("peer " + c.displayName() + " is connected", 20s)) << b->output();

    ASSERT_TRUE(c.copyCaptured("Ferry timetable")) << c.output();
    EXPECT_TRUE(listsClips(*b, 3, syncHopLimit)) << c.output();
    EXPECT_TRUE(listsClips(d, 3, syncHopLimit)) << c.output();

    EXPECT_TRUE(quits(d)) << d.output();
    EXPECT_TRUE(quits(c)) << c.output();
    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// A pairing started and stopped half-way, on the joining side (a wrong code, Pair, Stop) and on
// the inviting side (Show Code, Stop), leaves the link between two paired computers as it was:
// copies still cross both ways.
TEST_F(PeerRoadTest, APairingStoppedHalfWayOnEitherSideLeavesTheLinkCarryingCopiesBothWays) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey})) << a->output();
    ASSERT_TRUE(b->start(std::pair{a->displayName(), frameKey})) << b->output();
    ASSERT_TRUE(a->copyCaptured("Harbour crane schedule")) << a->output();
    ASSERT_TRUE(listsClips(*b, 1, syncHopLimit)) << "A and B are not connected to begin with\n" << a->output();

    // Each attempt starts a pairing radio of its own and stops it; the lines say when.
    const std::string started = "MultipeerLinkMC started for";
    PeerPairingOutcome opened;
    ASSERT_TRUE(openPeerSettings(*b, opened)) << opened.failure << "\n" << b->output();
    auto starts = b->count(started);
    auto stops = b->count("MultipeerLinkMC stopped");
    typeKeys(b->display(), "000000");
    pressKeys(b->display(), {XK_Return});
    ASSERT_TRUE(b->waitForLine(started, 20s, starts + 1)) << b->output();
    ASSERT_TRUE(pressStop(*b, stops));
    pressKeys(b->display(), {XK_Escape});

    ASSERT_TRUE(openPeerSettings(*a, opened)) << opened.failure << "\n" << a->output();
    starts = a->count(started);
    stops = a->count("MultipeerLinkMC stopped");
    pressKeys(a->display(), {XK_Alt_L, XK_s});
    ASSERT_TRUE(a->waitForLine(started, 20s, starts + 1)) << a->output();
    ASSERT_TRUE(pressStop(*a, stops));
    pressKeys(a->display(), {XK_Escape});

    ASSERT_TRUE(b->copyCaptured("Lighthouse keeper rota")) << b->output();
    EXPECT_TRUE(listsClips(*a, 2, syncHopLimit)) << b->output();
    ASSERT_TRUE(a->copyCaptured("Ferry timetable")) << a->output();
    EXPECT_TRUE(listsClips(*b, 3, syncHopLimit)) << a->output();

    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// The TCP sockets process `pid` listens on, as "address:port" in the kernel's hexadecimal: its
// socket descriptors matched against the listening entries of /proc/net/tcp and tcp6.
std::vector<std::string> listeningSocketsOf(pid_t pid) {
    std::set<std::string> inodes;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // the header
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // 0A: LISTEN.
            if (state == "0A" && inodes.contains(inode)) listening.push_back(local);
        }
    }
    return listening;
}

// Until `instance` listens on `count` sockets; what it listens on at the limit.
::testing::AssertionResult listensOn(PeerInstance& instance, std::size_t count) {
    std::vector<std::string> sockets;
    if (pollUntil([&] { return (sockets = listeningSocketsOf(instance.appPID())).size() == count; }, 20s, 100ms)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << instance.displayName() << " listens on "
                                         << ::testing::PrintToString(sockets) << ", not on " << count << " sockets";
}

// The sockets a computer listens on: the sync link's while nearby sync is on, the pairing
// radio's only while a pairing runs, and none once sync is switched off.
TEST_F(PeerRoadTest, TheLinkListensOnlyWhileNearbySyncIsOnAndThePairingRadioOnlyWhileItPairs) {
    const auto frameKey = randomFrameKeyHex();
    ASSERT_TRUE(a->start(std::pair{b->displayName(), frameKey})) << a->output();
    // The first pass starts the sync link.
    ASSERT_TRUE(a->waitForLine("MultipeerLinkMC started for", 90s)) << a->output();
    EXPECT_TRUE(listensOn(*a, 1));

    PeerPairingOutcome opened;
    ASSERT_TRUE(openPeerSettings(*a, opened)) << opened.failure << "\n" << a->output();
    const auto starts = a->count("MultipeerLinkMC started for");
    const auto stops = a->count("MultipeerLinkMC stopped");
    pressKeys(a->display(), {XK_Alt_L, XK_s});
    ASSERT_TRUE(a->waitForLine("MultipeerLinkMC started for", 20s, starts + 1)) << a->output();
    EXPECT_TRUE(listensOn(*a, 2)) << "the pairing radio listens beside the sync link";
    ASSERT_TRUE(pressStop(*a, stops));
    EXPECT_TRUE(listensOn(*a, 1)) << "the stopped radio no longer listens";

    // Shift+Tab walks back from the code entry to the sync choice "Off"; Space chooses it. The
    // focus moves the stopped pairing made may still be coming in, so a key can land one control
    // further than the walk meant: the choice the window logs says whether Space chose "Off", and
    // the walk goes again from wherever the focus is (forward from "Nearby Computers", which comes
    // just before it) until it did.
    const std::string focusLine = "Settings focus on ";
    const auto focused = [&] {
        const auto line = a->lastLineContaining(focusLine);
        const auto at = line.find(focusLine);
        return at == std::string::npos ? std::string() : line.substr(at + focusLine.size());
    };
    const auto stopsBeforeOff = a->count("MultipeerLinkMC stopped");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool choseOff = false;
    while (!choseOff && std::chrono::steady_clock::now() < deadline) {
        const auto moves = a->count(focusLine);
        if (focused() == "Off") {
            const auto choices = a->count("Sync choice: off");
            pressKeys(a->display(), {XK_space});
            choseOff = a->waitForLine("Sync choice: off", 5s, choices + 1);
            continue;
        }
        if (focused() == "Nearby Computers") {
            pressKeys(a->display(), {XK_Tab});
        } else {
            pressKeys(a->display(), {XK_Shift_L, XK_Tab});
        }
        a->waitForLine(focusLine, 2s, moves + 1);
    }
    ASSERT_TRUE(choseOff) << a->output();
    ASSERT_TRUE(a->waitForLine("MultipeerLinkMC stopped", 20s, stopsBeforeOff + 1)) << a->output();
    EXPECT_TRUE(listensOn(*a, 0)) << "sync is off";

    EXPECT_TRUE(quits(*a)) << a->output();
}

} // namespace
} // namespace velmora::testing
