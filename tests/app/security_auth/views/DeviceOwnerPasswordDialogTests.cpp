// The device-owner password prompt. Pictures on request (VELMORA_SCREENSHOT_DIR).
#include "app/design/views/DesignPalette.hpp"
#include "app/security/views/DeviceOwnerPasswordDialog.hpp"
#include "app/shell/views/TestApplication.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace velmora::testing {
namespace {

// Several passes, because handling one event can post others, such as the repaint that follows a
// change of state.
void settleDialog() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Keeps "answered with nothing" apart from "not answered yet", which an optional password alone
// could not express.
struct PromptAnswer {
    bool answered = false;
    std::optional<std::string> password;
};

// The callback holds a reference to the caller's answer, so the answer must still exist whenever
// the dialog may reply. A second reply fails the test.
DeviceOwnerPasswordDialog* makeDialog(PromptAnswer& answer) {
    auto* dialog = new DeviceOwnerPasswordDialog({"Access clipboard history", "alice"});
    dialog->onAnswer = [&answer](std::optional<PasswordBuffer> typed) {
        EXPECT_FALSE(answer.answered) << "answered once";
        answer.answered = true;
        // The buffer is a by-value parameter and ends with the callback, so the text is copied out
        // for later comparison.
        if (typed) answer.password = std::string(typed->c_str());
    };
    dialog->show();
    settleDialog();
    return dialog;
}

class DeviceOwnerPasswordDialogTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is created; once for the whole suite
    // is enough.
    static void SetUpTestSuite() { ensureTestApplication(); }
};

TEST_F(DeviceOwnerPasswordDialogTest, ShowsTheReasonAndTheAccountAndAnswersOnce) {
    PromptAnswer answer;
    auto* dialog = makeDialog(answer);
    const auto* reason = dialog->findChild<QLabel*>("velmora-auth.reason");
    const auto* account = dialog->findChild<QLabel*>("velmora-auth.account");
    ASSERT_NE(reason, nullptr);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(reason->text().toStdString(), "Access clipboard history");
    EXPECT_NE(account->text().indexOf("alice"), -1);
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog->okButton()->isEnabled()) << "nothing typed, nothing to check";

    dialog->passwordField()->insert(QStringLiteral("hunter2"));
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    dialog->okButton()->click();
    settleDialog();
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.password, std::optional<std::string>("hunter2"));
}

// Both ways out must reply, and reply without a password even though text was typed. A caller
// waiting for the answer would otherwise hang or receive text the user chose not to send.
TEST_F(DeviceOwnerPasswordDialogTest, CancelAndClosingAnswerNothing) {
    for (const bool viaCancel : {true, false}) {
        // A fresh answer per round, since the callback rejects one that is already marked as
        // answered.
        PromptAnswer answer;
        auto* dialog = makeDialog(answer);
        dialog->passwordField()->insert(QStringLiteral("typed but not sent"));
        if (viaCancel) {
            dialog->cancelButton()->click();
        } else {
            dialog->close();
        }
        settleDialog();
        EXPECT_TRUE(answer.answered);
        EXPECT_FALSE(answer.password);
    }
}

// Saves an empty and a filled prompt for each color scheme, four files in total, such as
// password-dialog-empty-dark.png and password-dialog-dark.png.
TEST_F(DeviceOwnerPasswordDialogTest, Pictures) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr) GTEST_SKIP() << "pictures only on request";
    std::filesystem::create_directories(folder);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        const std::string schemeName = scheme == ColorScheme::light ? "light" : "dark";
        PromptAnswer answer;
        auto* dialog = makeDialog(answer);
        settleDialog();
        const auto folderPath = std::filesystem::path(folder);
        const auto empty = folderPath / ("password-dialog-empty-" + schemeName + ".png");
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(empty.string())));
        dialog->passwordField()->insert(QStringLiteral("secret"));
        settleDialog();
        const auto typed = folderPath / ("password-dialog-" + schemeName + ".png");
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(typed.string())));
        // Closes the prompt while the answer it refers to is still in scope.
        dialog->reject();
        settleDialog();
    }
    // The palette belongs to the whole application, so it is set to light again for tests that run
    // later in the process.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace
} // namespace velmora::testing
