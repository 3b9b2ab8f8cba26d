#pragma once

#include "app/account/AccountIdentitySection.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace velmora {

class DesignLabel;
class SettingsHelpText;
class SymbolView;
class VLSwitch;

// The "Velmora Account" section of the Account & Sync settings: who is signed in on this computer,
// the account's state and the controls for its credentials, drawn from what
// AccountIdentitySection::present() answers. Every widget is made once and shown while the view
// holds its part, so a new view changes texts, states and visibility in place and the keyboard
// focus stays where it was. Presses and switch flips are reported through `onAction`; the
// section holds no model and starts nothing itself.
class AccountIdentitySectionView : public SettingsSection {
    Q_OBJECT
public:
    using Action = AccountIdentitySection::Action;

    explicit AccountIdentitySectionView(QWidget* parent = nullptr);
    ~AccountIdentitySectionView() override;

    // Draws `view`; the same view again changes nothing.
    void display(const AccountIdentitySection::View& view);
    const std::optional<AccountIdentitySection::View>& shownView() const { return shown_; }

    // Every button press (with `switchOn` false) and every flip of a switch (with its new position).
    std::function<void(Action action, bool switchOn)> onAction;

    // The section's parts, each one row of the section's panel (hidden while the view lacks it).
    QWidget* heroRow() const { return heroRow_; }
    QWidget* deletionBannerRow() const { return bannerRow_; }
    // Where the banner stood: the word that its cancel went through.
    DesignLabel* deletionCancelledLabel() const { return cancelledLine_; }
    QWidget* lockedBlockRow() const { return lockedRow_; }
    QWidget* backupRow() const { return backupRow_; }
    QWidget* signedOutBlockRow() const { return signedOutRow_; }
    QWidget* masterPasswordRow() const { return masterPasswordRow_; }
    QWidget* secretKeyRow() const { return secretKeyRow_; }
    QWidget* secretKeyCopyRow() const { return secretKeyCopyRow_; }
    QWidget* emergencyKitRow() const { return emergencyKitRow_; }
    QWidget* deleteAccountRow() const { return deleteAccountRow_; }
    QWidget* errorLineRow() const { return errorRow_; }
    QWidget* setupNoticeRow() const { return setupNoticeRow_; }

    DesignLabel* accountNameLabel() const { return accountName_; }
    DesignLabel* errorLineLabel() const { return errorLine_; }
    QWidget* noticeRow() const { return noticeRow_; }
    DesignLabel* noticeLabel() const { return noticeLine_; }
    // The signed-out block's word that the sign-up's address is confirmed.
    DesignLabel* emailConfirmedLabel() const { return signedOutConfirmed_; }
    // The notes under the account-key backup's switch, in their order.
    QList<DesignLabel*> backupNoteLabels() const;
    // The button or switch that stands for `action` while it is shown; null otherwise.
    QAbstractButton* control(Action action) const;

private:
    // One button of the section and the presenter's button it shows now.
    struct ButtonSlot {
        QAbstractButton* widget = nullptr;
        std::optional<AccountIdentitySection::Button> shown{};
    };
    struct SwitchSlot {
        VLSwitch* widget = nullptr;
        std::optional<AccountIdentitySection::SwitchRow> shown{};
    };

    // Makes `slot`'s button in `style`, reporting its presses.
    QAbstractButton* makeButton(ButtonSlot& slot, AccountIdentitySection::ButtonStyle style);
    VLSwitch* makeSwitch(SwitchSlot& slot);
    void showButton(ButtonSlot& slot, const std::optional<AccountIdentitySection::Button>& button);
    void showSwitch(SwitchSlot& slot, const std::optional<AccountIdentitySection::SwitchRow>& view);
    void showNote(DesignLabel* label, const std::optional<AccountIdentitySection::Note>& note);
    void showBackupNotes(const std::vector<AccountIdentitySection::Note>& notes);
    // Puts the settings row of a part in place the first time the part is shown (the row's texts
    // come with the view), and follows later changes of them.
    void showSettingsRow(SettingsRow*& row, QWidget* container, const std::string& title, const std::string& subtitle,
                         QWidget* control);

    void makeHero();
    void makeBanner();
    void makeStateBlocks();
    void makeCredentials();
    void makeTrailingRows();

    std::optional<AccountIdentitySection::View> shown_;

    QWidget* heroRow_ = nullptr;
    DesignLabel* accountName_ = nullptr;
    QWidget* lockup_ = nullptr;
    ButtonSlot signOut_;

    QWidget* bannerRow_ = nullptr;
    DesignLabel* bannerTitle_ = nullptr;
    SettingsHelpText* bannerMessage_ = nullptr;
    DesignLabel* bannerError_ = nullptr;
    QWidget* bannerButtons_ = nullptr;
    QWidget* cancelledRow_ = nullptr;
    DesignLabel* cancelledLine_ = nullptr;
    ButtonSlot cancelDeletion_;
    ButtonSlot webCancel_;

    QWidget* lockedRow_ = nullptr;
    SymbolView* lockedSymbol_ = nullptr;
    DesignLabel* lockedText_ = nullptr;
    ButtonSlot lockedButton_;

    QWidget* backupRow_ = nullptr;
    SettingsRow* backupSwitchRow_ = nullptr;
    SwitchSlot backupSwitch_;
    QWidget* backupNotes_ = nullptr;
    QVBoxLayout* backupNotesLayout_ = nullptr;
    std::vector<AccountIdentitySection::Note> backupNotesShown_;
    ButtonSlot backupRetry_;

    QWidget* signedOutRow_ = nullptr;
    DesignLabel* signedOutHeading_ = nullptr;
    SettingsHelpText* signedOutText_ = nullptr;
    QWidget* signedOutNotice_ = nullptr;
    SettingsHelpText* signedOutNoticeText_ = nullptr;
    ButtonSlot dismissSignedOutNotice_;
    ButtonSlot signIn_;
    ButtonSlot createAccount_;

    QWidget* masterPasswordRow_ = nullptr;
    SettingsRow* masterPasswordButtonRow_ = nullptr;
    ButtonSlot masterPassword_;
    QWidget* secretKeyRow_ = nullptr;
    SettingsRow* secretKeyButtonRow_ = nullptr;
    ButtonSlot secretKey_;
    SettingsHelpText* secretKeyError_ = nullptr;
    QWidget* secretKeyCopyRow_ = nullptr;
    SettingsRow* secretKeyCopySwitchRow_ = nullptr;
    SwitchSlot secretKeyCopy_;
    DesignLabel* secretKeyCopyNote_ = nullptr;
    QWidget* emergencyKitRow_ = nullptr;
    SettingsRow* emergencyKitButtonRow_ = nullptr;
    ButtonSlot emergencyKit_;
    QWidget* deleteAccountRow_ = nullptr;
    ButtonSlot deleteAccount_;

    QWidget* errorRow_ = nullptr;
    DesignLabel* errorLine_ = nullptr;
    QWidget* noticeRow_ = nullptr;
    DesignLabel* noticeLine_ = nullptr;
    DesignLabel* signedOutConfirmed_ = nullptr;

    QWidget* setupNoticeRow_ = nullptr;
    SettingsHelpText* setupNoticeText_ = nullptr;
    ButtonSlot generateKit_;
    ButtonSlot dismissSetupNotice_;
};

} // namespace velmora
