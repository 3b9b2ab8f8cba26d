// Two real instances of the application signed in to one account, syncing through the test
// account service: each on a desktop, data folder, D-Bus session and keyring of its own, in test
// mode so that its outside requests reach the service on loopback (trusting only its authority).
// Each instance's session is put on its keyring before it starts, by the seed helper acting as
// the program would have left it (signed in, the vault key held); the first to join makes the
// account's vault key. Then a copy, an edit and a delete travel both ways, and are checked where
// a person sees them: the popup's list and its search.
//
// How long a hop takes: the account backend runs a pass shortly after a change and when the
// popup opens (at most once a minute), so the receiver's next opening of the popup pulls; a
// receiver that only sits pulls on its cadence (30 s, widening to 5 min while nothing moves).

#include "platform/foundation/DefaultsValue.hpp"
#include "tests/app/account_sync_process/AccountDeployment.hpp"
#include "tests/app/shell_peer_process/SyncRoads.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <sstream>

namespace velmora::testing {
namespace {

constexpr auto accountHopLimit = 150s;
// A 20 MiB image is captured, sealed and uploaded before it can be pulled, and the receiver's
// popup pulls at most once a minute: on a loaded two-core machine under the sanitisers that takes
// minutes (about 90 s here alone on two cores; a shared runner has been several times slower).
constexpr auto imageHopLimit = 720s;
// Reading the 20 MiB picture off the clipboard and sealing it, on such a machine.
constexpr auto imageCaptureLimit = 240s;

// A PNG of noise that does not compress: `width` × `height` RGB pixels, about 3 bytes each.
std::string noisePNG(std::uint32_t width, std::uint32_t height) {
    std::mt19937 random(20261220);
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0'); // no filter
        for (std::uint32_t x = 0; x < 3 * width; ++x) raw.push_back(static_cast<char>(random() & 0xffu));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_NO_COMPRESSION);
    packed.resize(packedSize);
    const auto bigEndian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const auto chunk = [&](const char* type, const std::string& data) {
        std::string typed = std::string(type, 4) + data;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(static_cast<std::uint32_t>(crc));
    };
    const std::string header = bigEndian(width) + bigEndian(height) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", {});
}
// What an instance said about its passes, its captures and its troubles, with the arrival times,
// from its `skipLines`th line on: a failure's report stays short enough to be read whole where a
// full log would be cut.
std::string passesAndTroubles(const PeerInstance& instance, std::size_t skipLines = 0) {
    static constexpr const char* marks[] = {"(Sync)",        "(AccountSync)", "[error]",         "[warning]",
                                            "capture.store", "Ingested",      "Extracted image", "ocr.recognize"};
    std::string out = "--- " + instance.displayName() + "\n";
    std::istringstream lines(instance.output());
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        if (number++ < skipLines) continue;
        if (std::any_of(std::begin(marks), std::end(marks),
                        [&](const char* mark) { return line.find(mark) != std::string::npos; })) {
            out += line + "\n";
        }
    }
    return out;
}

// How many lines an instance has said so far.
std::size_t linesSaid(const PeerInstance& instance) {
    const std::string output = instance.output();
    return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
}

// The routes of the service's last `most` requests, in arrival order.
std::string requestsSeen(const TestAccountService& service, std::size_t most = 1000) {
    std::string out = "--- the service saw\n";
    const auto requests = service.requests();
    for (std::size_t i = requests.size() > most ? requests.size() - most : 0; i < requests.size(); ++i) {
        out += requests[i].method + " " + requests[i].path + "\n";
    }
    return out;
}

const std::string accountEmail = "two-computers@velmora.test";

#if defined(VELMORA_ACCOUNT_SESSION_SEED)

class AccountSyncRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
        service =
            std::make_unique<TestAccountService>(serviceFolder.path() / "state.sqlite", serviceFolder.path() / "tls");
        service->start();
        // The seed signs in with this auth hash.
        service->createUser(accountEmail, std::string(64, 'b'), true);
        a = std::make_unique<PeerInstance>("Velmora Account A", rendezvous.path());
        b = std::make_unique<PeerInstance>("Velmora Account B", rendezvous.path());
        for (PeerInstance* instance : {a.get(), b.get()}) configure(*instance);
    }

    void TearDown() override {
        b.reset();
        a.reset();
        if (service) service->stop();
    }

    // The account service the instance is deployed with, and account sync chosen and on.
    void configure(PeerInstance& instance) {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(instance.settingsFile()));
        deployAccountService(settings, service->settings());
        settings.set("sync.backend", DefaultsValue(std::string("account")));
        settings.set("sync.accountSyncEnabled", DefaultsValue(true));
    }

    // Signs the instance in on its own keyring, then starts it in test mode against the service.
    bool startSignedIn(PeerInstance& instance) {
        const std::string port = std::to_string(service->port());
        const std::string ca = service->caFile().string();
        return instance.startWith(
            {VELMORA_ACCOUNT_SESSION_SEED, "join", "--port", port, "--ca", ca, "--email", accountEmail,
             "--vault-key-file", (keyFolder.path() / "vault-key").string()},
            {"--testing", "--testing-egress-port=" + port, "--testing-egress-ca=" + ca, "--testing-account-keyring"});
    }

    static ::testing::AssertionResult quits(PeerInstance& instance) {
        const auto status = instance.stop();
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit status " << (status ? std::to_string(*status) : "none");
    }

    TemporaryFolder serviceFolder;
    TemporaryFolder keyFolder;
    TemporaryFolder rendezvous;
    std::unique_ptr<TestAccountService> service;
    std::unique_ptr<PeerInstance> a;
    std::unique_ptr<PeerInstance> b;
};

TEST_F(AccountSyncRoadTest, TwoComputersOfOneAccountSyncACopyAnEditAndADeleteBothWays) {
    ASSERT_TRUE(startSignedIn(*a)) << a->output();
    ASSERT_TRUE(startSignedIn(*b)) << b->output();
    for (PeerInstance* instance : {a.get(), b.get()}) {
        EXPECT_TRUE(instance->waitForLine("Account Vault Key restored from this computer", 30s)) << instance->output();
    }

    copyEditDelete(*a, *b, "Harbour crane schedule", "revised", accountHopLimit);
    if (HasFatalFailure()) return;
    copyEditDelete(*b, *a, "Lighthouse keeper rota", "amended", accountHopLimit);
    if (HasFatalFailure()) return;

    // A 20 MiB image travels through the service's storage, one way and then the other.
    const std::string image = noisePNG(2600, 2700);
    ASSERT_GT(image.size(), 20u * 1024 * 1024);
    // How many pulls each computer has logged so far (the text clips' hops).
    std::map<PeerInstance*, std::size_t> pullsOn{{a.get(), a->count("sync completed — pulled=1")},
                                                 {b.get(), b->count("sync completed — pulled=1")}};
    for (auto [from, to] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
        const auto file = keyFolder.path() / "image.png";
        std::ofstream(file, std::ios::binary) << image;
        // The report of a failed hop starts where the copy was made, the sender's side first.
        const std::size_t fromSaid = linesSaid(*from);
        const std::size_t toSaid = linesSaid(*to);
        ASSERT_TRUE(from->copyFileCaptured(file, "image/png", imageCaptureLimit))
            << "the image was not captured on " << from->displayName() << "\n"
            << passesAndTroubles(*from, fromSaid);
        ASSERT_TRUE(popupEventuallyShows(*to, "Popup list shows 1 of 1 clips", imageHopLimit))
            << "the image did not reach " << to->displayName() << "\n"
            << passesAndTroubles(*from, fromSaid) << passesAndTroubles(*to, toSaid) << requestsSeen(*service, 60);
        closePopup(*to);
        // It went as a storage object, not inline.
        const auto records = service->syncRecords(*service->accountID(accountEmail));
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const TestAccountServiceSyncRecord& record) {
            return record.stored && record.size > 20 * 1024 * 1024;
        }));
        // Deleted where it arrived, once the pass that brought it is over, so the next hop starts
        // from empty histories again; the deletion is on the service once that computer's pass
        // has sent it.
        ASSERT_TRUE(to->waitForLine("sync completed — pulled=1", accountHopLimit, ++pullsOn[to])) << to->output();
        const std::size_t deletionsBefore = to->count("sync completed — pulled=0 pushed=0 deleted=1");
        // The popup lists the 20 MiB picture again; on a loaded machine under the sanitisers its row
        // takes a while, and so does its deletion.
        ASSERT_TRUE(popupEventuallyShows(*to, "Popup list shows 1 of 1 clips", 60s)) << to->output();
        ASSERT_TRUE(deleteChosenClip(*to, 120s)) << to->output();
        closePopup(*to);
        ASSERT_TRUE(
            to->waitForLine("sync completed — pulled=0 pushed=0 deleted=1", accountHopLimit, deletionsBefore + 1))
            << to->output();
        ASSERT_TRUE(popupEventuallyShows(*from, "Popup list shows 0 of 0 clips", accountHopLimit))
            << "the image's deletion did not reach " << from->displayName() << "\n"
            << from->output() << "\n--- " << to->displayName() << "\n"
            << to->output();
        closePopup(*from);
    }
    // Everything went through the service: pushes from both computers, deletions with witnesses.
    EXPECT_FALSE(service->requests("/functions/v1/sync/push").empty());
    const auto deletions = service->requests("/functions/v1/sync/delete");
    ASSERT_FALSE(deletions.empty());
    EXPECT_NE(deletions.back().body.find("\"witnesses\""), std::string::npos);

    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// The lines `instance` has said from its `from`th on.
