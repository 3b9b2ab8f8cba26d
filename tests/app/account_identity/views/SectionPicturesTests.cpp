// Pictures of the identity and devices sections on the real screen, in a settings form of the
// settings window's size, light and dark; skipped unless VELMORA_SCREENSHOT_DIR names where to
// keep them.
#include "app/account/AccountMasterPasswordModel.hpp"
#include "app/account/views/AccountDevicesSectionView.hpp"
#include "app/account/views/AccountIdentitySectionView.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenSettles.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace SectionPicturesTests {

using Section = AccountIdentitySection;
using Devices = AccountDevicesSection;
using Phase = AccountPhase;

// Every date in the pictures is counted from this fixed moment, so a run on another day gives
// devices and deletions the same dates.
constexpr double now = 738936000.0; // 2024-06-01 12:00 UTC, seconds since 2001-01-01

// The least a picture needs. Flags, notices and the deletion date keep the defaults of the state,
// and each picture then sets only what it is meant to show.
Section::State identityIn(Phase phase) {
    Section::State s;
    s.phase = std::move(phase);
    s.email = "ada.lovelace@velmora.test";
    s.locale = "en_US";
    s.timeZone = "UTC";
    return s;
}

// Each call returns a fresh value, so a picture that adds a notice or an error to it doesn't pass
// that on to the next one.
Section::State unlockedWithKeys() {
    Section::State s = identityIn(Phase::unlocked());
    s.hasMasterPassword = true;
    s.canShowSecretKey = true;
    return s;
}

// The current device is "AAA", the first entry of threeDevices(). With an empty list that ID
// matches no entry.
Devices::State devicesWith(std::vector<AccountDevice> devices) {
    Devices::State s;
    s.devices = std::move(devices);
    s.currentDeviceID = "AAA";
    s.now = Date(now);
    s.locale = "en_US";
    return s;
}

// One entry for each case of a row: the current device dated a minute before now, another dated
// three days before, and one with an empty name and no date at all.
std::vector<AccountDevice> threeDevices() {
    return {AccountDevice{"AAA", "ada-thinkpad", "Linux", Date(now - 60)},
            AccountDevice{"BBB", "Studio workstation", "Linux", Date(now - 3 * 86400)},
            AccountDevice{"CCC", "", "Linux", std::nullopt}};
}

// The name becomes part of the file name, after "light-" or "dark-", and stands between single
// quotes in a shell command. Keep it unique, or a later picture overwrites an earlier one, and
// free of quotes and slashes.
struct Picture {
    std::string name;
    Section::State identity;
    std::optional<Devices::State> devices; // none: the pane shows no devices section
};

