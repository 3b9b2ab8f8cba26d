// A history sealed with keys this computer's keyring does not hold (the keyring was reset, or the
// data folder came from another computer), against the real executable on a desktop of the
// test's own: its rows are kept untouched, the user is told how many clips do not open instead of
// being shown an empty history without a word, and copies are saved beside them.

#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/support/StoredTextClips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace velmora::testing {
namespace {

constexpr std::int64_t storedClips = 40;

class UnopenedHistoryRoadTest : public DesktopProcessTest {
protected:
    std::filesystem::path historyFolder() const { return data.path() / "Velmora"; }

    // Every other clip sealed under the id of the keyring's own key but with other key bytes (a
    // keyring made anew), the rest under a key id the keyring has never held.
    void seedHistoryWithForeignKeys() {
        const auto folder = historyFolder();
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        const std::unique_ptr<KeychainManager> keychain = KeychainManager::makeDefault();
        KeyRotationManager keys{*keychain, false, [] { return std::chrono::system_clock::now(); },
                                [](const SecurityAuditEvent&) {}};
        const std::string ownKeyID = keys.currentKeyMaterial().keyId;
        const SymmetricKey sameIDOtherBytes = SymmetricKey::random();
        const SymmetricKey unknown = SymmetricKey::random();
        int sealed = 0; // a clip's header and its overview are sealed one after the other
        const auto seal = [&](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            const bool underOwnID = (sealed++ / 2) % 2 == 0;
            return underOwnID ? HistoryStoreEnvelope::seal(plaintext, sameIDOtherBytes, ownKeyID, aad)
                              : HistoryStoreEnvelope::seal(plaintext, unknown, "key-of-another-computer", aad);
        };
        (void)writeStoredTextClips(folder / "history.sqlite", storedClips, seal);
    }
};

TEST_F(UnopenedHistoryRoadTest, ClipsSealedWithKeysTheKeyringLacksAreKeptAndTheUserIsTold) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(seedHistoryWithForeignKeys());
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 0 clips loaded, 0 more in the store, 40 left unopened", 120s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("History notice: 40 clips in history.sqlite can't be opened", 30s)) << app->output();
    EXPECT_TRUE(app->waitForLine("Told the user: Velmora can't open 40 of its clips", 30s)) << app->output();

    const auto file = data.path() / "copied.txt";
    std::ofstream(file) << "a copy after the keyring was made anew";
    ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", file, desktop->name()));
    EXPECT_TRUE(app->waitForLine("Copy outcome: saved", 60s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();

    // The rows that do not open are all still there, beside the new copy's.
    const auto ids = HistoryStore::readClipIDs(historyFolder() / "history.sqlite");
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(storedClips + 1));
    for (std::int64_t i = 0; i < storedClips; ++i) {
        const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
}

// Clear All in Settings takes the rows that do not open with everything else: the notice of them
// goes with them, rather than telling of clips that are no longer there.
TEST_F(UnopenedHistoryRoadTest, ClearAllTakesTheClipsThatDoNotOpenAndTheirNoticeWithThem) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;
    ASSERT_NO_FATAL_FAILURE(seedHistoryWithForeignKeys());
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History notice: 40 clips in history.sqlite can't be opened", 120s)) << app->output();

    ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("clear all", "History & Storage"));
    ASSERT_NO_FATAL_FAILURE(pressAndGoAhead("Clear All…", "Clear All Data"));
    EXPECT_TRUE(app->waitForLine("The clips that did not open were erased: their notice goes", 60s)) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    // The popup shows an empty history, with no word of clips that do not open.
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    EXPECT_TRUE(app->waitForLine("Popup list shows 0 of 0 clips", 10s)) << app->output();
    keepScreen("clear-all-popup");
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_TRUE(HistoryStore::readClipIDs(historyFolder() / "history.sqlite").empty());
}

} // namespace
} // namespace velmora::testing
