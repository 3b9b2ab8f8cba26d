/*
 * Drives the crash report alert with key presses and clicks and checks which answer comes out:
 * sending is the first, declining the second, asking for details the other. Interactive tests run
 * the dialog modally and act on it from a callback once it is up. Where only the layout matters,
 * the box is made without being run.
 */
#include "app/diagnostics/views/CrashReportAlertDialog.hpp"
#include "support/ModalAlertDriver.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

namespace velmora {
namespace {

class CrashReportAlertDialogTest : public testing::ModalAlertTest {
protected:
    static RetainedCrashReport report() {
        RetainedCrashReport r;
        r.applicationVersion = "1.0";
        r.signal = 11;
        r.callStack = R"({"callStacks":[]})";
        return r;
    }

    // Runs the alert and, once it is up, does `interact` with it.
    static CrashReportAlertAnswer runWith(const CrashReportAlert& alert, std::function<void(QMessageBox&)> interact) {
        // The base class has to be named: this function hides its runWith, and an unqualified call
        // would look only here.
        return ModalAlertTest::runWith([&alert] { return CrashReportAlertDialog::run(alert); }, std::move(interact));
    }
};

TEST_F(CrashReportAlertDialogTest, ReturnPressesNothingAndEscapeDoesNotSend) {
    const auto alert = CrashReportPrompt::alert(report(), false);
    bool stillOpenAfterReturn = false;
    const auto answer = runWith(alert, [&stillOpenAfterReturn](QMessageBox& box) {
        press(&box, Qt::Key_Return);
        // Lets the event loop finish with Return before visibility is read, so that a close still
        // waiting in the queue is not missed.
        QApplication::processEvents();
        stillOpenAfterReturn = box.isVisible();
        // Escape also ends the modal run, which an ignored Return leaves open.
        press(&box, Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpenAfterReturn);
    EXPECT_EQ(answer, CrashReportAlertAnswer::second);
}

TEST_F(CrashReportAlertDialogTest, TheKeyboardStartsOnDontSendSoSpaceSendsNothing) {
    const auto alert = CrashReportPrompt::alert(report(), false);
    std::string focused;
    bool sendLooksDefault = true;
    const auto answer = runWith(alert, [&](QMessageBox& box) {
        sendLooksDefault = box.findChild<QPushButton*>("crash-report.send-button")->isDefault();
        // The key goes to whichever widget holds the keyboard, not to a button picked by name, so
        // a changed starting point shows both in the recorded name and in the answer.
        QWidget* target = keyboardTarget(box);
        focused = target->objectName().toStdString();
        press(target, Qt::Key_Space);
    });
    EXPECT_FALSE(sendLooksDefault) << "shown as the default, Send would look like Return's choice";
    EXPECT_EQ(focused, "crash-report.dont-send-button");
    EXPECT_EQ(answer, CrashReportAlertAnswer::second);
}

TEST_F(CrashReportAlertDialogTest, ShowDetailsAnswersOtherAndTheDetailsFormHasTheTextArea) {
    auto hidden = CrashReportAlertDialog::make(CrashReportPrompt::alert(report(), false));
    EXPECT_EQ(hidden->buttons().size(), 3);
    EXPECT_EQ(hidden->findChild<QTextEdit*>(), nullptr);
    const auto answer = runWith(CrashReportPrompt::alert(report(), false), [](QMessageBox& box) {
        box.findChild<QPushButton*>("crash-report.show-details-button")->click();
    });
    EXPECT_EQ(answer, CrashReportAlertAnswer::other);

    const auto shownAlert = CrashReportPrompt::alert(report(), true);
    auto shown = CrashReportAlertDialog::make(shownAlert);
    // One button fewer than the three above: with the details on view, there is nothing left for
    // Show Details to do.
    EXPECT_EQ(shown->buttons().size(), 2);
    auto* details = shown->findChild<QTextEdit*>("crash-report.details");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->accessibleName(), "Crash report details");
    EXPECT_TRUE(details->isReadOnly());
    EXPECT_EQ(details->size(), QSize(460, 240));
    EXPECT_EQ(details->toPlainText().toStdString(), *shownAlert.details);
    const auto sent = runWith(shownAlert, [](QMessageBox& box) {
        box.findChild<QPushButton*>("crash-report.send-button")->click();
    });
    EXPECT_EQ(sent, CrashReportAlertAnswer::first);
}

} // namespace
} // namespace velmora
