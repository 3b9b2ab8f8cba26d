// The About pane, the acknowledgements sheet and the feedback window as drawn: what they show,
// what their buttons do, and what a missing collaborator says.

#include "app/desktop/AppNotifications.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/diagnostics/DiagnosticsDocument.hpp"
#include "app/settings/views/AboutSettingsPane.hpp"
#include "app/settings/views/DiagnosticsExportSheet.hpp"
#include "app/settings/views/FeedbackWindow.hpp"
#include "app/shell/ThirdPartyAcknowledgement.hpp"
#include "app/shell/ThirdPartyAcknowledgementsCatalog.hpp"
#include "app/shell/views/AcknowledgementsSheet.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"
#include "tests/support/QtScreenPicture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>

namespace velmora {
namespace {

class FeedbackViewsTest : public ::testing::Test {
protected:
    // Qt widgets can't be created without an application object, so it is made sure of before the
    // first test of the suite.
    static void SetUpTestSuite() { testing::ensureTestApplication(); }
    void TearDown() override {
        // Alerts are top-level windows that can outlive the pane that raised them. One left over
        // would be found by openAlert() in a later test. Deletion is deferred, so the pointers in
        // the list stay good during the loop.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget)) widget->deleteLater();
        }
        QCoreApplication::processEvents();
    }
    static QMessageBox* openAlert() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The first visible message box, or null if there is none. Hidden boxes are skipped
            // because one that was dismissed may not have been deleted yet.
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
        }
        return nullptr;
    }
};

TEST_F(FeedbackViewsTest, AboutPaneShowsTheBuildAndItsButtonsOpenOrExplain) {
    NotificationCenter center;
    int replays = 0;
    auto token = center.addObserver(AppNotifications::replayOnboarding, [&replays](const Notification&) { ++replays; });
    int feedbackOpened = 0;
    QWidget* diagnosticsParent = nullptr;
    QString openedURL;
    // Every opener the test clicks is filled in except the one for the acknowledgements, which
    // stays empty so that its button has to explain itself.
    AboutSettingsPane::Sources sources;
    sources.info = AboutPaneModel::BuildInfo{std::nullopt, "2.0", "57", std::nullopt};
    sources.notifications = &center;
    sources.openURL = [&openedURL](const QString& url) {
        openedURL = url;
        return true;
    };
    sources.openDiagnostics = [&diagnosticsParent](QWidget* parent) { diagnosticsParent = parent; };
    sources.openFeedback = [&feedbackOpened] { ++feedbackOpened; };
    AboutSettingsPane pane(std::move(sources));
    EXPECT_EQ(pane.findChild<DesignLabel*>("about.version")->text(), "Version 2.0 (57)");
    EXPECT_EQ(pane.findChild<DesignLabel*>("about.name")->text(), "Velmora");

    pane.button("about.release-notes-button")->click();
    EXPECT_TRUE(openedURL.startsWith("https://") && openedURL.endsWith("/changelog/")) << openedURL.toStdString();
    pane.button("about.replay-onboarding-button")->click();
    EXPECT_EQ(replays, 1);
    pane.button("about.export-diagnostics-button")->click();
    // The pane hands itself over as the parent, so whatever is opened can be placed over the right
    // window.
    EXPECT_EQ(diagnosticsParent, &pane);
    pane.button("about.send-feedback-button")->click();
    EXPECT_EQ(feedbackOpened, 1);
    // Checked before the last click to show that the buttons with an opener raised no alert. The
    // one found below must then come from the acknowledgements button.
    EXPECT_EQ(openAlert(), nullptr);
    EXPECT_EQ(pane.button("about.acknowledgements-button")->text(), QString::fromUtf8("Acknowledgments…"));
    pane.button("about.acknowledgements-button")->click();
    QMessageBox* alert = openAlert();
    ASSERT_NE(alert, nullptr) << "a missing opener says so";
    EXPECT_EQ(alert->text(), "Acknowledgments isn't available");
}

// A catalogue in a private folder.
class CatalogueFolder {
public:
    // Each call replaces the whole file, and the temporary stream closes at the end of the
    // statement, so a sheet built afterwards reads the full text.
    void write(const std::string& text) const { std::ofstream(folder_ / "ThirdPartyAcknowledgements.json") << text; }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    testing::TemporaryFolder folder_;
};

ThirdPartyAcknowledgement entry(std::string id, bool directOnly, std::optional<std::string> notice) {
    return {id, "Name " + id, "1.0", "r1", "MIT", "Copyright " + id, "Licence of " + id, std::move(notice), directOnly};
}