std::vector<std::string> linesFrom(const PeerInstance& instance, std::size_t from) {
    std::vector<std::string> lines;
    std::istringstream said(instance.output());
    std::size_t number = 0;
    for (std::string line; std::getline(said, line); ++number) {
        if (number >= from) lines.push_back(line);
    }
    return lines;
}

// The first of `lines` that holds `text`, or none.
std::optional<std::size_t> firstHolding(const std::vector<std::string>& lines, const std::string& text) {
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; });
    if (found == lines.end()) return std::nullopt;
    return static_cast<std::size_t>(found - lines.begin());
}

// The reason of each cadence reset among `lines`, before the `end`th.
std::vector<std::string> cadenceResets(const std::vector<std::string>& lines, std::size_t end) {
    static const std::string mark = "sync cadence reset to 30s \u2014 reason=";
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < std::min(end, lines.size()); ++i) {
        if (const auto at = lines[i].find(mark); at != std::string::npos)
            reasons.push_back(lines[i].substr(at + mark.size()));
    }
    return reasons;
}

// Whether every pass the instance has started has ended.
bool noPassUnderWay(const PeerInstance& instance) {
    return instance.count("sync pass started") == instance.count("sync completed") + instance.count("sync pass failed");
}

// How long an idle receiver may take to pull what is already on the service: the cadence it
// announced after its last pass (the launch makes one idle pass or two, as its triggers fall, so a
// minute or two), and the time a pass takes on a loaded machine under the sanitisers. Read once no
// pass of its own is under way: a pass that ends later may widen the cadence only after its pull.
std::chrono::seconds idleCadenceLimit(const PeerInstance& instance) {
    EXPECT_TRUE(pollUntil([&] { return noPassUnderWay(instance); }, accountHopLimit)) << "a pass did not end";
    static const std::string widened = "sync schedule widened to ";
    static const std::string reset = "sync cadence reset to 30s";
    std::chrono::seconds cadence = 30s;
    std::istringstream lines(instance.output());
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find(widened); at != std::string::npos) {
            cadence = std::chrono::seconds(std::stoll(line.substr(at + widened.size())));
        } else if (line.find(reset) != std::string::npos) {
            cadence = 30s;
        }
    }
    return cadence + 30s;
}

