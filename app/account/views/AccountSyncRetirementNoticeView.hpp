#pragma once

#include "app/account/AccountSyncSectionContent.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <functional>
#include <optional>

class QPushButton;

namespace velmora {

class SettingsBodyText;
class SettingsHelpText;
class SymbolView;

// The untitled section that tells, once, that iCloud sync was retired: the info symbol, the
// notice's title and message, and its dismiss button. Dismissing is the pane's.
class AccountSyncRetirementNoticeView : public SettingsSection {
    Q_OBJECT
public:
    explicit AccountSyncRetirementNoticeView(QWidget* parent = nullptr);

    // Shows `notice`; the same notice as last time changes nothing.
    void display(const AccountSyncRetirementNotice& notice);

    std::function<void()> onDismiss;

    SymbolView* symbol() const { return symbol_; }
    SettingsBodyText* titleLabel() const { return title_; }
    SettingsHelpText* messageLabel() const { return message_; }
    QPushButton* dismissButton() const { return dismiss_; }

private:
    QWidget* row_;
    SymbolView* symbol_;
    SettingsBodyText* title_;
    SettingsHelpText* message_;
    QPushButton* dismiss_;
    std::optional<AccountSyncRetirementNotice> shown_;
};

} // namespace velmora
