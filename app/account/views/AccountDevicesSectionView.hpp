#pragma once

#include "app/account/AccountDevicesSection.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QPushButton;

namespace velmora {

class BrandLinkButton;
class DesignLabel;
class SettingsHelpText;
class VLBadge;


// One device of the list: its name (with the badge on this computer's row), its platform and
// when it was last seen, and "Remove…" on the other rows.
class AccountDeviceRow : public QWidget {
    Q_OBJECT
public:
    explicit AccountDeviceRow(QWidget* parent = nullptr);

    void display(const AccountDevicesSection::Row& row);
    const AccountDevicesSection::Row& shownRow() const { return row_; }

    DesignLabel* titleLabel() const { return title_; }
    SettingsHelpText* subtitleLabel() const { return subtitle_; }
    VLBadge* badge() const { return badge_; }
    BrandLinkButton* removeButton() const { return remove_; }

    std::function<void()> onRemove;

private:
    AccountDevicesSection::Row row_;
    DesignLabel* title_;
    VLBadge* badge_;
    SettingsHelpText* subtitle_;
    BrandLinkButton* remove_;
};

// The "Devices" section of the Account & Sync settings, drawn from what
// AccountDevicesSection::present() answers: a row per device in the service's order, then
// "Sign Out All Other Devices…", or the empty-list text; the device notice is the footer. Rows
// are kept by device id across views, so a changed list moves and updates them in place and
// the keyboard focus stays on its control.
class AccountDevicesSectionView : public SettingsSection {
    Q_OBJECT
public:
    explicit AccountDevicesSectionView(QWidget* parent = nullptr);
    ~AccountDevicesSectionView() override;

    // Draws `view`; the same view again changes nothing.
    void display(const AccountDevicesSection::View& view);
    const std::optional<AccountDevicesSection::View>& shownView() const { return shown_; }

    // A row's "Remove…", with the row's id.
    std::function<void(const std::string& rowID)> onRemove;
    std::function<void()> onSignOutOthers;

    // The row of a device id while it is listed; null otherwise.
    AccountDeviceRow* rowFor(const std::string& id) const;
    DesignLabel* emptyLabel() const { return empty_; }
    BrandLinkButton* signOutOthersButton() const { return signOutOthers_; }
    // The device notice while it is shown; null otherwise.
    SettingsHelpText* footerText() const;

private:
    // Puts the device rows in the list's order when it changed; answers the control that had the
    // keyboard focus when rows had to be taken out and put back.
    QPointer<QWidget> arrangeRows(const AccountDevicesSection::View& view);

    std::optional<AccountDevicesSection::View> shown_;
    std::map<std::string, AccountDeviceRow*> rows_;
    QWidget* emptyRow_;
    DesignLabel* empty_;
    QWidget* signOutOthersRow_;
    BrandLinkButton* signOutOthers_;
    SettingsHelpText* footer_ = nullptr;
};

} // namespace velmora
