/*
 * Checks the modal alert that asks to share usage data: its texts and buttons, what the keyboard
 * and mouse make it answer, and how it looks in both colour schemes. The first test builds the box
 * with make and inspects it directly, while the others run it modally through runWith, whose
 * callback acts on the open box and has to end it. What run returns is then compared with first,
 * for Share, or with other, for every other way out tried here.
 */
#include "app/design/views/DesignPalette.hpp"
#include "app/diagnostics/views/UsageConsentAlertDialog.hpp"
#include "support/ModalAlertDriver.hpp"
#include "support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <functional>

namespace velmora {
namespace {

class UsageConsentAlertDialogTest : public testing::ModalAlertTest {
protected:
    // Runs the alert and, once it is up, does `interact` with it.
    static UsageConsentAlertAnswer runWith(const UsageConsentAlert& alert, std::function<void(QMessageBox&)> interact) {
        // Capturing the alert by reference is enough, because the answer comes back by value and
        // the run has therefore ended before this returns.
        return ModalAlertTest::runWith([&alert] { return UsageConsentAlertDialog::run(alert); }, std::move(interact));
    }
};

TEST_F(UsageConsentAlertDialogTest, TheAlertShowsTheTextsWithShareThenNotNow) {
    const auto alert = UsageConsentPrompt::makeAlert(UsageConsentPromptPolicy::Reason::reAsk);
    const auto box = UsageConsentAlertDialog::make(alert);
    EXPECT_EQ(box->objectName(), "usage-consent.alert");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->text().toStdString(), "Share usage data?");
    EXPECT_EQ(box->informativeText().toStdString(), alert.informativeText);
    ASSERT_EQ(box->buttons().size(), 2);
    auto* share = box->findChild<QPushButton*>("usage-consent.share-button");
    auto* notNow = box->findChild<QPushButton*>("usage-consent.not-now-button");
    ASSERT_NE(share, nullptr);
    ASSERT_NE(notNow, nullptr);
    EXPECT_EQ(share->text(), "Share");
    EXPECT_EQ(notNow->text(), "Not now");
    EXPECT_EQ(box->escapeButton(), notNow);
    // QDialog can turn an auto-default push button into the default while it is being shown, so
    // isDefault is read only after show and a pass of events.
    box->show();
    QApplication::processEvents();
    EXPECT_FALSE(share->isDefault()) << "shown as the default, it would look like Return's choice";
    EXPECT_FALSE(notNow->isDefault());
}

TEST_F(UsageConsentAlertDialogTest, ReturnChoosesNothingAndEscapeIsNotNow) {
    const auto alert = UsageConsentPrompt::makeAlert(UsageConsentPromptPolicy::Reason::firstAsk);
    bool stillOpenAfterReturn = false;
    const auto answer = runWith(alert, [&stillOpenAfterReturn](QMessageBox& box) {
        // Share gets the focus first, the state in which Return would be most likely to press it.
        box.findChild<QPushButton*>("usage-consent.share-button")->setFocus();
        press(keyboardTarget(box), Qt::Key_Return);
        press(&box, Qt::Key_Enter);
        QApplication::processEvents();
        // Read inside the callback, since the box is closed by the time runWith returns.
        stillOpenAfterReturn = box.isVisible();
        press(&box, Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpenAfterReturn);
    EXPECT_EQ(answer, UsageConsentAlertAnswer::other);
}

TEST_F(UsageConsentAlertDialogTest, TheKeyboardStartsOnNotNowSoSpaceDoesNotShare) {
    const auto alert = UsageConsentPrompt::makeAlert(UsageConsentPromptPolicy::Reason::firstAsk);
    std::string focused;
    const auto answer = runWith(alert, [&focused](QMessageBox& box) {
        // No focus is set here, so the target is the widget the alert itself starts on. Space
        // clicks a focused button, so this one press also ends the run.
        QWidget* target = keyboardTarget(box);
        focused = target->objectName().toStdString();
        press(target, Qt::Key_Space);
    });
    EXPECT_EQ(focused, "usage-consent.not-now-button");
    EXPECT_EQ(answer, UsageConsentAlertAnswer::other);
}

TEST_F(UsageConsentAlertDialogTest, ClickingShareAnswersTheFirstButtonAndClosingTheWindowDoesNot) {
    const auto alert = UsageConsentPrompt::makeAlert(UsageConsentPromptPolicy::Reason::firstAsk);
    EXPECT_EQ(runWith(alert,
                      [](QMessageBox& box) { box.findChild<QPushButton*>("usage-consent.share-button")->click(); }),
              UsageConsentAlertAnswer::first);
    // QMessageBox ignores a close request when it has no escape button, so this run also relies on
    // Not now being one.
    EXPECT_EQ(runWith(alert, [](QMessageBox& box) { box.close(); }), UsageConsentAlertAnswer::other);
}

// With VELMORA_SCREENSHOT_DIR set, keeps pictures of the re-ask alert in light and dark.
TEST_F(UsageConsentAlertDialogTest, PicturesInLightAndDark) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    QDir().mkpath(QString::fromUtf8(folder));
    const auto alert = UsageConsentPrompt::makeAlert(UsageConsentPromptPolicy::Reason::reAsk);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        const QString path = QString::fromUtf8(folder) + "/usage-consent-" +
                             (scheme == ColorScheme::light ? "light" : "dark") + ".png";
        const auto answer = runWith(alert, [path](QMessageBox& box) {
            // The condition never holds, so this pumps events for the full 300 ms and gives the
            // box time to be painted.
            testing::pumpQtEventsUntil([] { return false; }, std::chrono::milliseconds(300));
            QGuiApplication::primaryScreen()->grabWindow(0).save(path);
            box.findChild<QPushButton*>("usage-consent.not-now-button")->click();
        });
        EXPECT_EQ(answer, UsageConsentAlertAnswer::other);
    }
    // The palette belongs to the whole application; without this the dark one from the last pass
    // would carry over into later tests.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace
} // namespace velmora
