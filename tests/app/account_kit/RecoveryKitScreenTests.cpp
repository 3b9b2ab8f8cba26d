// The Emergency Kit screen's rules: its explanation, what its QR code carries, the spoken labels
// of the keys, the protected write of a saved kit, and when the screen lets the user go.

#include "app/account/RecoveryKitExportState.hpp"
#include "app/account/RecoveryKitScreen.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace velmora {
namespace recovery_kit_screen_tests {

const std::string address = "ada@velmora.test";
// 64 hex digits, the text form of 32 bytes. It is also what the QR code falls back to when no
// setup link can be made.
const std::string recoveryHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

EmergencyKitRenderer::SetupLinkMaker programLink() {
    return [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
}

TEST(RecoveryKitScreen, TheHeadlineFollowsTheMasterPasswordAndTheSecretKey) {
    // Generated anew in each run, so the checks can't rely on particular characters of the key.
    const std::string key = AccountSecretKey::generate(address);
    struct Case {
        const char* name;
        std::optional<std::string> secretKey;
        bool hasMasterPassword;
        bool afterRecovery;
        const char* opening;
    };
    // The master password decides first: without one the opening is the same with or without a
    // key. A key of nothing but white space counts as no key.
    const Case cases[] = {
        {"no master password, no key", std::nullopt, false, false, "Signing in proves who you are"},
        {"no master password, a key", key, false, false, "Signing in proves who you are"},
        {"master password and key", key, true, false, "This kit holds your Secret Key"},
        {"master password, no key", std::nullopt, true, false, "If you forget your master password"},
        {"master password, a blank key", std::string(" \n\t"), true, false, "If you forget your master password"},
        // A recovery kept the Recovery Key the user just typed and made a new Secret Key.
        {"after a recovery", key, true, true, "This kit holds your new Secret Key"},
    };
    for (const Case& c : cases) {
        const std::string text = RecoveryKitScreen::headline(c.secretKey, c.hasMasterPassword, c.afterRecovery);
        // rfind with position 0 looks only at the start of the text, so 0 means that the headline
        // begins with the opening.
        EXPECT_EQ(text.rfind(c.opening, 0), 0u) << c.name << ": " << text;
        // Only keys made for this kit are "not shown again"; the Recovery Key of a recovery was typed.
        EXPECT_EQ(text.find("won't be shown again") == std::string::npos, c.afterRecovery) << c.name;
        // This desktop has no cloud keychain backup and is no Mac: the texts never claim either.
        EXPECT_EQ(text.find("iCloud"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("Mac"), std::string::npos) << c.name;
    }
}

TEST(RecoveryKitScreen, TheQRCodeCarriesTheSetupLinkOnlyWhenOneCanBeMade) {
    const std::string key = AccountSecretKey::generate(address);
    // Dereferenced without a check, so the test relies on a link being made for a key and the
    // address it was generated for.
    const std::string link = *SetupCodeLink::make(address, key);
    struct Case {
        const char* name;
        std::string email;
        std::optional<std::string> secretKey;
        EmergencyKitRenderer::SetupLinkMaker maker;
        RecoveryKitScreen::QRContent expected;
    };
    // The padded address must give exactly the link of the plain one, so white space around it is
    // dropped. In the other cases one part is missing or doesn't fit, and the code then carries
    // the Recovery Key unchanged instead of being empty.
    const Case cases[] = {
        {"a key of the address", address, key, programLink(), {link, true}},
        {"the address padded", "  " + address + "\n", key, programLink(), {link, true}},
        {"no key", address, std::nullopt, programLink(), {recoveryHex, false}},
        {"the address withheld", "", key, programLink(), {recoveryHex, false}},
        {"a malformed address", "ada at velmora", key, programLink(), {recoveryHex, false}},
        {"another account's key", "grace@velmora.test", key, programLink(), {recoveryHex, false}},
        {"no link maker", address, key, {}, {recoveryHex, false}},
    };
    for (const Case& c : cases) {
        const RecoveryKitScreen::QRContent content = RecoveryKitScreen::qrContent(recoveryHex, c.email, c.secretKey, c.maker);
        EXPECT_EQ(content, c.expected) << c.name;
        // The spoken label has to follow the content: someone who can't see the code must learn
        // whether it holds a setup link or the Recovery Key itself.
        EXPECT_EQ(RecoveryKitScreen::qrAccessibilityLabel(content),
                  c.expected.isSetupLink ? "Setup Code QR for signing in on another computer"
                                         : "QR code containing your Recovery Key")
            << c.name;
    }
}

// The Recovery Key is cut into fours and the last group may be shorter: ten digits give 4, 4 and
// 2. The Secret Key is split at its own hyphens, so its groups keep their lengths. An empty key
// leaves just the prefix.
TEST(RecoveryKitScreen, TheKeysAreSpokenGroupByGroup) {
    EXPECT_EQ(RecoveryKitScreen::recoveryKeyAccessibilityLabel("0123456789"), "Recovery Key: 0123, 4567, 89");
    EXPECT_EQ(RecoveryKitScreen::recoveryKeyAccessibilityLabel(""), "Recovery Key: ");
    EXPECT_EQ(RecoveryKitScreen::secretKeyAccessibilityLabel("V1-ABCDEF-GHIJK"), "Secret Key: V1, ABCDEF, GHIJK");
}

TEST(RecoveryKitScreen, ASavedKitIsTheOwnersAloneWhateverTheFileModeMask) {
    testing::TemporaryFolder folder;
    const Bytes data{'%', 'P', 'D', 'F'};
    // A mask of 0 removes no permission bits, so the 0600 found below must come from
    // writeProtected itself. The mask belongs to the whole process and is put back before the
    // first assertion, which could leave the test early.
    const mode_t before = ::umask(0);
    const std::optional<std::string> failure = RecoveryKitScreen::writeProtected(data, folder.path() / "kit.pdf");
    ::umask(before);
    ASSERT_EQ(failure, std::nullopt);
    struct stat status {};
    ASSERT_EQ(::stat((folder.path() / "kit.pdf").c_str(), &status), 0);
    // st_mode also holds the file type, so only the nine permission bits are compared.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(RecoveryKitScreen, AFailedWriteSaysWhyAndLeavesALinkedFileAlone) {
    testing::TemporaryFolder folder;
    const Bytes data{'%', 'P', 'D', 'F'};
    // The folder "missing" doesn't exist: the write must report the system's message and not
    // create the folder.
    EXPECT_EQ(RecoveryKitScreen::writeProtected(data, folder.path() / "missing" / "kit.pdf"), "No such file or directory");

    const std::filesystem::path target = folder.path() / "elsewhere.txt";
    // The stream is a temporary, so the text is written and the file closed at the end of this
    // statement, before the link is made.
    std::ofstream(target) << "keep me";
    std::filesystem::create_symlink(target, folder.path() / "link.pdf");
    // ELOOP is the error Linux gives when a file is opened with O_NOFOLLOW and its name is a
    // symbolic link. The expected text comes from the system, so it isn't tied to one wording.
    EXPECT_EQ(RecoveryKitScreen::writeProtected(data, folder.path() / "link.pdf"),
              std::error_code(ELOOP, std::generic_category()).message());
    std::ifstream kept(target);
    std::string text;
    std::getline(kept, text);
    // A write that went through the link would have left "%PDF" here instead.
    EXPECT_EQ(text, "keep me");
}

// Follows one state through its whole life, so each step depends on those before it.
TEST(RecoveryKitExportState, TheUserGoesOnOnlyAfterAnExportAndTheTick) {
    RecoveryKitExportState state;
    state.setConfirmed(true); // a tick before any export does not count
    EXPECT_FALSE(state.hasConfirmedSaved());
    EXPECT_FALSE(state.confirmationEnabled());
    EXPECT_FALSE(state.canFinish());

    state.recordExport();
    EXPECT_TRUE(state.confirmationEnabled());
    // The early tick was dropped, not kept for later: after the export the user still has to tick.
    EXPECT_FALSE(state.canFinish());
    state.setConfirmed(true);
    EXPECT_TRUE(state.canFinish());
    state.setConfirmed(false);
    EXPECT_FALSE(state.canFinish());

    state.setConfirmed(true);
    // Clears the export together with the tick, since a kit saved earlier doesn't hold the new
    // key. The user has to export and tick again.
    state.restart(); // a new Recovery Key
    EXPECT_FALSE(state.hasExportedKit());
    EXPECT_FALSE(state.hasConfirmedSaved());
    EXPECT_FALSE(state.canFinish());
}

} // namespace recovery_kit_screen_tests
} // namespace velmora
