/*
 * Shows the settings form as the root of a stack of pages, under a toolbar with the title, Back
 * and Done. titles_ runs in step with stack_: pushPage and popPage change both and then call
 * refresh. Switches and the role box write to the model, whose change notice leads through
 * scheduleRefresh to refresh, the one place that copies state into the widgets. The account sheet
 * and the delete confirmation also open from there, when the model's flags ask for them. A timer
 * repeats the refresh while the view is visible.
 */
#include "app/collaboration/views/CollaborationSettingsView.hpp"

#include "app/collaboration/AccountDetailsModel.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/views/AccountDetailsView.hpp"
#include "app/collaboration/views/CollaborationFormRows.hpp"
#include "app/collaboration/views/CollaborationPrivacySettingsView.hpp"
#include "app/collaboration/views/EncryptionSettingsView.hpp"
#include "app/collaboration/views/SyncErrorsView.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace velmora {

namespace {

using Settings = CollaborationSettingsModel;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The source keeps its own copy of the colour and gives it back whatever environment it is called
// with, so it may outlive the argument.
DesignLabel::StyleSource colourStyle(const DynamicColor& colour) {
    return [colour](const DesignEnvironment&) { return ForegroundStyle::of(colour); };
}

// The switch gets its value through `read` and reports a flip through `write`, so no second copy
// of the setting is kept here. This is why refresh only needs to call update() on such a switch.
VLSwitch* boundSwitch(const QString& name, std::function<bool()> read, std::function<void(bool)> write) {
    auto* control = new VLSwitch;
    control->setObjectName(name);
    control->setValueSource(std::move(read));
    control->setUserFlipHandler(std::move(write));
    return control;
}

// A row that leads to a page: the button with its symbol and a chevron at the trailing edge.
QWidget* linkRow(QPushButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button, 1);
    auto* chevron = new SymbolView("chevron.right", VLFont::help, secondaryTextStyle(), row);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(chevron);
    return row;
}

} // namespace

// Creates the model before the form, because the form's switches read from it, and ends with a
// direct refresh that fills in the placeholder texts.
CollaborationSettingsView::CollaborationSettingsView(Collaborators collaborators, CollaborationSettingsHooks hooks,
                                                     QWidget* parent)
    : QWidget(parent), collaborators_(std::move(collaborators)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("collaboration-settings"));
    setAccessibleName(QString::fromUtf8(Settings::title));
    Settings::Sources sources;
    sources.main = collaborators_.main;
    sources.clock = collaborators_.clock;
    sources.defaults = collaborators_.defaults;
    sources.containerManager = collaborators_.containerManager;
    sources.managers = collaborators_.managers;
    // The model may ask for closing when the view has already gone; the guarded pointer then makes
    // the call do nothing.
    sources.dismiss = [self = QPointer<CollaborationSettingsView>(this)] {
        if (self) self->window()->close();
    };
    model_ = std::make_unique<Settings>(std::move(sources));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("collaboration-settings.toolbar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 14, 16, 8);
    back_ = new BrandLinkButton(QStringLiteral("\u2039 Back"), bar);
    back_->setObjectName(QStringLiteral("collaboration-settings.back"));
    // The visible text starts with an arrow character, so the plain word is given as the
    // accessible name.
    back_->setAccessibleName(QStringLiteral("Back"));
    connect(back_, &QPushButton::clicked, this, [this] { popPage(); });
    title_ = new DesignLabel(QString::fromUtf8(Settings::title), VLFont::sheetTitle, {}, bar);
    title_->setObjectName(QStringLiteral("collaboration-settings.title"));
    done_ = new BrandProminentButton(QString::fromUtf8(Settings::doneTitle), bar);
    done_->setObjectName(QStringLiteral("collaboration-settings.done"));
    done_->setAccessibleName(QString::fromUtf8(Settings::doneTitle));
    connect(done_, &QPushButton::clicked, this, [this] { model_->done(); });
    barRow->addWidget(back_);
    barRow->addWidget(title_, 1);
    barRow->addWidget(done_);
    layout->addWidget(bar);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("collaboration-settings.pages"));
    stack_->addWidget(buildForm());
    // The root title goes in with the root page. From here on titles_ has at least one entry,
    // which currentTitle and refresh rely on when they call back().
    titles_.push_back(QString::fromUtf8(Settings::title));
    layout->addWidget(stack_, 1);

    // "Last Sync" is told relative to now: it is read again while the sheet is on screen.
    clockTick_ = new QTimer(this);
    // Every 15 seconds; the shown time can lag by about that much. The timer is not started here
    // but in showEvent.
    clockTick_->setInterval(15000);
    connect(clockTick_, &QTimer::timeout, this, [this] { refresh(); });

    watch_ = model_->observeChanges([this] { scheduleRefresh(); });
    refresh();
}

