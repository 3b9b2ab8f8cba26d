#pragma once

#include "app/sync/webdav/WebDAVSettingsModel.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class DateFormatter;
class DesignLabel;
class SettingsRow;
class VLSwitch;
class TrustPromptView;

// The WebDAV settings screen: the server's address, a user name, an app
// password or bearer token, "Test connection", "Sync now" and the outcome.
// A thin view over WebDAVSettingsModel: every action and every outcome text
// comes from the model. It raises the trust prompt whenever the model holds a
// new trust challenge.
class WebDAVSettingsView : public QDialog {
    Q_OBJECT
public:
    // The model's work is started on `main`, the executor the model is bound to.
    WebDAVSettingsView(WebDAVSettingsModel& model, Executor& main, QWidget* parent = nullptr);
    ~WebDAVSettingsView() override;

    static constexpr const char* addressPlaceholder = "https://cloud.example.com/remote.php/dav/files/ann/Velmora/";
    // Writes "Last sync": the locale's medium date and short time. One for every screen,
    // made on first use.
    static const DateFormatter& dateFormatter();

    QLineEdit* serverField() const { return server_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* secretField() const { return secret_; }
    VLSwitch* bearerSwitch() const { return bearer_; }
    QPushButton* testButton() const { return test_; }
    QPushButton* syncButton() const { return sync_; }
    DesignLabel* statusLabel() const { return status_; }
    TrustPromptView* trustPrompt() const { return prompt_; }
    // The "Last sync" and "Conflicts (last sync)" values as shown.
    QString lastSyncText() const;
    QString conflictsText() const;

    // Reads the model again; called after each of its changes.
    void refresh();

private:
    WebDAVSettingsModel& model_;
    Executor& main_;
    QLineEdit* server_;
    QLineEdit* username_;
    QLineEdit* secret_;
    SettingsRow* secretRow_;
    VLSwitch* bearer_;
    DesignLabel* lastSync_;
    DesignLabel* conflicts_;
    DesignLabel* status_;
    QPushButton* test_;
    QPushButton* sync_;
    TrustPromptView* prompt_ = nullptr;
    std::optional<std::string> shownChallenge_;
    Subscription changes_;
};

// The prompt that asks whether to pin a server certificate the system does not
// trust: the host, the leaf's SHA-256 fingerprint (selectable, to compare and
// copy), a warning, "Reject" (onReject) and "Trust this certificate" (onAccept,
// the Return key). Either button closes the prompt after its action; closing it
// otherwise runs neither and ends with QDialog::Rejected.
class TrustPromptView : public QDialog {
    Q_OBJECT
public:
    TrustPromptView(const WebDAVSettingsModel::TrustChallenge& challenge, std::function<void()> onAccept,
                    std::function<void()> onReject, QWidget* parent = nullptr);

    const WebDAVSettingsModel::TrustChallenge& challenge() const { return challenge_; }
    QPlainTextEdit* fingerprintField() const { return fingerprint_; }
    QPushButton* rejectButton() const { return reject_; }
    QPushButton* trustButton() const { return trust_; }

private:
    WebDAVSettingsModel::TrustChallenge challenge_;
    std::function<void()> onAccept_;
    std::function<void()> onReject_;
    QPlainTextEdit* fingerprint_;
    QPushButton* reject_;
    QPushButton* trust_;
};

} // namespace velmora