// The sheet reads its catalogue on a worker thread: once it is in.
bool loaded(const AcknowledgementsSheet& sheet) {
    // Keeps Qt's events running while it waits, for at most five seconds. The result is false if
    // the catalogue isn't in by then, so callers assert it before they count entries.
    return testing::pumpQtEventsUntil([&] { return sheet.isLoaded(); }, std::chrono::milliseconds(5000));
}

TEST_F(FeedbackViewsTest, AcknowledgementsFollowTheChannelAndShowNoticesOnlyWhenThere) {
    CatalogueFolder folder;
    // The three entries cover the cases: "a" has no notice, "b" has one and is for the direct
    // channel only, and "c" has an empty one. The direct sheet shows all three but a single
    // notice, since an empty notice is treated like none.
    folder.write(ThirdPartyAcknowledgement::encodeList(
        {entry("a", false, std::nullopt), entry("b", true, std::string("A notice")), entry("c", false, std::string(""))}));
    AcknowledgementsSheet direct(DistributionChannel::direct, nullptr, folder.path());
    ASSERT_TRUE(loaded(direct));
    EXPECT_EQ(direct.entryCount(), 3);
    EXPECT_EQ(direct.findChildren<QLabel*>("acknowledgements.notice").size(), 1);
    const auto licences = direct.findChildren<QPlainTextEdit*>("acknowledgements.license");
    ASSERT_EQ(licences.size(), 3);
    EXPECT_EQ(licences.front()->toPlainText(), "Licence of a");
    EXPECT_TRUE(licences.front()->isReadOnly());
    ASSERT_NE(direct.findChild<QWidget*>("acknowledgements.entry.b"), nullptr);
    AcknowledgementsSheet store(DistributionChannel::macAppStore, nullptr, folder.path());
    ASSERT_TRUE(loaded(store));
    // The store channel leaves out "b", so "a" and "c" remain.
    EXPECT_EQ(store.entryCount(), 2);
    EXPECT_EQ(store.findChild<QWidget*>("acknowledgements.entry.b"), nullptr);

    // One entry without "directOnly" spoils the whole list; so does no file at all.
    folder.write(R"([{"id":"a","name":"A","version":"1","revision":"r","licenseSummary":"MIT","copyright":"c","licenseText":"t"}])");
    // A list that can't be read still counts as loaded, with no entries. The heading and closing
    // text stay, so the user sees a whole sheet and not an endless loading line.
    AcknowledgementsSheet broken(DistributionChannel::direct, nullptr, folder.path());
    ASSERT_TRUE(loaded(broken));
    EXPECT_EQ(broken.entryCount(), 0);
    EXPECT_NE(broken.findChild<QWidget*>("acknowledgements.heading"), nullptr);
    EXPECT_NE(broken.findChild<QWidget*>("acknowledgements.closing"), nullptr);
    AcknowledgementsSheet missing(DistributionChannel::direct, nullptr, folder.path() / "nowhere");
    ASSERT_TRUE(loaded(missing));
    EXPECT_EQ(missing.entryCount(), 0);
    EXPECT_EQ(missing.findChild<QWidget*>("acknowledgements.loading"), nullptr) << "the loading line goes";

    auto* done = broken.findChild<QPushButton*>("acknowledgements.done-button");
    ASSERT_NE(done, nullptr);
    // The default button is the one Enter presses, so even a sheet without entries can be closed
    // from the keyboard.
    EXPECT_TRUE(done->isDefault());
}

TEST_F(FeedbackViewsTest, TheSheetIsUpBeforeItsCatalogueIsRead) {
    // No folder is given, so this sheet uses the catalogue that ships with the program. No events
    // are pumped before the checks below, so they see the sheet as its constructor left it.
    AcknowledgementsSheet sheet(DistributionChannel::direct);
    // Built without reading the catalogue: a line says it is being read.
    EXPECT_FALSE(sheet.isLoaded());
    EXPECT_EQ(sheet.entryCount(), 0);
    ASSERT_NE(sheet.findChild<QLabel*>("acknowledgements.loading"), nullptr);
    EXPECT_TRUE(sheet.autoFillBackground()) << "painted on its own background, not see-through";
    ASSERT_TRUE(loaded(sheet));
    // A lower bound and not an exact count, so adding a library to the catalogue doesn't break the
    // test.
    EXPECT_GE(sheet.entryCount(), 15);
}