// The two dialogs are deleted by hand while model_ is still alive, as their finished handlers call
// it. Left to the QWidget destructor, they would go only after the members had been destroyed.
CollaborationSettingsView::~CollaborationSettingsView() {
    watch_ = {};
    if (accountDetails_) delete accountDetails_.data();
    if (confirmation_) delete confirmation_.data();
}

// Creates the form's widgets once, in the order in which they appear. What depends on state, such
// as visibility, names and counts, is left to refresh. The form has no parent until the
// constructor adds it to the stack.
QWidget* CollaborationSettingsView::buildForm() {
    auto* form = new SettingsForm;
    form->setObjectName(QStringLiteral("collaboration-settings.form"));

    // --- Account ------------------------------------------------------------------------------
    auto* account = new SettingsSection(QStringLiteral("Account"));
    userRow_ = new QWidget;
    userRow_->setObjectName(QStringLiteral("collaboration-settings.user"));
    auto* userLayout = new QHBoxLayout(userRow_);
    userLayout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    userName_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline), {}, userRow_);
    userName_->setObjectName(QStringLiteral("collaboration-settings.user-name"));
    userEmail_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), userRow_);
    userEmail_->setObjectName(QStringLiteral("collaboration-settings.user-email"));
    texts->addWidget(userName_);
    texts->addWidget(userEmail_);
    userLayout->addLayout(texts, 1);
    // The symbol and colour given here are only a start: refresh sets both whenever it shows the
    // user row.
    status_ = new SymbolView("exclamationmark.triangle.fill", VLFont::body, colourStyle(SystemColor::orange), userRow_);
    status_->setObjectName(QStringLiteral("collaboration-settings.user-status"));
    userLayout->addWidget(status_);
    account->addRow(userRow_);
    accountDetailsButton_ = makeCollaborationFormButton("Account Details", "person.circle");
    accountDetailsButton_->setObjectName(QStringLiteral("collaboration-settings.account-details"));
    connect(accountDetailsButton_, &QPushButton::clicked, this, [this] { model_->showAccountDetails(); });
    // The button gets a row widget of its own, and refresh shows or hides that row through
    // parentWidget(). Moving the button straight into a larger container would make refresh hide
    // the whole container.
    account->addRow(makeCollaborationButtonRow(accountDetailsButton_));
    setUpButton_ = makeCollaborationFormButton("Set Up Collaboration Account", "person.badge.plus");
    setUpButton_->setObjectName(QStringLiteral("collaboration-settings.set-up-account"));
    // The press does not reach the model; it puts the text for this action into the notice below
    // the button.
    connect(setUpButton_, &QPushButton::clicked, this,
            [this] { showNotice(accountNotice_, Settings::UnavailableAction::setUpAccount); });
    account->addRow(makeCollaborationButtonRow(setUpButton_));
    accountNotice_ = makeCollaborationNotice(QStringLiteral("collaboration-settings.account-notice"));
    account->addRow(accountNotice_);
    form->addSection(account);

    // --- Notifications ------------------------------------------------------------------------
    auto* notifications = new SettingsSection(QStringLiteral("Notifications"),
                                              QStringLiteral("Control how you receive updates about shared pinboards"));
    notificationsEnabled_ = boundSwitch(
        QStringLiteral("collaboration-settings.notifications-enabled"),
        [this] { return model_->notificationsEnabled(); }, [this](bool on) { model_->setNotificationsEnabled(on); });
    notificationsEnabled_->setAccessibleName(QStringLiteral("Enable Notifications"));
    notifications->addRow(new SettingsRow(QStringLiteral("Enable Notifications"), notificationsEnabled_));
    // Holds the switches for the single kinds in one container, so that refresh can hide them
    // together. The left margin of 20 sets them in under the main switch.
    kinds_ = new QWidget;
    kinds_->setObjectName(QStringLiteral("collaboration-settings.notification-kinds"));
    auto* kindsLayout = new QVBoxLayout(kinds_);
    kindsLayout->setContentsMargins(20, 0, 0, 0);
    kindsLayout->setSpacing(12);
    for (NotificationPreference preference : allNotificationPreferences) {
        const std::string_view kind = velmora::label(preference);
        // The length is passed along because a string_view need not end in a zero character.
        const QString label = QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
        VLSwitch* control = boundSwitch(
            QStringLiteral("collaboration-settings.") + qs(defaultsKey(preference)),
            [this, preference] { return model_->isNotificationOn(preference); },
            [this, preference](bool on) { model_->setNotification(preference, on); });
        control->setAccessibleName(label);
        kindsLayout->addWidget(new SettingsRow(label, control));
        kindSwitches_.push_back(control);
    }
    notifications->addRow(kinds_);
    form->addSection(notifications);

    // --- Default Settings ---------------------------------------------------------------------
    auto* defaultsSection =
        new SettingsSection(QStringLiteral("Default Settings"),
                            QStringLiteral("These preferences apply to new shared pinboards you create"));
    defaultRole_ = new QComboBox;
    defaultRole_->setObjectName(QStringLiteral("collaboration-settings.default-role"));
    defaultRole_->setAccessibleName(QStringLiteral("Default Role for New Members"));
    // The items follow the order of defaultRoleChoices(). The handler below and refresh both use a
    // position in that list as the box's index, so the order must stay the same in all three
    // places.
    for (const auto& choice : Settings::defaultRoleChoices()) defaultRole_->addItem(qs(choice.label), qs(choice.value));
    // activated is sent for a choice by the user and not for setCurrentIndex, so refresh can move
    // the selection without writing it back to the model.
    connect(defaultRole_, &QComboBox::activated, this, [this](int index) {
        const auto& choices = Settings::defaultRoleChoices();
        // An index outside the list is ignored and leaves the stored role as it is.
        if (index >= 0 && index < static_cast<int>(choices.size())) {
            model_->setDefaultRole(choices[static_cast<std::size_t>(index)].role);
        }
    });
    defaultsSection->addRow(new SettingsRow(QStringLiteral("Default Role for New Members"), defaultRole_));
    autoAccept_ = boundSwitch(
        QStringLiteral("collaboration-settings.auto-accept"), [this] { return model_->autoAcceptInvites(); },
        [this](bool on) { model_->setAutoAcceptInvites(on); });
    autoAccept_->setAccessibleName(QStringLiteral("Auto-accept Invitations"));
    defaultsSection->addRow(new SettingsRow(QStringLiteral("Auto-accept Invitations"), autoAccept_));
    shareByDefault_ = boundSwitch(
        QStringLiteral("collaboration-settings.share-by-default"), [this] { return model_->shareByDefault(); },
        [this](bool on) { model_->setShareByDefault(on); });
    shareByDefault_->setAccessibleName(QStringLiteral("Share New Folders by Default"));
    defaultsSection->addRow(new SettingsRow(QStringLiteral("Share New Folders by Default"), shareByDefault_));
    memberLimit_ = new QLineEdit;
    memberLimit_->setObjectName(QStringLiteral("collaboration-settings.member-limit"));
    memberLimit_->setAccessibleName(QStringLiteral("Default Member Limit"));
    memberLimit_->setFixedWidth(80);
    // Accepts whole numbers from 0 to 1000000, and QLineEdit holds back editingFinished for text
    // the validator does not accept. The field is the validator's parent and deletes it.
    memberLimit_->setValidator(new QIntValidator(0, 1000000, memberLimit_));
    memberLimit_->setPlaceholderText(qs(Settings::memberLimitField().placeholder));
    vlRoundedTextFieldStyle(*memberLimit_);
    // The limit has no place to be kept: a committed entry goes, and the field shows the default.
    connect(memberLimit_, &QLineEdit::editingFinished, this,
            [this] { memberLimit_->setText(qs(Settings::memberLimitField().text)); });
    defaultsSection->addRow(new SettingsRow(QStringLiteral("Default Member Limit"), memberLimit_));
    form->addSection(defaultsSection);

    // --- Privacy & Security -------------------------------------------------------------------
    auto* privacy = new SettingsSection(QStringLiteral("Privacy & Security"));
    for (const auto& link : Settings::privacyAndSecurityLinks()) {
        QPushButton* button = makeCollaborationFormButton(link.label, link.symbol);
        button->setObjectName(QStringLiteral("collaboration-settings.link.") + qs(link.label));
        // Copied out of the loop variable, since the click handler runs long after the loop has
        // ended.
        const Settings::Page page = link.page;
        connect(button, &QPushButton::clicked, this, [this, page] { openLink(page); });
        privacy->addRow(linkRow(button));
    }
    privacyNotice_ = makeCollaborationNotice(QStringLiteral("collaboration-settings.privacy-notice"));
    privacy->addRow(privacyNotice_);
    form->addSection(privacy);

    // --- Data Management ----------------------------------------------------------------------
    auto* data = new SettingsSection(QStringLiteral("Data Management"));
    // The "0" is a placeholder until the first refresh; the same goes for the row below and for
    // "Never" under Sync Status.
    totalPinboards_ = makeCollaborationLabelValueRow({"Total Shared Pinboards", "0"},
                                                     QStringLiteral("collaboration-settings.total-shared-pinboards"));
    data->addRow(totalPinboards_);
    activeInvitations_ = makeCollaborationLabelValueRow({"Active Invitations", "0"},
                                                        QStringLiteral("collaboration-settings.active-invitations"));
    data->addRow(activeInvitations_);
    export_ = makeCollaborationFormButton("Export Collaboration Data", "square.and.arrow.up");
    export_->setObjectName(QStringLiteral("collaboration-settings.export"));
    connect(export_, &QPushButton::clicked, this,
            [this] { showNotice(dataNotice_, Settings::UnavailableAction::exportData); });
    data->addRow(makeCollaborationButtonRow(export_));
    deleteAll_ = makeCollaborationFormButton("Delete All Collaboration Data", "trash", "red");
    deleteAll_->setObjectName(QStringLiteral("collaboration-settings.delete-all"));
    // Only asks the model. The confirmation opens when the resulting notice leads to a refresh
    // that finds the flag set.
    connect(deleteAll_, &QPushButton::clicked, this, [this] { model_->askToDeleteAll(); });
    data->addRow(makeCollaborationButtonRow(deleteAll_));
    dataNotice_ = makeCollaborationNotice(QStringLiteral("collaboration-settings.data-notice"));
    data->addRow(dataNotice_);
    form->addSection(data);

    // --- Sync Status --------------------------------------------------------------------------
    auto* sync = new SettingsSection(QStringLiteral("Sync Status"));
    lastSync_ =
        makeCollaborationLabelValueRow({"Last Sync", "Never"}, QStringLiteral("collaboration-settings.last-sync"));
    sync->addRow(lastSync_);
    // Stays in the form and is shown only while the model reports a running sync, so the spinner
    // is not built anew for each pass.
    syncingRow_ = new QWidget;
    syncingRow_->setObjectName(QStringLiteral("collaboration-settings.syncing"));
    auto* syncingLayout = new QHBoxLayout(syncingRow_);
    syncingLayout->setContentsMargins(0, 0, 0, 0);
    syncingLayout->addWidget(new VLSpinner(syncingRow_));
    syncingLayout->addWidget(
        new DesignLabel(QStringLiteral("Syncing..."), VLFont::body, secondaryTextStyle(), syncingRow_));
    syncingLayout->addStretch(1);
    sync->addRow(syncingRow_);
    syncNow_ = makeCollaborationFormButton("Sync Now", "arrow.triangle.2.circlepath");
    syncNow_->setObjectName(QStringLiteral("collaboration-settings.sync-now"));
    connect(syncNow_, &QPushButton::clicked, this, [this] {
        // The pass is handed to the main executor and its result is not used here. The spinner
        // row, the button's state and the error link follow from the model's sync status in
        // refresh.
        auto pass = model_->performManualSync();
        spawn(*collaborators_.main, std::move(pass));
    });
    sync->addRow(makeCollaborationButtonRow(syncNow_));
    syncErrors_ = makeCollaborationFormButton("View Sync Errors", "exclamationmark.triangle", "orange");
    syncErrors_->setObjectName(QStringLiteral("collaboration-settings.sync-errors"));
    connect(syncErrors_, &QPushButton::clicked, this, [this] { openLink(Settings::Page::syncErrors); });
    // This row is visible only while the model offers a link to the errors; refresh also replaces
    // the button's text with that link's label.
    sync->addRow(makeCollaborationButtonRow(syncErrors_));
    form->addSection(sync);
    return form;
}

