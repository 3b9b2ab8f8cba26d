#pragma once

#include "app/account/AccountCopyFeedback.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/SetupCodeSheetRenderer.hpp"
#include "app/account/views/AccountPDFExport.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;
class QPushButton;

namespace velmora {

class AccountActionButton;
class AccountErrorLine;
class DesignLabel;
class Executor;
class RecoveryKitQRView;
class ScreenObservationMonitor;

// The sheet that shows the Secret Key this computer keeps, with the account's address and the
// Setup Code QR, so another computer can be set up: copy the key or the Setup Code link (concealed
// copies), save or print the Setup Code sheet. It closes itself whenever the screen is being
// recorded or shared, and every way it ends runs `onDismiss` (the presenter withdraws the key from
// the model). Lives on the main thread.
class SecretKeyRevealSheet : public QDialog {
    Q_OBJECT
public:
    using CopySecret = std::function<bool(const std::string& text)>;
    enum class CopyTarget { secretKey, setupLink };

    // `monitor` outlives the sheet.
    SecretKeyRevealSheet(AccountSecretKeyModel::RevealedSecretKey revealed, ScreenObservationMonitor& monitor,
                         Executor& main, CopySecret copySecret, std::function<void()> onDismiss,
                         QWidget* parent = nullptr);
    ~SecretKeyRevealSheet() override;

    // Replace the save and print dialogs when set (the program leaves them unset).
    AccountPDFExport::PerformSavePDF performSavePDF;
    AccountPDFExport::PerformPrint performPrint;
    // The add-account link the Setup Code sheet carries, and the help address printed on it.
    EmergencyKitRenderer::SetupLinkMaker setupLink;
    std::string supportEmail;

    // --- for tests ---
    Date generatedAt() const { return generatedAt_; }
    std::optional<CopyTarget> copyFeedback() const;
    const std::optional<std::string>& saveErrorMessage() const { return saveErrorMessage_; }
    const std::optional<std::string>& printErrorMessage() const { return printErrorMessage_; }
    QPushButton* copyKeyButton() const;
    QPushButton* copyLinkButton() const;
    QPushButton* saveButton() const;
    QPushButton* printButton() const;
    QPushButton* doneButton() const { return done_; }
    DesignLabel* keyLabel() const { return key_; }
    RecoveryKitQRView* qrView() const { return qr_; }
    QWidget* qrColumn() const { return qrColumn_; }
    AccountErrorLine* problemLine() const { return problem_; }
    // The failure alert on show, if any.
    QMessageBox* openAlert() const;

    void reject() override;

public slots:
    void saveSetupCodeSheet();
    void printSetupCodeSheet();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Ends a print dialog still open, tells the presenter, and takes the sheet off the screen.
    void closingStep();
    void copyValue(const std::string& value, CopyTarget target);
    void refreshCopyTitles();
    SetupCodeSheetSpec sheetSpec() const;
    void showAlert(const char* title, std::optional<std::string>& message, std::string_view text);

    AccountSecretKeyModel::RevealedSecretKey revealed_;
    ScreenObservationMonitor& monitor_;
    CopySecret copySecret_;
    std::function<void()> onDismiss_;
    Date generatedAt_;
    std::unique_ptr<AccountCopyFeedback> copyFeedback_;
    std::optional<std::string> saveErrorMessage_;
    std::optional<std::string> printErrorMessage_;
    QPointer<QMessageBox> alert_;
    QPointer<QDialog> printDialog_;
    Subscription observation_;

    DesignLabel* key_ = nullptr;
    RecoveryKitQRView* qr_ = nullptr;
    QWidget* qrColumn_ = nullptr;
    AccountActionButton* copyKey_ = nullptr;
    AccountActionButton* copyLink_ = nullptr;
    AccountActionButton* save_ = nullptr;
    AccountActionButton* print_ = nullptr;
    AccountErrorLine* problem_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace velmora
