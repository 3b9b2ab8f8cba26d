#pragma once

#include "app/settings/FeedbackForm.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class DesignLabel;
class SettingsForm;
class SettingsRow;
class SettingsSection;
class VLSwitch;

// The feedback window: the form over one FeedbackFormModel. The view only
// shows the model and hands it what the user does.
class FeedbackWindow : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        FeedbackFormModel::Environment environment;
        // Opens the diagnostics preview (the export sheet, a dialog whose parent is
        // the window); none: Preview says it isn't available.
        std::function<void(QWidget* parent)> openDiagnosticsPreview;
        // Asks for screenshot files (the open panel); tests hand a list of their own.
        std::function<std::vector<std::filesystem::path>(QWidget* parent)> chooseScreenshots;
    };

    FeedbackWindow(FeedbackPreset preset, Sources sources, std::shared_ptr<FeedbackSession> session,
                   std::shared_ptr<FeedbackSendCommand> sendCommand, QWidget* parent = nullptr);
    ~FeedbackWindow() override;

    FeedbackFormModel& model() { return *model_; }

    // The standard open panel: PNG and JPEG files, several at once, no folders.
    static std::vector<std::filesystem::path> chooseScreenshotsWithPanel(QWidget* parent);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildAttachments();
    void attachScreenshots();
    void previewDiagnostics();

    Sources sources_;
    std::unique_ptr<FeedbackFormModel> model_;
    SettingsForm* details_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    DesignLabel* serviceNotice_ = nullptr;
    QComboBox* category_ = nullptr;
    SettingsRow* topicRow_ = nullptr;
    QComboBox* topic_ = nullptr;
    SettingsRow* diagnosticsRow_ = nullptr;
    VLSwitch* diagnosticsSwitch_ = nullptr;
    DesignLabel* diagnosticsUnavailable_ = nullptr;
    SettingsRow* previewRow_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* attach_ = nullptr;
    QWidget* attachmentList_ = nullptr;
    QVBoxLayout* attachmentLayout_ = nullptr;
    QLineEdit* email_ = nullptr;
    DesignLabel* disclosure_ = nullptr;
    SettingsSection* outcomeSection_ = nullptr;
    DesignLabel* outcomeText_ = nullptr;
    SettingsRow* referenceRow_ = nullptr;
    QLabel* reference_ = nullptr;
    QPushButton* emailInstead_ = nullptr;
    QPushButton* copyReport_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* toolbarCopyReport_ = nullptr;
    std::size_t shownAttachments_ = static_cast<std::size_t>(-1);
    bool refreshing_ = false;
};

// The one feedback window of the process: presenting opens it with a preset,
// or brings the open one forward unchanged; closing cancels the form's
// running task and disables the Send command.
class FeedbackWindowController {
public:
    // Makes what a new window works with; asked at each opening.
    using SourcesFactory = std::function<FeedbackWindow::Sources()>;

    explicit FeedbackWindowController(SourcesFactory makeSources,
                                      std::function<void(std::string_view event)> recordEvent = {});
    ~FeedbackWindowController();

    void presentFeedbackWindow(FeedbackPreset preset);
    FeedbackWindow* window() const { return window_; }
    const std::shared_ptr<FeedbackSendCommand>& sendCommand() const { return sendCommand_; }

private:
    void windowClosed();

    SourcesFactory makeSources_;
    std::function<void(std::string_view)> recordEvent_;
    std::shared_ptr<FeedbackSendCommand> sendCommand_ = std::make_shared<FeedbackSendCommand>();
    std::shared_ptr<FeedbackSession> session_;
    QPointer<FeedbackWindow> window_;
};

} // namespace velmora