// B only sits: no copy, no popup, no unlock. A's copy and then A's deletion reach it all the
// same, each within one of B's pulls, and nothing on B started the pass that brought them.
TEST_F(AccountSyncRoadTest, AComputerThatOnlySitsReceivesTheOthersCopyAndDeletion) {
    ASSERT_TRUE(startSignedIn(*a)) << a->output();
    ASSERT_TRUE(startSignedIn(*b)) << b->output();
    for (PeerInstance* instance : {a.get(), b.get()}) {
        ASSERT_TRUE(instance->waitForLine("sync schedule widened to 60s", 60s)) << instance->output();
    }

    const std::size_t bSaid = linesSaid(*b);
    const std::string text = "Tide tables for the week\tHigh 06:12\r\nLow 12:40 \U0001F30A";
    ASSERT_TRUE(a->copyCaptured(text)) << a->output();
    ASSERT_TRUE(a->waitForLine("sync completed \u2014 pulled=0 pushed=1 deleted=0", accountHopLimit)) << a->output();
    ASSERT_TRUE(b->waitForLine("sync completed \u2014 pulled=1 pushed=0 deleted=0", idleCadenceLimit(*b)))
        << "the copy did not reach the idle computer within its cadence\n"
        << passesAndTroubles(*a) << passesAndTroubles(*b, bSaid);
    {
        const auto lines = linesFrom(*b, bSaid);
        const auto pulled = firstHolding(lines, "sync completed \u2014 pulled=1");
        ASSERT_TRUE(pulled);
        EXPECT_EQ(cadenceResets(lines, *pulled), std::vector<std::string>{}) << "something on B started the pass\n"
                                                                             << passesAndTroubles(*b, bSaid);
    }

    // A deletes it; the sitting B removes it on a later pull.
    const std::size_t bSaidBeforeDeletion = linesSaid(*b);
    ASSERT_TRUE(popupEventuallyShows(*a, "Popup list shows 1 of 1 clips", 10s)) << a->output();
    ASSERT_TRUE(deleteChosenClip(*a)) << a->output();
    closePopup(*a);
    ASSERT_TRUE(a->waitForLine("sync completed \u2014 pulled=0 pushed=0 deleted=1", accountHopLimit)) << a->output();
    ASSERT_TRUE(b->waitForLine("removed 1 item(s) deleted on another device", idleCadenceLimit(*b)))
        << "the deletion did not reach the idle computer within its cadence\n"
        << passesAndTroubles(*a) << passesAndTroubles(*b, bSaidBeforeDeletion);
    {
        const auto lines = linesFrom(*b, bSaidBeforeDeletion);
        const auto removed = firstHolding(lines, "removed 1 item(s) deleted on another device");
        ASSERT_TRUE(removed);
        // The pass that pulled the copy moved data, which is no event of B's.
        for (const auto& reason : cadenceResets(lines, *removed)) {
            EXPECT_TRUE(reason.starts_with("dataMoved(")) << reason << "\n"
                                                          << passesAndTroubles(*b, bSaidBeforeDeletion);
        }
    }
    // What B shows now: the list is empty again.
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 0 of 0 clips", 10s)) << b->output();
    closePopup(*b);

    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// A deletes a clip; B, before it has heard of the deletion, edits it. The edit is newer than
// what A deleted: B keeps it and sends it back, and A takes it back.
TEST_F(AccountSyncRoadTest, AnEditMadeAfterADeletionOnTheOtherComputerSurvivesOnBoth) {
    ASSERT_TRUE(startSignedIn(*a)) << a->output();
    ASSERT_TRUE(startSignedIn(*b)) << b->output();
    for (PeerInstance* instance : {a.get(), b.get()}) {
        EXPECT_TRUE(instance->waitForLine("Account Vault Key restored from this computer", 30s)) << instance->output();
    }
    const std::string text = "Ferry timetable for the winter months";
    const std::string addition = "with the Sunday crossings";

    ASSERT_TRUE(a->copyCaptured(text)) << a->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 1 clips", accountHopLimit))
        << "the copy did not reach B\n"
        << b->output() << "\n"
        << a->output();
    closePopup(*b);
    // B must not hear of the deletion before its edit. B pulls when it sits (on a cadence that
    // widens while nothing moves) and when its popup opens (at most once a minute): once its
    // cadence is two minutes, its popup is opened (pulling nothing new) and what follows runs
    // within the minute in which neither pulls again.
    const std::string twoMinutes = "sync schedule widened to 120s";
    ASSERT_TRUE(b->waitForLine(twoMinutes, 4min, b->count(twoMinutes) + 1)) << b->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 1 clips", 10s)) << b->output();
    closePopup(*b);

    // A deletes it, and its pass takes the deletion to the service.
    const std::size_t deletions = a->count("sync completed — pulled=0 pushed=0 deleted=1");
    ASSERT_TRUE(popupEventuallyShows(*a, "Popup list shows 1 of 1 clips", 10s)) << a->output();
    ASSERT_TRUE(deleteChosenClip(*a)) << a->output();
    closePopup(*a);
    ASSERT_TRUE(a->waitForLine("sync completed — pulled=0 pushed=0 deleted=1", accountHopLimit, deletions + 1))
        << a->output();
    ASSERT_EQ(service->syncDeletions(*service->accountID(accountEmail)).size(), 1u);

    // B, not knowing, edits it: Ctrl+E opens the editor, Ctrl+S saves without pasting.
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 1 clips", 10s)) << b->output();
    const std::size_t editorsBefore = b->count("Editor has the keyboard");
    pressKeys(b->display(), {XK_Control_L, XK_e});
    ASSERT_TRUE(b->waitForLine("Editor has the keyboard", 10s, editorsBefore + 1)) << b->output();
    // The keys reach the editor in the order they were pressed, Ctrl+S after the typing.
    pressKeys(b->display(), {XK_Control_L, XK_End});
    typeKeys(b->display(), " " + addition);
    const std::size_t editsBefore = b->count("Edited item");
    pressKeys(b->display(), {XK_Control_L, XK_s});
    ASSERT_TRUE(b->waitForLine("Edited item", 10s, editsBefore + 1)) << "the edit was not saved\n" << b->output();
    closePopup(*b);
    closePopup(*b);
    // Its next pass sees the deletion, keeps the newer copy and sends it back.
    EXPECT_TRUE(b->waitForLine("sync kept 1 local item(s) newer than their remote deletion", accountHopLimit))
        << b->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 1 clips", 10s, addition))
        << "the edit was not kept on B\n"
        << b->output();
    closePopup(*b);

    // A takes the edited clip back; the service holds it and no deletion of it.
    ASSERT_TRUE(popupEventuallyShows(*a, "Popup list shows 1 of 1 clips", accountHopLimit, addition))
        << "the edit did not come back to A\n"
        << a->output() << "\n"
        << b->output();
    closePopup(*a);
    EXPECT_TRUE(a->waitForLine("sync takes back 1 item(s) changed elsewhere after their deletion here", 10s))
        << a->output();
    EXPECT_TRUE(service->syncDeletions(*service->accountID(accountEmail)).empty());
    EXPECT_EQ(service->syncRecords(*service->accountID(accountEmail)).size(), 1u);

    EXPECT_TRUE(quits(*a)) << a->output();
    EXPECT_TRUE(quits(*b)) << b->output();
}

// A pass fails and backs off, then the service ends the account's sessions and the computer
// signs out locally. From then on a pass is tried only when something happens, and each one
// that is tried is turned away once: the log does not fill with skipped passes.
TEST_F(AccountSyncRoadTest, AfterTheServiceEndsTheSessionNoPassesAreTriedUntilSomethingHappens) {
    ASSERT_TRUE(startSignedIn(*a)) << a->output();
    ASSERT_TRUE(a->waitForLine("sync schedule widened to 60s", 60s)) << a->output();
    const std::size_t aSaid = linesSaid(*a);

    // The pull the service turns away is the copy's pass's: the copy has asked for its pass (which
    // runs once the copy's debounce is over) and no pass asked for before it is still running. A pass
    // of the launch's that took the refusal instead would leave the copy's pass to come during the
    // back-off, one more turned away below.
    const std::string copyAsked = "sync cadence reset to 30s \u2014 reason=clipboardDidChange(userCopy)";
    const std::size_t askedBefore = a->count(copyAsked);
    ASSERT_TRUE(a->copyCaptured("Berth allocation, pier 4")) << a->output();
    ASSERT_TRUE(a->waitForLine(copyAsked, 30s, askedBefore + 1)) << passesAndTroubles(*a, aSaid);
    ASSERT_TRUE(pollUntil([&] { return noPassUnderWay(*a); }, accountHopLimit)) << "a pass did not end\n"
                                                                                << passesAndTroubles(*a, aSaid);
    const std::size_t failedBefore = a->count("sync pass failed (retryable: true)");
    service->failNext("GET /functions/v1/sync/pull", 1, 503, "{}");
    ASSERT_TRUE(a->waitForLine("sync pass failed (retryable: true)", accountHopLimit, failedBefore + 1))
        << passesAndTroubles(*a, aSaid);

    service->endAllSessions(*service->accountID(accountEmail));
    ASSERT_TRUE(a->waitForLine("it was signed out locally", accountHopLimit))
        << "the computer did not notice that its session ended\n"
        << passesAndTroubles(*a, aSaid) << requestsSeen(*service, 30);
    const std::string noKey = "sync skipped \u2014 no vault key (signed out)";
    ASSERT_TRUE(a->waitForLine(noKey, 60s)) << passesAndTroubles(*a, aSaid);
    const std::size_t skippedAtSignOut = a->count("sync skipped");
    const std::size_t noKeyAtSignOut = a->count(noKey);

    // Each copy while signed out tries one pass, which is turned away, and nothing follows it:
    // the second copy's pass is the next one tried after the first's.
    for (const std::size_t copy : {1u, 2u}) {
        ASSERT_TRUE(a->copyCaptured("Berth allocation, pier " + std::to_string(4 + copy))) << a->output();
        ASSERT_TRUE(a->waitForLine(noKey, 30s, noKeyAtSignOut + copy)) << passesAndTroubles(*a, aSaid);
    }
    EXPECT_EQ(a->count("sync skipped"), skippedAtSignOut + 2) << passesAndTroubles(*a, aSaid);
    // Before them: the pass the sign-out started, and at most one that waited for the back-off.
    EXPECT_LE(skippedAtSignOut, 2u) << passesAndTroubles(*a, aSaid);

    EXPECT_TRUE(quits(*a)) << a->output();
}

#else

TEST(AccountSyncRoadTest, TwoComputersOfOneAccountSyncACopyAnEditAndADeleteBothWays) {
    GTEST_SKIP() << "built without the test account service: there is no helper to sign in with";
}

#endif

} // namespace
} // namespace velmora::testing