// Gives null when no sheet is open: the closed sheet deletes itself, and the guarded pointer
// clears with it.
AccountDetailsView* CollaborationSettingsView::accountDetails() const { return accountDetails_.data(); }

QMessageBox* CollaborationSettingsView::deleteConfirmation() const { return confirmation_.data(); }

QWidget* CollaborationSettingsView::currentPage() const { return stack_->currentWidget(); }

// This is the title of the top page; the list is not empty because popPage leaves the root entry
// in place.
QString CollaborationSettingsView::currentTitle() const { return titles_.back(); }

// Counts the root form, so it is 1 with the form alone and 2 with one page above it.
int CollaborationSettingsView::depth() const { return static_cast<int>(titles_.size()); }

// The stack takes ownership of the page. It is appended at the end, so the top page has the
// highest index, which popPage depends on. The refresh is run directly, so Back and the title
// change together with the page.
void CollaborationSettingsView::pushPage(QWidget* page, const QString& title) {
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    titles_.push_back(title);
    refresh();
}

void CollaborationSettingsView::popPage() {
    // The root form is not popped, which also keeps titles_ from becoming empty.
    if (titles_.size() <= 1) return;
    QWidget* page = stack_->currentWidget();
    stack_->removeWidget(page);
    // removeWidget only takes the page out of the stack and does not delete it. Deletion waits for
    // the event loop, so a signal still being handled by the page can finish first.
    page->deleteLater();
    titles_.pop_back();
    // With two pages, one is left after the removal and index 0, the form, is shown. The index is
    // set explicitly so that the page below comes up whatever the stack picked by itself.
    stack_->setCurrentIndex(stack_->count() - 1);
    refresh();
}