TEST_F(FeedbackViewsTest, TheShippedCatalogueNamesTheLibrariesWeLinkWithReadableLicences) {
    AcknowledgementsSheet sheet(DistributionChannel::direct);
    ASSERT_TRUE(loaded(sheet));
    EXPECT_GE(sheet.entryCount(), 15);
    for (const char* id : {"qt", "sqlite", "openssl", "curl", "tesseract"}) {
        EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("acknowledgements.entry.") + id), nullptr) << id;
    }
    // Each licence is named over its text: no packaging file lists, no machine-readable headers.
    const auto file = ThirdPartyAcknowledgementsCatalog::resourceURL(std::nullopt);
    ASSERT_TRUE(file);
    // Reads the file directly and not through the sheet, so every entry is checked, whatever
    // channel it is meant for.
    for (const auto& entry : ThirdPartyAcknowledgementsCatalog::load(*file)) {
        EXPECT_FALSE(entry.name.empty() || entry.version.empty() || entry.licenseSummary.empty()) << entry.id;
        EXPECT_EQ(entry.licenseText.find("Format: https://www.debian.org"), std::string::npos) << entry.id;
        EXPECT_EQ(entry.licenseText.find("\nFiles: "), std::string::npos) << entry.id;
        EXPECT_EQ(entry.licenseText.find("\n .\n"), std::string::npos) << entry.id << ": a paragraph mark left in";
        EXPECT_FALSE(entry.licenseText.empty()) << entry.id;
    }
}

class FeedbackWindowTest : public FeedbackViewsTest {
protected:
    // Sources for a window with a scripted service or none. No diagnostics builder is set, so a
    // window made from these alone has no report to attach or preview.
    FeedbackWindow::Sources sources(bool withService = true) {
        FeedbackWindow::Sources sources;
        auto& environment = sources.environment;
        environment.main = &main_;
        if (withService) {
            environment.send = [this](FeedbackClient::Topic, std::string message, std::string, Date,
                                      std::optional<std::string>, std::vector<FeedbackClient::Attachment>)
                -> Task<FeedbackClient::Response> {
                messages_.push_back(message);
                // The answer waits for the next run of main_, which gives a test time to look at
                // the window, or close it, while the send is under way.
                co_await resumeOn(main_);
                co_return reply_;
            };
        }
        return sources;
    }
    // With the one recipe stood in for (it answers on the next turn) and the real
    // export sheet as the preview, opened over the window as the live opener does.
    FeedbackWindow::Sources sourcesWithDiagnostics() {
        auto made = sources();
        made.environment.mail.buildDocument = [this](std::function<void(DiagnosticsRecipe::Outcome)> done) {
            // Posted and not called directly, so the window and the sheet first have to show
            // themselves without a report. The callback is captured by copy because it runs after
            // this function has returned.
            main_.post([done] {
                DiagnosticsSnapshot snapshot;
                snapshot.appVersion = "0.1.0";
                snapshot.buildNumber = "d7e0e578230f";
                snapshot.osVersion = "12.0.0";
                snapshot.architecture = "x86_64";
                DiagnosticsRecipe::Outcome outcome;
                outcome.document = DiagnosticsDocument::make(snapshot, {});
                outcome.crashArchiveConnected = true;
                done(outcome);
            });
        };
        // The mail environment is copied into the closure. The local it comes from is gone by the
        // time the preview button is clicked.
        made.openDiagnosticsPreview = [environment = made.environment.mail](QWidget* parent) {
            auto* sheet = new DiagnosticsExportSheet(environment, {}, parent);
            // The sheet deletes itself once closed, so nobody has to keep a pointer to it. The
            // deletion waits for the event loop, which is why the tests flush deferred deletes
            // before they look for it again.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, while exec() would wait for the sheet to close and the test
            // could not go on.
            sheet->open();
        };
        return made;
    }
    ManualExecutor main_;
    std::vector<std::string> messages_;
    FeedbackClient::Response reply_{FeedbackClient::Result::sent, std::string("FB-9")};
};

