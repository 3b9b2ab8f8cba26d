#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "app/settings/SecuritySettingsPaneModel.hpp"

#include <functional>
#include <memory>

class QHBoxLayout;
class QPushButton;

namespace velmora {

class DesignLabel;
class SecurityAuditViewModel;
class SettingsHelpText;
class SymbolView;

// One value of the "Security Status" list: the value in the secondary text style and the
// severity's symbol in its colour.
class SecurityStatusValue : public QWidget {
    Q_OBJECT
public:
    explicit SecurityStatusValue(QWidget* parent = nullptr);
    void setValue(const SecuritySettingsPaneModel::StatusValue& value);
    DesignLabel* valueLabel() const { return value_; }
    SymbolView* severitySymbol() const { return symbol_; }
    PostureSeverity severity() const { return severity_; }

private:
    DesignLabel* value_;
    SymbolView* symbol_;
    PostureSeverity severity_ = PostureSeverity::neutral;
};

// The Security pane of the settings window: the retired-modes notice while it is pending, and the
// "Security Status" section (encryption, key derivation, key storage, threat monitoring, the two
// switches, disk encryption, the level badge and the audit log row, which opens the audit log
// viewer in a 700 × 500 sheet). The rules are in SecuritySettingsPaneModel.
class SecuritySettingsPane : public SettingsForm {
    Q_OBJECT
public:
    struct Sources {
        SecuritySettingsPaneModel::Environment model;
        // Makes the audit log viewer's model for each opening. None: "View…" says the log isn't available.
        std::function<std::unique_ptr<SecurityAuditViewModel>()> makeAuditViewer;
    };

    explicit SecuritySettingsPane(Sources sources, QWidget* parent = nullptr);
    ~SecuritySettingsPane() override;

    SecuritySettingsPaneModel& model() { return *model_; }
    // Opens the audit log viewer's sheet and returns it (shown, not run modally).
    QWidget* openAuditLog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsSection* makeNoticeSection();
    SettingsSection* makeStatusSection();
    QWidget* makePostureRow(const QString& title, const char* symbol, const char* identifier,
                            SecurityStatusValue*& value, SettingsHelpText*& detail, QWidget*& detailBox);
    void refresh();

    Sources sources_;
    std::unique_ptr<SecuritySettingsPaneModel> model_;
    SettingsSection* noticeSection_ = nullptr;
    SecurityStatusValue* keyStorage_ = nullptr;
    SettingsHelpText* keyStorageDetail_ = nullptr;
    QWidget* keyStorageDetailBox_ = nullptr;
    SecurityStatusValue* threatMonitoring_ = nullptr;
    // Below the threat detection switch: why its checks do not run at this Security Level.
    DesignLabel* threatNote_ = nullptr;
    SecurityStatusValue* diskEncryption_ = nullptr;
    SettingsHelpText* diskEncryptionDetail_ = nullptr;
    QWidget* diskEncryptionDetailBox_ = nullptr;
    QHBoxLayout* badgeHolder_ = nullptr;
    QWidget* badge_ = nullptr;
    QString badgeText_;
    bool badgePositive_ = false;
    bool noticeMarked_ = false;
};

} // namespace velmora