// Follows a link by pushing a newly built page, so a page opened a second time starts afresh.
void CollaborationSettingsView::openLink(Settings::Page page) {
    switch (page) {
    case Settings::Page::privacySettings:
        pushPage(new CollaborationPrivacySettingsView, QStringLiteral("Privacy Settings"));
        return;
    case Settings::Page::securityAuditLog:
        // The audit page comes from a hook. Calling an empty std::function would throw, so an
        // unset hook shows the notice instead.
        if (!hooks_.makeSecurityAuditPage) {
            showNotice(privacyNotice_, Settings::UnavailableAction::securityAuditLog);
            return;
        }
        // The hook may also return null, which ends in the same notice. A page it does return
        // passes to the stack and is deleted when popped.
        if (QWidget* audit = hooks_.makeSecurityAuditPage()) {
            pushPage(audit, QStringLiteral("Security Audit Log"));
        } else {
            showNotice(privacyNotice_, Settings::UnavailableAction::securityAuditLog);
        }
        return;
    case Settings::Page::encryptionSettings:
        pushPage(new EncryptionSettingsView, QStringLiteral("Encryption Settings"));
        return;
    case Settings::Page::syncErrors:
        // The page's content is taken from the model at the moment of opening.
        pushPage(new SyncErrorsView(model_->syncErrorsPage()), QString::fromUtf8(SyncErrorsModel::title));
        return;
    }
}