TEST_F(FeedbackWindowTest, TheButtonAndTheCommandSendOnlyWhenTheFormCan) {
    auto command = std::make_shared<FeedbackSendCommand>();
    FeedbackWindow window(FeedbackPreset::accountBilling, sources(), nullptr, command);
    window.show();
    auto* send = window.findChild<QPushButton*>("feedback.send-button");
    auto* action = window.findChild<QAction*>("feedback.send-command");
    auto* topicRow = window.findChild<QComboBox*>("feedback.topic");
    ASSERT_TRUE(send && action && topicRow);
    // isVisibleTo() asks whether the row would show when its window does, so the answer depends on
    // the form and not on the state of the screen.
    EXPECT_TRUE(topicRow->isVisibleTo(&window));
    EXPECT_EQ(topicRow->currentText(), "Account or sign-in");
    EXPECT_EQ(window.findChild<QLineEdit*>("feedback.email")->placeholderText(), "Required, so we can reply");
    // setPlainText() emits the editor's change signal by itself, unlike the line edit below. The
    // button still stays off because billing also needs a reply address.
    window.findChild<QPlainTextEdit*>("feedback.message")->setPlainText("Refund");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(action->isEnabled());
    auto* email = window.findChild<QLineEdit*>("feedback.email");
    email->setFocus();
    email->setText("ann@example.com");
    // setText() does not emit textEdited, which Qt keeps for changes made by the user. Without
    // this line the form would not hear of the address and the button would stay disabled.
    emit email->textEdited(email->text());
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    // Read before main_ runs, so this is the label during the send. The menu command was triggered
    // and the button changed, which shows that both work on the same form.
    EXPECT_EQ(send->text(), QString::fromUtf8("Sending…"));
    main_.runUntilIdle();
    EXPECT_EQ(messages_, std::vector<std::string>{"Refund"});
    EXPECT_EQ(send->text(), "Close");
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(window.findChild<QLabel*>("feedback.reference")->text(), "FB-9");
    EXPECT_EQ(window.findChild<DesignLabel*>("feedback.outcome-text")->text(), "Sent. Thank you.");
}

TEST_F(FeedbackWindowTest, MissingServiceAndDiagnosticsAreSaidInTheForm) {
    FeedbackWindow window(FeedbackPreset::problem, sources(/*withService=*/false), nullptr, nullptr);
    window.show();
    auto* notice = window.findChild<DesignLabel*>("feedback.service-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // The sources name no support address, so the notice falls back to the built-in one.
    EXPECT_TRUE(notice->text().contains("support@velmora.app"));
    EXPECT_TRUE(window.findChild<DesignLabel*>("feedback.diagnostics-unavailable")->isVisible());
    // Without a builder there is nothing to preview, so the button is hidden and the line above
    // takes its place.
    EXPECT_FALSE(window.findChild<QPushButton*>("feedback.preview-diagnostics-button")->isVisibleTo(&window));
}

TEST_F(FeedbackWindowTest, TheControllerKeepsOneWindowAndClosingCancelsItsSend) {
    std::vector<std::string> events;
    FeedbackWindowController controller([this] { return sources(); },
                                        [&events](std::string_view event) { events.emplace_back(event); });
    controller.presentFeedbackWindow(FeedbackPreset::feedback);
    FeedbackWindow* first = controller.window();
    ASSERT_NE(first, nullptr);
    first->model().setIntent(FeedbackPreset::feedback);
    // Asking for another preset while the window is open does not change the form: same window,
    // same intent. The request is still recorded as an event, which is why two are expected.
    controller.presentFeedbackWindow(FeedbackPreset::problem);
    EXPECT_EQ(controller.window(), first);
    EXPECT_EQ(first->model().intent(), FeedbackPreset::feedback) << "the open form keeps its state";
    EXPECT_EQ(events, (std::vector<std::string>{"feedback_opened", "problem_report_opened"}));

    first->model().setMessage("hello");
    first->model().submit();
    // The window closes before the answer's turn, so the reply arrives for a form that has been
    // cancelled and must not bring the window or the command back.
    first->close();
    main_.runUntilIdle();
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_FALSE(controller.sendCommand()->isEnabled());
    // Closing leaves the old window to be deleted later. Running the deferred deletes here makes
    // sure it is gone before the next one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller.presentFeedbackWindow(FeedbackPreset::problem);
    ASSERT_NE(controller.window(), nullptr);
    // The new window starts with an empty form in the editing phase; the "hello" of the closed one
    // is not carried over.
    EXPECT_EQ(controller.window()->model().message(), "");
    EXPECT_EQ(controller.window()->model().phase(), FeedbackPhase::editing);
}

TEST_F(FeedbackWindowTest, PreviewShowsTheExportSheetOverTheWindowUntilItIsClosed) {
    FeedbackWindow window(FeedbackPreset::problem, sourcesWithDiagnostics(), nullptr, nullptr);
    window.show();
    EXPECT_FALSE(window.findChild<DesignLabel*>("feedback.diagnostics-unavailable")->isVisibleTo(&window));
    auto* preview = window.findChild<QPushButton*>("feedback.preview-diagnostics-button");
    ASSERT_TRUE(preview && preview->isVisibleTo(&window));
    preview->click();
    auto* sheet = window.findChild<DiagnosticsExportSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(window.model().showingDiagnosticsPreview());
    // The click comes while the first sheet is open. The model refuses a second preview, so the
    // count stays at one.
    preview->click();
    EXPECT_EQ(window.findChildren<DiagnosticsExportSheet*>().size(), 1) << "one preview at a time";
    // The recipe's answer is waiting on main_. The sheet is already visible before this line, but
    // the report text can be checked only after it.
    main_.runUntilIdle();
    EXPECT_TRUE(sheet->reportText()->isVisible());
    EXPECT_TRUE(sheet->reportText()->toPlainText().contains("\"appVersion\" : \"0.1.0\""));
    sheet->findChild<QPushButton*>("diagnostics.done-button")->click();
    // The model learns of the closing straight away, while the sheet object itself lives on until
    // the deferred deletes run below. Without them findChild() would still return the closed
    // sheet.
    EXPECT_FALSE(window.model().showingDiagnosticsPreview());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<DiagnosticsExportSheet*>(), nullptr);
    preview->click();
    EXPECT_NE(window.findChild<DiagnosticsExportSheet*>(), nullptr) << "it opens again once closed";
}

