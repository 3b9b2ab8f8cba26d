#pragma once

#include "app/account/AccountCopyFeedback.hpp"
#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/RecoveryKitExportState.hpp"
#include "app/account/RecoveryKitScreen.hpp"
#include "app/account/views/AccountPDFExport.hpp"
#include "platform/foundation/Dates.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QMessageBox;
class QDialog;
class QPushButton;
class QStackedLayout;

namespace velmora {

class AccountErrorLine;
class BrandLinkButton;
class DesignLabel;
class Executor;
class RecoveryKitQRView;

// The Emergency Kit screen: hands over a new Recovery Key (and the Secret Key, when the account
// has one) once, with a QR code, and lets the user on only after the kit was saved as a PDF or
// printed and the user ticked that it is stored. "I've Saved It" runs `onSaved`; there is no other
// way out. Lives on the main thread.
class RecoveryKitView : public QWidget {
    Q_OBJECT
public:
    // The concealed, self-clearing copy of key material; false when nothing was copied.
    using CopySecret = std::function<bool(const std::string& text)>;
    // Builds the add-master-password sheet, which calls the given function once it is done.
    using MasterPasswordSheetFactory = std::function<QWidget*(std::function<void()> onDismiss)>;

    // `email` is empty when the kit withholds the address. Without `addMasterPassword` the offer to
    // add one says that it is not available here.
    RecoveryKitView(std::string recoveryKeyHex, std::string email, std::optional<std::string> secretKey,
                    bool hasMasterPassword, std::function<void()> onSaved, Executor& main, CopySecret copySecret,
                    MasterPasswordSheetFactory addMasterPassword, QWidget* parent = nullptr);
    ~RecoveryKitView() override;

    // Replace the save and print dialogs when set (the program leaves them unset).
    AccountPDFExport::PerformSavePDF performSavePDF;
    AccountPDFExport::PerformPrint performPrint;
    // The add-account link the QR code and the PDF carry (the program's SetupCodeLink::make unless
    // changed), and the help address printed on the kit.
    EmergencyKitRenderer::SetupLinkMaker setupLink;
    std::string supportEmail;

    // A newer kit from the model. A new Recovery Key starts the export over and renews the date; a
    // new Secret Key only redraws the QR code.
    void setKit(std::string recoveryKeyHex, std::string email, std::optional<std::string> secretKey);
    void setHasMasterPassword(bool hasMasterPassword);
    // The kit follows a recovery that replaced the Secret Key: the screen says the earlier kit's Secret
    // Key stopped working, and does not call the Recovery Key new.
    void setAfterRecovery(bool afterRecovery);

    // --- for the account window and tests ---
    const RecoveryKitExportState& exportState() const { return export_; }
    Date generatedAt() const { return generatedAt_; }
    EmergencyKitSpec kitSpec() const;
    const std::optional<std::string>& saveErrorMessage() const { return saveErrorMessage_; }
    const std::optional<std::string>& printErrorMessage() const { return printErrorMessage_; }
    bool showsMasterPasswordSheet() const;

    QPushButton* copyButton() const { return copy_; }
    // The one shown: prominent until the first export, plain after.
    QPushButton* saveButton() const;
    QPushButton* printButton() const { return print_; }
    QCheckBox* confirmation() const { return confirm_; }
    QPushButton* finishButton() const { return finish_; }
    QPushButton* addMasterPasswordButton() const;
    RecoveryKitQRView* qrView() const { return qr_; }
    DesignLabel* headlineLabel() const { return headline_; }
    DesignLabel* recoveryKeyLabel() const { return key_; }
    DesignLabel* recoveryKeyTitle() const { return recoveryKeyTitle_; }
    DesignLabel* qrCaption() const { return qrCaption_; }
    DesignLabel* secretKeyLabel() const { return secretKeyText_; }
    QWidget* replacedNotice() const { return replacedNotice_; }
    QWidget* secretKeyRow() const { return secretKeyRow_; }
    DesignLabel* exportFirstNote() const { return exportFirst_; }
    AccountErrorLine* problemLine() const { return problem_; }
    // The failure alert on show, if any.
    QMessageBox* openAlert() const;

public slots:
    void copyToClipboard();
    void saveToFile();
    void printKit();

private:
    void build(Executor& main);
    QWidget* buildKeyBox(QWidget* parent);
    void refreshQRCode();
    void refreshTexts();
    void refreshExportControls();
    // Shows `text` in an alert bound to `message`, which holds it until the alert is dismissed.
    void showAlert(const char* title, std::optional<std::string>& message, std::string_view text);
    void openMasterPasswordSheet();
    void closeMasterPasswordSheet();
    void recordExport();

    std::string recoveryKeyHex_;
    std::string email_;
    std::optional<std::string> secretKey_;
    bool hasMasterPassword_;
    bool afterRecovery_ = false;
    std::function<void()> onSaved_;
    CopySecret copySecret_;
    MasterPasswordSheetFactory addMasterPassword_;

    Date generatedAt_;
    RecoveryKitExportState export_;
    std::unique_ptr<AccountCopyFeedback> copyFeedback_;
    std::optional<std::string> saveErrorMessage_;
    std::optional<std::string> printErrorMessage_;
    QPointer<QMessageBox> alert_;
    QPointer<QDialog> printDialog_;

    QStackedLayout* pages_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QWidget> masterPasswordSheet_;
    DesignLabel* headline_ = nullptr;
    QWidget* secretKeyRow_ = nullptr;
    DesignLabel* secretKeyText_ = nullptr;
    QWidget* replacedNotice_ = nullptr;
    DesignLabel* replacedNoticeText_ = nullptr;
    DesignLabel* recoveryKeyTitle_ = nullptr;
    DesignLabel* key_ = nullptr;
    QWidget* qrColumn_ = nullptr;
    DesignLabel* qrCaption_ = nullptr;
    RecoveryKitQRView* qr_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* savePrimary_ = nullptr;
    QPushButton* savePlain_ = nullptr;
    QPushButton* print_ = nullptr;
    AccountErrorLine* problem_ = nullptr;
    QWidget* masterPasswordBlock_ = nullptr;
    BrandLinkButton* addMasterPasswordLink_ = nullptr;
    DesignLabel* exportFirst_ = nullptr;
    QCheckBox* confirm_ = nullptr;
    QPushButton* finish_ = nullptr;
};

} // namespace velmora