// Replaces the label's text, so repeated presses do not pile up notices. The account notice is
// hidden again by refresh once a user is shown.
void CollaborationSettingsView::showNotice(DesignLabel* notice, Settings::UnavailableAction action) {
    notice->setText(qs(Settings::unavailableNotice(action)));
    notice->show();
}

// However many notices arrive in one turn, refreshQueued_ lets only the first set a timer.
void CollaborationSettingsView::scheduleRefresh() {
    // Told before the change: the state is read on the next turn of the event loop.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [self = QPointer<CollaborationSettingsView>(this)] {
        if (!self) return;
        // Reset ahead of the refresh; otherwise a change announced during it would be dropped as
        // already queued.
        self->refreshQueued_ = false;
        self->refresh();
    });
}

// Sets the widgets from the model's present state, without needing to know what changed. It runs
// after a model change, on each timer tick, after a push or pop and when the view is shown, so its
// steps must stay harmless when repeated.
void CollaborationSettingsView::refresh() {
    // Back and Done exclude each other: Done shows on the form, Back on the pages above it.
    const bool atRoot = titles_.size() <= 1;
    back_->setVisible(!atRoot);
    done_->setVisible(atRoot);
    title_->setText(titles_.back());

    const Settings::AccountSection account = model_->accountSection();
    userRow_->setVisible(account.showsUser);
    userName_->setText(qs(account.name));
    userEmail_->setText(qs(account.email));
    // Without a user the row is hidden, so the status symbol is left as it was.
    if (account.showsUser) {
        status_->setSymbolName(account.statusSymbol);
        // Only "green" counts as on; any other colour name is shown as orange and read out as off.
        status_->setStyleSource(colourStyle(account.statusColor == "green" ? SystemColor::green : SystemColor::orange));
        status_->setAccessibleName(account.statusColor == "green" ? QStringLiteral("Collaboration on")
                                                                  : QStringLiteral("Collaboration off"));
    }
    // The whole row is switched rather than the button, so no empty row is left behind. Exactly
    // one of the two account rows is shown at a time.
    accountDetailsButton_->parentWidget()->setVisible(account.showsUser);
    setUpButton_->parentWidget()->setVisible(!account.showsUser);
    // The notice belongs to the set-up button, which has just been hidden.
    if (account.showsUser) accountNotice_->hide();

    const auto toggles = model_->notificationToggles();
    // An empty list of toggles hides the kinds. The list's content is not used, as the switches
    // were made once in buildForm and read their own values.
    kinds_->setVisible(!toggles.empty());
    notificationsEnabled_->update();
    for (VLSwitch* control : kindSwitches_) control->update();

    const auto role = model_->selectedDefaultRole();
    // Stays -1 when no role is selected or the role is not among the choices, and the box then
    // shows no selection. A role that matches the second choice gives 1.
    int roleIndex = -1;
    const auto& choices = Settings::defaultRoleChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (role && choices[i].role == *role) roleIndex = static_cast<int>(i);
    }
    // The index is set only when it differs, so a timer tick leaves an unchanged box alone.
    if (defaultRole_->currentIndex() != roleIndex) defaultRole_->setCurrentIndex(roleIndex);
    autoAccept_->update();
    shareByDefault_->update();

    const Settings::DataManagement counts = model_->dataManagement();
    collaborationRowValue(totalPinboards_)->setText(qs(counts.totalSharedPinboards));
    collaborationRowValue(activeInvitations_)->setText(qs(counts.activeInvitations));

    const Settings::SyncStatus sync = model_->syncStatus();
    collaborationRowValue(lastSync_)->setText(qs(sync.lastSync));
    syncingRow_->setVisible(sync.showsSyncingRow);
    syncNow_->setEnabled(sync.syncNowEnabled);
    // The link is optional: without it the row is hidden, and the label is read only inside the
    // check below.
    syncErrors_->parentWidget()->setVisible(sync.syncErrorsLink.has_value());
    if (sync.syncErrorsLink) {
        syncErrors_->setText(qs(sync.syncErrorsLink->label));
        syncErrors_->setAccessibleName(qs(sync.syncErrorsLink->label));
    }

    // The model's flag stays set while the sheet is up, so the pointer check is what keeps the
    // next refresh from opening a second one. The same holds for the confirmation.
    if (model_->showingAccountDetails() && !accountDetails_) presentAccountDetails();
    if (model_->showingDeleteConfirmation() && !confirmation_) presentDeleteConfirmation();
}