TEST_F(FeedbackWindowTest, TheAttachedReportIsTheRecipesDocument) {
    // Declared before the window and so destroyed after it, because the service closure in the
    // window's sources writes to it by reference.
    std::vector<std::optional<std::string>> attached;
    auto made = sourcesWithDiagnostics();
    // Replaces the scripted service that drops the report with one that keeps it, so the test can
    // see what was attached.
    made.environment.send = [this, &attached](FeedbackClient::Topic, std::string, std::string, Date,
                                              std::optional<std::string> diagnostics,
                                              std::vector<FeedbackClient::Attachment>) -> Task<FeedbackClient::Response> {
        attached.push_back(std::move(diagnostics));
        co_await resumeOn(main_);
        co_return reply_;
    };
    FeedbackWindow window(FeedbackPreset::problem, std::move(made), nullptr, nullptr);
    window.show();
    window.findChild<QPlainTextEdit*>("feedback.message")->setPlainText("It froze");
    window.findChild<QPushButton*>("feedback.send-button")->click();
    // The button reads "Sending…" already while the report is being built, before the service has
    // been called.
    EXPECT_EQ(window.findChild<QPushButton*>("feedback.send-button")->text(), QString::fromUtf8("Sending…"));
    main_.runUntilIdle();
    ASSERT_EQ(attached.size(), 1u);
    ASSERT_TRUE(attached[0]);
    EXPECT_TRUE(attached[0]->starts_with("{\n")) << "the document as encodedForDisplay writes it";
    EXPECT_EQ(window.findChild<DesignLabel*>("feedback.outcome-text")->text(), "Sent. Thank you.");
}

// With VELMORA_SCREENSHOT_DIR set, keeps pictures of the window with the report attached and of
// the screen with the preview open over it, in light and dark.
TEST_F(FeedbackWindowTest, PicturesInLightAndDark) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    // Pictures are for people to look at, so an ordinary run skips this test and doesn't need a
    // folder for them.
    if (!folder) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    QDir().mkpath(QString::fromUtf8(folder));
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The palette belongs to the whole application and is set before the window is built, so
        // the window takes its colours from the start.
        QApplication::setPalette(DesignPalette::make(scheme));
        const QString name = scheme == ColorScheme::light ? "light" : "dark";
        FeedbackWindow window(FeedbackPreset::problem, sourcesWithDiagnostics(), nullptr, nullptr);
        window.show();
        window.findChild<QPlainTextEdit*>("feedback.message")->setPlainText("Pasting an image froze the popup.");
        EXPECT_TRUE(testing::bringToScreen(window));
        window.grab().save(QString::fromUtf8(folder) + "/feedback-" + name + ".png");
        window.findChild<QPushButton*>("feedback.preview-diagnostics-button")->click();
        // Delivers the report to the sheet; without it the picture would show a preview still
        // waiting for its text.
        main_.runUntilIdle();
        auto* preview = window.findChild<DiagnosticsExportSheet*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(testing::bringToScreen(*preview, [this] { main_.runUntilIdle(); }));
        // Takes the whole screen, because grab() on the window would leave out the preview, which
        // is a window of its own.
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/feedback-preview-" + name +
                                                             ".png");
        EXPECT_TRUE(window.findChild<DiagnosticsExportSheet*>()->reportText()->isVisible());
    }
    // Puts the light palette back, since the dark one from the last pass would otherwise carry
    // over to later tests in the same process.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace
} // namespace velmora