// push_back copies the named states, so a state can be changed and pushed again without touching
// the pictures already in the list. The order matters where one state builds on the one before.
std::vector<Picture> pictures() {
    std::vector<Picture> list;
    Section::State signedOut = identityIn(Phase::signedOut());
    list.push_back({"signed-out", signedOut, std::nullopt});
    signedOut.signedOutNotice = "Your session on this computer ended because the account's password was changed on "
                                "another device. Sign in again to keep syncing.";
    list.push_back({"signed-out-notice", signedOut, std::nullopt});
    Section::State locked = identityIn(Phase::locked("ada.lovelace@velmora.test"));
    locked.hasMasterPassword = true;
    list.push_back({"locked", locked, devicesWith(threeDevices())});
    list.push_back({"finish-setup", identityIn(Phase::needsMasterPassword("ada.lovelace@velmora.test")), std::nullopt});
    list.push_back({"unlocked-credentials", unlockedWithKeys(), devicesWith(threeDevices())});

    Section::State deletion = unlockedWithKeys();
    // 14 days are 1209600 seconds, so the date is 740145600, which is 2024-06-15 12:00 UTC.
    deletion.pendingDeletionDate = Date(now + 14 * 86400);
    list.push_back({"deletion-banner", deletion, std::nullopt});
    // The same state goes on, so this picture has the deletion date as well as the error and the
    // web fallback.
    deletion.pendingDeletionError = "This computer couldn't prove your account key, so deletion wasn't canceled. "
                                    "Cancel it on the web instead.";
    deletion.pendingDeletionShowsWebFallback = true;
    list.push_back({"deletion-banner-error", deletion, std::nullopt});
    // Starts from the locked state, so the master password exists but canShowSecretKey was not set
    // as it is in the unlocked pictures.
    Section::State lockedDeletion = locked;
    lockedDeletion.pendingDeletionDate = Date(now + 14 * 86400);
    list.push_back({"deletion-banner-locked", lockedDeletion, std::nullopt});

    Section::State error = unlockedWithKeys();
    error.errorMessage = "The master password couldn't be changed. Check your connection and try again.";
    list.push_back({"error-line", error, std::nullopt});
    Section::State setup = unlockedWithKeys();
    setup.setupNotice = "This account was already set up, so an Emergency Kit may never have been saved. Generate "
                        "a new one and keep it somewhere safe.";
    list.push_back({"setup-notice", setup, std::nullopt});
    Section::State owed = unlockedWithKeys();
    owed.emergencyKitOwed = true;
    list.push_back({"emergency-kit-owed", owed, std::nullopt});
    Section::State changed = unlockedWithKeys();
    // Taken from the model instead of typed here, so the picture follows the program's own
    // wording.
    changed.masterPasswordNotice = AccountMasterPasswordModel::masterPasswordChangedText;
    list.push_back({"master-password-changed", changed, std::nullopt});

    // An empty list is not the same as no list: here the devices section is shown without devices,
    // while std::nullopt hides it.
    list.push_back({"devices-empty", unlockedWithKeys(), devicesWith({})});
    Devices::State notice = devicesWith(threeDevices());
    notice.deviceNotice = "Removed \u201cOld laptop\u201d from your account.";
    list.push_back({"devices-notice", unlockedWithKeys(), notice});
    Devices::State busy = devicesWith(threeDevices());
    busy.signOutOtherDevicesBusy = true;
    list.push_back({"devices-signing-out", unlockedWithKeys(), busy});
    return list;
}

TEST(SectionPictures, PicturesOfEveryState) {
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    // GTEST_SKIP returns from the test, so without the variable no application is set up and no
    // window opens.
    if (!dir) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // Qt needs the application object before the first widget is made.
    testing::ensureTestApplication();
    QDir().mkpath(QString::fromUtf8(dir));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the widgets of this pass are made, so they start out with the colors of the
        // scheme.
        QApplication::setPalette(DesignPalette::make(scheme));
        for (const Picture& picture : pictures()) {
            // A new window for each picture, so nothing shown for one state is left over in the
            // next. It sits on the stack and owns its layout and form, which go with it at the end
            // of the pass.
            QWidget window;
            window.setWindowTitle("Account & Sync");
            window.resize(660, 700);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* form = new SettingsForm;
            auto* identity = new AccountIdentitySectionView;
            auto* devices = new AccountDevicesSectionView;
            form->addSection(identity);
            form->addSection(devices);
            layout->addWidget(form);
            identity->display(Section::present(picture.identity));
            if (picture.devices) {
                devices->display(Devices::present(*picture.devices));
            } else {
                // The section was added to the form in either case, so it has to be hidden when
                // the picture has no devices.
                devices->setVisible(false);
            }
            window.move(40, 40);
            window.show();
            // The picture is cut from the root window, which holds whatever is visible at that
            // place, so the window must be on top of others.
            window.raise();
            window.activateWindow();
            // Without an exposed window there is nothing to capture, so this ends the test. A
            // screen that doesn't settle only records a failure and the picture is still taken.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_TRUE(testing::pumpQtEventsUntilTheScreenSettles(window.geometry())) << picture.name;
            // The frame includes the title bar and borders of the window manager, which geometry()
            // leaves out. A frame of 660 by 730 at 40, 40 gives the crop 660x730+40+40.
            const QRect frame = window.frameGeometry();
            const std::string file =
                std::string(dir) + "/" + (scheme == ColorScheme::light ? "light-" : "dark-") + picture.name + ".png";
            const std::string command = "import -window root -crop " + std::to_string(frame.width()) + "x" +
                                        std::to_string(frame.height()) + "+" + std::to_string(frame.x()) + "+" +
                                        std::to_string(frame.y()) + " '" + file + "'";
            // A status of 0 means that import, ImageMagick's capture tool, ran and succeeded. On a
            // failure the whole command is printed, ready to be tried by hand.
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    // The palette belongs to the whole application, so later tests in this process would otherwise
    // start with the dark one.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace SectionPicturesTests
} // namespace velmora
