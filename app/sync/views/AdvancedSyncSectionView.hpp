#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "app/sync/peer/AdvancedSyncSectionModel.hpp"
#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QDialog>
#include <QPointer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QLineEdit;
class QMessageBox;
class QPushButton;

namespace velmora {

class Clock;
class Executor;
class UserDefaults;
class WebDAVSettingsModel;
class WebDAVSettingsView;
class WebDAVTrustStore;

// What the WebDAV sheet is built from: each opening makes a new trust store on `defaults`
// and a new settings model whose transports send through `sessions`.
struct WebDAVSheetSources {
    UserDefaults* defaults{nullptr};
    WebDAVSyncTransport::SessionFactory sessions{};
    const Clock* clock{nullptr};
};

// The WebDAV settings in a sheet: the WebDAV settings screen over its own new model, a
// divider and "Done" (the Return key), which closes it, as Escape does.
class WebDAVSettingsSheet : public QDialog {
    Q_OBJECT
public:
    WebDAVSettingsSheet(const WebDAVSheetSources& sources, Executor& main, QWidget* parent = nullptr);
    ~WebDAVSettingsSheet() override;

    WebDAVSettingsView* settingsView() const { return view_; }
    QPushButton* doneButton() const { return done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Executor& main_;
    // Shared so that a test or sync still out on the network when the sheet closes comes
    // back to a live model (see the destructor).
    std::shared_ptr<WebDAVTrustStore> trustStore_;
    std::shared_ptr<WebDAVSettingsModel> model_;
    WebDAVSettingsView* view_;
    QPushButton* done_;
};

// The "Advanced" section of the sync settings, drawn from AdvancedSyncSectionModel: one
// widget per item, made once and shown while the model lists it, so a code being typed and
// the keyboard focus stay put while the pairing moves on. Every press goes to the model.
// Widgets are named by the items' accessibility identifiers.
class AdvancedSyncSectionView : public SettingsSection {
    Q_OBJECT
public:
    AdvancedSyncSectionView(AdvancedSyncSectionModel& model, Executor& main, WebDAVSheetSources webDAV,
                            QWidget* parent = nullptr);
    ~AdvancedSyncSectionView() override;

    // The widget of an item (whether shown or not); null for an unknown item.
    QWidget* widgetFor(AdvancedSyncSectionModel::ItemID id) const;
    QLineEdit* joinCodeField() const { return joinCode_; }
    // The WebDAV sheet while it is up.
    WebDAVSettingsSheet* webDAVSheet() const { return sheet_.data(); }
    // Gives the keyboard to the item the model names for a window that opens.
    void focusInitialItem();
    // Reads the model again; called after each of its changes.
    void refresh();

private:
    QWidget* makeItemWidget(AdvancedSyncSectionModel::ItemID id);
    void apply(QWidget* widget, const AdvancedSyncSectionModel::Item& item);
    void applyPeerList(QWidget* widget, const AdvancedSyncSectionModel::Item& item);
    // Asks before `peer` is forgotten; once it is, the keyboard goes to the pairing controls.
    void confirmForget(const std::string& peer);
    void focusPairingControls();

    AdvancedSyncSectionModel& model_;
    Executor& main_;
    WebDAVSheetSources webDAV_;
    QWidget* pairingBlock_;
    // The rows that hold several items, with their items.
    std::vector<std::pair<QWidget*, std::vector<AdvancedSyncSectionModel::ItemID>>> lines_;
    std::map<AdvancedSyncSectionModel::ItemID, QWidget*> widgets_;
    std::map<AdvancedSyncSectionModel::ItemID, AdvancedSyncSectionModel::Item> shown_;
    QLineEdit* joinCode_ = nullptr;
    SettingsRow* webDAVRow_ = nullptr;
    QPointer<WebDAVSettingsSheet> sheet_;
    QPointer<QMessageBox> forgetConfirmation_;
    Subscription changes_;
};

} // namespace velmora
