// The About pane, the acknowledgements sheet and the feedback window as drawn: what they show,
// what their buttons do, and what a missing collaborator says.

#include "app/desktop/AppNotifications.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/settings/views/AboutSettingsPane.hpp"
#include "app/settings/views/FeedbackWindow.hpp"
#include "app/shell/ThirdPartyAcknowledgement.hpp"
#include "app/shell/views/AcknowledgementsSheet.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>
#include <unistd.h>

namespace velmora {
namespace {

class FeedbackViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget)) widget->deleteLater();
        }
        QCoreApplication::processEvents();
    }
    static QMessageBox* openAlert() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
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
    EXPECT_EQ(diagnosticsParent, &pane);
    pane.button("about.send-feedback-button")->click();
    EXPECT_EQ(feedbackOpened, 1);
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
    CatalogueFolder() {
        folder_ = std::filesystem::temp_directory_path() / ("velmora-ack-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    ~CatalogueFolder() { std::filesystem::remove_all(folder_); }
    void write(const std::string& text) const { std::ofstream(folder_ / "ThirdPartyAcknowledgements.json") << text; }
    const std::filesystem::path& path() const { return folder_; }

private:
    std::filesystem::path folder_;
};

ThirdPartyAcknowledgement entry(std::string id, bool directOnly, std::optional<std::string> notice) {
    return {id, "Name " + id, "1.0", "r1", "MIT", "Copyright " + id, "Licence of " + id, std::move(notice), directOnly};
}

TEST_F(FeedbackViewsTest, AcknowledgementsFollowTheChannelAndShowNoticesOnlyWhenThere) {
    CatalogueFolder folder;
    folder.write(ThirdPartyAcknowledgement::encodeList(
        {entry("a", false, std::nullopt), entry("b", true, std::string("A notice")), entry("c", false, std::string(""))}));
    AcknowledgementsSheet direct(DistributionChannel::direct, nullptr, folder.path());
    EXPECT_EQ(direct.entryCount(), 3);
    EXPECT_EQ(direct.findChildren<QLabel*>("acknowledgements.notice").size(), 1);
    EXPECT_EQ(direct.findChildren<QLabel*>("acknowledgements.license").size(), 3);
    ASSERT_NE(direct.findChild<QWidget*>("acknowledgements.entry.b"), nullptr);
    AcknowledgementsSheet store(DistributionChannel::macAppStore, nullptr, folder.path());
    EXPECT_EQ(store.entryCount(), 2);
    EXPECT_EQ(store.findChild<QWidget*>("acknowledgements.entry.b"), nullptr);

    // One entry without "directOnly" spoils the whole list; so does no file at all.
    folder.write(R"([{"id":"a","name":"A","version":"1","revision":"r","licenseSummary":"MIT","copyright":"c","licenseText":"t"}])");
    AcknowledgementsSheet broken(DistributionChannel::direct, nullptr, folder.path());
    EXPECT_EQ(broken.entryCount(), 0);
    EXPECT_NE(broken.findChild<QWidget*>("acknowledgements.heading"), nullptr);
    EXPECT_NE(broken.findChild<QWidget*>("acknowledgements.closing"), nullptr);
    AcknowledgementsSheet missing(DistributionChannel::direct, nullptr, folder.path() / "nowhere");
    EXPECT_EQ(missing.entryCount(), 0);

    auto* done = broken.findChild<QPushButton*>("acknowledgements.done-button");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isDefault());
}

TEST_F(FeedbackViewsTest, TheShippedCatalogueReadsAndNamesTheLibrariesWeLink) {
    AcknowledgementsSheet sheet(DistributionChannel::direct);
    EXPECT_GE(sheet.entryCount(), 15);
    for (const char* id : {"qt", "sqlite", "openssl", "curl", "tesseract"}) {
        EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("acknowledgements.entry.") + id), nullptr) << id;
    }
}

class FeedbackWindowTest : public FeedbackViewsTest {
protected:
    FeedbackWindow::Sources sources(bool withService = true) {
        FeedbackWindow::Sources sources;
        auto& environment = sources.environment;
        environment.main = &main_;
        if (withService) {
            environment.send = [this](FeedbackClient::Topic, std::string message, std::string, Date,
                                      std::optional<std::string>, std::vector<FeedbackClient::Attachment>)
                -> Task<FeedbackClient::Response> {
                messages_.push_back(message);
                co_await resumeOn(main_);
                co_return reply_;
            };
        }
        environment.supportAddress = "support@velmora.app";
        return sources;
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
    EXPECT_TRUE(topicRow->isVisibleTo(&window));
    EXPECT_EQ(topicRow->currentText(), "Account or sign-in");
    EXPECT_EQ(window.findChild<QLineEdit*>("feedback.email")->placeholderText(), "Required, so we can reply");
    window.findChild<QPlainTextEdit*>("feedback.message")->setPlainText("Refund");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(action->isEnabled());
    auto* email = window.findChild<QLineEdit*>("feedback.email");
    email->setFocus();
    email->setText("ann@example.com");
    emit email->textEdited(email->text());
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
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
    EXPECT_TRUE(notice->text().contains("support@velmora.app"));
    EXPECT_TRUE(window.findChild<DesignLabel*>("feedback.diagnostics-unavailable")->isVisible());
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
    controller.presentFeedbackWindow(FeedbackPreset::problem);
    EXPECT_EQ(controller.window(), first);
    EXPECT_EQ(first->model().intent(), FeedbackPreset::feedback) << "the open form keeps its state";
    EXPECT_EQ(events, (std::vector<std::string>{"feedback_opened", "problem_report_opened"}));

    first->model().setMessage("hello");
    first->model().submit();
    first->close();
    main_.runUntilIdle();
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_FALSE(controller.sendCommand()->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller.presentFeedbackWindow(FeedbackPreset::problem);
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(controller.window()->model().message(), "");
    EXPECT_EQ(controller.window()->model().phase(), FeedbackPhase::editing);
}

} // namespace
} // namespace velmora