// Opens the account sheet over this window without blocking. It gets its sources from the same
// collaborators as the settings model.
void CollaborationSettingsView::presentAccountDetails() {
    AccountDetailsModel::Sources sources;
    sources.containerManager = collaborators_.containerManager;
    sources.managers = collaborators_.managers;
    sources.formatDateTime = collaborators_.formatDateTime;
    auto* sheet = new AccountDetailsView(std::move(sources), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Tells the model that the sheet is closed; if the flag stayed set, a later refresh would open
    // it again.
    connect(sheet, &QDialog::finished, this, [this] { model_->accountDetailsClosed(); });
    // Stored before open(), so a refresh that runs while the sheet is opening already sees it.
    accountDetails_ = sheet;
    sheet->open();
}

// Asks before deletion in a box that deletes itself when closed, which clears confirmation_.
void CollaborationSettingsView::presentDeleteConfirmation() {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("collaboration-settings.delete-confirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromUtf8(Settings::deleteConfirmationTitle));
    box->setText(QString::fromUtf8(Settings::deleteConfirmationTitle));
    box->setInformativeText(QString::fromUtf8(Settings::deleteConfirmationMessage));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("collaboration-settings.delete-cancel"));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("collaboration-settings.delete-confirm"));
    // Cancel answers both Return and Escape, so a stray key press does not choose Delete.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // finished comes for each way of closing the box, so the model's flag is reset after Cancel
    // and Escape as well. The captured pointers are valid here because the box is still alive
    // while it sends its own signal.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Nothing is deleted either way; "Delete" says so.
        if (box->clickedButton() == remove) showNotice(dataNotice_, Settings::UnavailableAction::deleteAllData);
        model_->deleteConfirmationClosed();
    });
    confirmation_ = box;
    box->open();
}

// Refreshes at once, since the timer stood still while the view was hidden and the relative time
// may be out of date; otherwise the old text could stay until the first tick.
void CollaborationSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    clockTick_->start();
}

// Stops the ticks while nobody can see the result. Model changes still reach refresh in the
// meantime.
void CollaborationSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    clockTick_->stop();
}

} // namespace velmora
