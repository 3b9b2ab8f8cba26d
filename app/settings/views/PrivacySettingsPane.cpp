/*
 * Builds the privacy page of the settings as four sections whose controls read and write through
 * one PrivacySettingsPaneModel. Rows are not updated in place: a change to an observed settings
 * key queues a rebuild, which deletes the sections, makes them again from the model and puts the
 * scroll position and keyboard focus back. Three dialogs, for adding an app, adding a name and
 * resetting the don't-save list, write through the same model. Control handlers hold a plain
 * reference to that model, so it must not be replaced while the pane lives.
 */
#include "app/settings/views/PrivacySettingsPane.hpp"

#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/FieldClearButton.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/design/views/TintedPushButton.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/security/validation/ContentValidationService.hpp"
#include "app/settings/views/SettingsNumericFields.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

// The length is passed on because a string_view need not end in a null character.
QString privacyText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The keys whose change redraws the pane: its own settings, the two don't-save lists, the stored
// administrator policy and the malicious-content switch.
const std::vector<const char*>& privacyPaneObservedKeys() {
    // Built on the first call and shared afterwards. A setting shown in the pane but absent from
    // this list would keep its old look when it is changed from elsewhere, until some other key
    // brings a rebuild.
    static const std::vector<const char*> keys{
        secretRedactionPolicyKey,
        PrivacyPaneSettings::revealTimeoutKey,
        PrivacyPaneSettings::excludePasswordsKey,
        PrivacyPaneSettings::clearSecretsEnabledKey,
        PrivacyPaneSettings::clearSecretsSecondsKey,
        PrivacyPaneSettings::allowAgentsKey,
        PrivacyPaneSettings::linkPreviewsKey,
        PrivacyPaneSettings::aiWritingKey,
        TelemetryConsentKeys::usageConsent,
        TelemetryConsentKeys::crashConsent,
        ExcludedBundleIDFilter::defaultsKey,
        ExcludedBundleIDFilter::disabledDefaultsKey,
        SensitiveAppList::appsKey,
        SensitiveAppList::disabledKey,
        AdminPolicyManager::policyKey,
        ContentValidationService::blockMaliciousContentKey,
    };
    return keys;
}

// Makes one switch row over a pair of read and write functions. The identifier goes on the switch,
// not on the row, because rebuildNow looks at the focused widget itself: it finds the new switch
// by this object name and then by the accessible name, which is the title. An empty identifier
// would lose the focus at a rebuild.
SettingsToggleRow* privacyToggle(const QString& title, const QString& subtitle, std::function<bool()> read,
                                 std::function<void(bool)> write, const QString& identifier) {
    auto* row = new SettingsToggleRow(title, subtitle, std::nullopt, std::nullopt,
                                      SettingsToggleBinding(std::move(read), std::move(write)));
    row->toggle()->setObjectName(identifier);
    row->toggle()->setAccessibleName(title);
    return row;
}

// Returns a menu without a parent; the caller has to put it in a row, which places it in the
// widget tree. The caller also sets the object name that rebuildNow needs to restore the focus.
QComboBox* privacyMenu(const QString& accessibleName) {
    auto* menu = new QComboBox;
    menu->setFixedWidth(static_cast<int>(DesignStyle::points(240)));
    menu->setAccessibleName(accessibleName);
    return menu;
}

// The entry's icon from the icon theme or its file, else the theme's generic program icon, else
// the app symbol we ship: every row of the chooser has an icon, so the names line up.
QIcon applicationIcon(const std::optional<std::string>& icon, const QIcon& shipped) {
    QIcon found;
    if (icon && !icon->empty()) {
        const QString name = QString::fromStdString(*icon);
        const QFileInfo file(name);
        // Anything that does not start at the root counts as a theme name: "firefox" is looked up
        // in the theme, while "/usr/share/pixmaps/firefox.png" is opened as a file. An absolute
        // path that is missing, a folder or a symbolic link leaves the icon null and falls to the
        // generic one below.
        if (!file.isAbsolute()) {
            found = QIcon::fromTheme(name);
        } else if (file.isFile() && !file.isSymLink()) {
            // Only a regular file is read as an icon.
            found = QIcon(name);
        }
    }
    if (found.isNull()) found = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return found.isNull() ? shipped : found;
}

// The entries are spelled out by hand and not derived from the built-in list, so a change to that
// list has to be repeated in this text.
const QString resetMessageText = QStringLiteral(
    "This restores the built-in list with every entry on. 1Password and Bitwarden come back by app and by name, "
    "KeePassXC, Passwords and Keys, Secrets and KWalletManager by app, and LastPass, Banking and Wallet by name. "
    "Anything you added is removed.");

// A modal sheet over the pane, deleted when closed, laid out as one padded column.
QDialog* privacySheet(QWidget* parent, const QString& objectName, const QString& title) {
    // The sheet is a child of the pane, not of a section, so a rebuild of the sections leaves an
    // open sheet alone. Because it deletes itself on closing, a pointer to it must not be used
    // after that.
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(objectName);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(title);
    sheet->setModal(true);
    // The callers cast layout() back to QVBoxLayout without a check, so the type here must stay as
    // it is.
    auto* layout = new QVBoxLayout(sheet);
    const int padding = static_cast<int>(DesignStyle::points(16));
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(DesignStyle::points(12)));
    return sheet;
}

} // namespace

// Null settings throw before the reference is bound. The environment is read for defaults_ and
// then moved into the model, which works as long as the class declares defaults_ before model_:
// members are initialised in the order of their declaration, not in the order written here.
PrivacySettingsPane::PrivacySettingsPane(PrivacySettingsPaneModel::Environment environment, QWidget* parent)
    : SettingsForm(parent),
      defaults_(environment.defaults ? *environment.defaults
                                     : throw std::invalid_argument("The Privacy pane needs the settings")),
      model_(std::make_unique<PrivacySettingsPaneModel>(std::move(environment))) {
    setObjectName(QStringLiteral("privacy.pane"));
    for (const char* key : privacyPaneObservedKeys()) {
        // Compared by content: comparing the two char pointers would compare addresses.
        const bool isRevealTimeout = std::string_view(key) == PrivacyPaneSettings::revealTimeoutKey;
        // The reaction is queued, not run inside the notification. A switch in this pane writes
        // its setting from its own handler, and a rebuild at that moment would delete the switch
        // while the handler is still running. Queuing also moves the work to the pane's thread,
        // and Qt drops the queued call if the pane is destroyed first.
        observations_.push_back(defaults_.observe(key, [this, isRevealTimeout](const auto&) {
            QMetaObject::invokeMethod(this, [this, isRevealTimeout] {
                // The model hears of a new timeout before the rebuild is queued, so the new field
                // is made after the model has dealt with it.
                if (isRevealTimeout) model_->revealTimeoutChanged();
                scheduleRebuild();
            }, Qt::QueuedConnection);
        }));
    }
    // The first build runs directly, so the sections exist when the constructor returns.
    rebuildNow();
}

PrivacySettingsPane::~PrivacySettingsPane() {
    // The observers capture this pane, so they are let go first, while the model and the widgets
    // still exist.
    observations_.clear();
}

// Merges a burst of changes into one rebuild. With two keys written in a row, two notifications
// are queued; the first sets the flag and queues the rebuild behind the second, which finds the
// flag set and returns. One rebuild then shows both changes.
void PrivacySettingsPane::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, [this] { rebuildNow(); }, Qt::QueuedConnection);
}

// Replaces the sections with new ones made from the model's current values. It deletes controls,
// so it must not be called from a control's own handler; go through scheduleRebuild there.
void PrivacySettingsPane::rebuildNow() {
    // Cleared before the work, so a change that arrives while the sections are being made can
    // queue another rebuild.
    rebuildPending_ = false;
    // Read before the sections go, because an emptied page has a shorter scroll range and the
    // position would be lost.
    const int scrolled = verticalScrollBar()->value();
    // The control with the keyboard focus goes with its section: the same control of the new
    // sections takes it (an entry's switch or remove button by its label, which names the entry;
    // when that entry is gone, the one now in its place), so a keyboard user keeps their place.
    struct FocusedControl {
        QString name;
        QString label;
        // The place among the widgets of the same object name, not within the whole pane.
        qsizetype index;
    };
    std::optional<FocusedControl> focused;
    // A widget without an object name could not be found again, so its focus is not recorded.
    // isAncestorOf is false across windows, so a field in an open sheet keeps its focus and is not
    // mistaken for a control of the sections.
    if (QWidget* widget = QApplication::focusWidget(); widget && isAncestorOf(widget) && !widget->objectName().isEmpty()) {
        focused = FocusedControl{widget->objectName(), widget->accessibleName(),
                                 findChildren<QWidget*>(widget->objectName()).indexOf(widget)};
    }
    // Deleted at once, not with deleteLater: the old controls would otherwise still be children of
    // the pane and findChildren below would return them beside the new ones.
    for (SettingsSection* section : sections()) delete section;
    addSection(makeSecretsSection());
    addSection(makeAutomationSection());
    addSection(makeDontSaveSection());
    addSection(makeUsageSection());
    verticalScrollBar()->setValue(scrolled);
    if (!focused) return;
    const auto candidates = findChildren<QWidget*>(focused->name);
    QWidget* target = nullptr;
    // The label decides first. Entry switches share one object name, and so do the remove buttons,
    // so the name alone would give the first entry's control.
    for (QWidget* candidate : candidates) {
        if (candidate->accessibleName() == focused->label) {
            target = candidate;
            break;
        }
    }
    // Takes the neighbour when the label is gone. Removing the third of five entries leaves four
    // buttons and index 2, which is now the entry that moved up; removing the fifth gives index 4,
    // clamped to 3, the new last one. With no candidates left, the focus is not set, and the check
    // for that also keeps the upper bound from being -1.
    if (!target && !candidates.isEmpty()) target = candidates.at(std::clamp<qsizetype>(focused->index, 0, candidates.size() - 1));
    if (target) target->setFocus(Qt::OtherFocusReason);
}

// Makes the section for detected secrets, passwords and clipboard clearing. The menus are filled
// with the stored choice at build time, while the number field and the switch get functions that
// read the model.
SettingsSection* PrivacySettingsPane::makeSecretsSection() {
    auto* section = new SettingsSection(
        QStringLiteral("Secrets & Passwords"),
        QStringLiteral("Copies that 1Password, Bitwarden, KeePassXC, text expanders and other apps mark private or "
                       "temporary are never saved. Secret detection is always on and runs on this computer."));
    PrivacySettingsPaneModel& model = *model_;

    auto* redaction = privacyMenu(privacyText(PrivacySettingsPaneModel::secretDetectedAccessibilityLabel));
    redaction->setObjectName(QStringLiteral("privacy.secret-redaction-picker"));
    // Items are added in the order of redactionPolicies(), because the handler below turns a menu
    // index straight back into a position in that list. Sorting or inserting an item here alone
    // would store the wrong policy.
    for (const SecretRedactionPolicy policy : PrivacySettingsPaneModel::redactionPolicies()) {
        redaction->addItem(privacyText(settingsLabel(policy)), privacyText(rawValue(policy)));
        if (policy == model.redactionPolicy()) redaction->setCurrentIndex(redaction->count() - 1);
    }
    // activated fires for a choice by the user and not for setCurrentIndex, so filling the menu
    // writes nothing to the settings.
    connect(redaction, &QComboBox::activated, this, [&model](int index) {
        model.setRedactionPolicy(PrivacySettingsPaneModel::redactionPolicies().at(static_cast<std::size_t>(index)));
    });
    auto* redactionRow = new SettingsRow(
        QStringLiteral("When a secret is detected"),
        QStringLiteral("Applies to API keys, tokens, private keys, payment cards, and Social Security numbers."),
        std::nullopt, std::nullopt, redaction);
    redactionRow->setObjectName(QStringLiteral("privacy.secret-redaction-policy"));
    section->addRow(redactionRow);

    // Zero is a valid entry, not an error: it turns the timed re-hiding off, as the row's subtitle
    // says. The upper end comes from the settings' own constant.
    auto* field = new SettingsIntField([&model] { return model.revealTimeoutSeconds(); },
                                       [&model](std::int64_t seconds) { model.setRevealTimeoutSeconds(seconds); },
                                       IntFieldRange{0, PrivacyPaneSettings::revealTimeoutMaximum}, 60);
    field->setObjectName(QStringLiteral("privacy.reveal-timeout-field"));
    field->setAccessibleName(QStringLiteral("Re-hide a revealed secret after, in seconds"));
    auto* fieldBox = new QWidget;
    auto* fieldLayout = new QHBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(static_cast<int>(DesignStyle::points(6)));
    fieldLayout->addWidget(field);
    fieldLayout->addWidget(new DesignLabel(QStringLiteral("seconds"), VLFont::body, secondaryTextStyle()));
    section->addRow(new SettingsRow(
        QStringLiteral("Re-hide a revealed secret after"),
        QStringLiteral("A secret you reveal goes back to masked on its own. 0 keeps it until the popup closes."),
        std::nullopt, std::nullopt, fieldBox));

    section->addRow(privacyToggle(
        QStringLiteral("Don't save passwords"),
        QStringLiteral("Skips labeled passwords (\"password: \u2026\") and symbol-bearing generated passwords from "
                       "browsers; other password-like browser tokens (and all passwords when off) follow When a "
                       "secret is detected above."),
        [&model] { return model.excludePasswords(); }, [&model](bool on) { model.setExcludePasswords(on); },
        QStringLiteral("privacy.exclude-passwords-toggle")));

    auto* autoClear = privacyMenu(privacyText(PrivacySettingsPaneModel::clearClipboardAccessibilityLabel));
    autoClear->setObjectName(QStringLiteral("privacy.clear-secrets-menu"));
    const auto options = model.autoClearOptions();
    const auto chosen = model.autoClearChoice();
    // If no option equals the stored choice, the menu stays on its first item, which Qt makes
    // current when it is added; nothing is written until the user picks one.
    for (const auto& option : options) {
        autoClear->addItem(QString::fromStdString(option.label()));
        if (option == chosen) autoClear->setCurrentIndex(autoClear->count() - 1);
    }
    // The options are captured by value, so the index is looked up in the very list the menu
    // shows, even if the model would offer a different one by then.
    connect(autoClear, &QComboBox::activated, this, [&model, options](int index) {
        model.setAutoClearChoice(options.at(static_cast<std::size_t>(index)));
    });
    auto* autoClearRow = new SettingsRow(
        QStringLiteral("Clear clipboard after pasting a secret"),
        QStringLiteral("Velmora works with your computer's clipboard, it doesn't replace it. When you paste or copy a "
                       "detected secret from Velmora, it stays on this computer and is cleared from the clipboard "
                       "after the delay (30 seconds by default); secrets copied in other apps are left alone."),
        std::nullopt, std::nullopt, autoClear);
    autoClearRow->setObjectName(QStringLiteral("privacy.clear-secrets-picker"));
    section->addRow(autoClearRow);
    return section;
}

// Makes the section for scripts, agents, link previews and AI writing. Whether a row is enabled,
// and its subtitle, are fixed here and follow the model at the next rebuild; the on state is read
// through a function.
SettingsSection* PrivacySettingsPane::makeAutomationSection() {
    auto* section = new SettingsSection(QStringLiteral("Automation & Network"));
    PrivacySettingsPaneModel& model = *model_;

    // The subtitle and the enabled state below ask the same question, so a switch that cannot be
    // used also says why.
    const QString maliciousSubtitle =
        model.hasMaliciousContentSwitch()
            ? QStringLiteral("Records a warning in the local security audit log when copied text looks like a script, "
                             "SQL, or shell command. Your copy is still saved.")
            : QStringLiteral("The security service isn't running, so this setting can't be changed now.");
    auto* malicious = privacyToggle(QStringLiteral("Flag suspicious scripts and commands"), maliciousSubtitle,
                                    [&model] { return model.blockMaliciousContent(); },
                                    [&model](bool on) { model.setBlockMaliciousContent(on); },
                                    QStringLiteral("privacy.block-malicious-content-toggle"));
    malicious->setEnabled(model.hasMaliciousContentSwitch());
    section->addRow(malicious);

    // One snapshot supplies both the subtitle and the enabled state, so the two agree; the switch
    // asks the model anew for its on state.
    const PrivacyGatedToggle agents = model.agentsToggle();
    auto* agentsRow = privacyToggle(
        QStringLiteral("Allow scripts and AI agents"), privacyText(agents.subtitle),
        [&model] { return model.agentsToggle().isOn; }, [&model](bool on) { model.setAgentsAllowed(on); },
        QStringLiteral("privacy.allow-agents-toggle"));
    agentsRow->setEnabled(agents.isEnabled);
    section->addRow(agentsRow);

    section->addRow(privacyToggle(
        QStringLiteral("Load link previews on hover"),
        QStringLiteral("Loads a hovered link's page title and description from the link's website: up to 64 KB of "
                       "the page, stopping at the end of its head section, sent without cookies. Only public HTTPS "
                       "links on the standard port are loaded; private-network addresses and links that carry a "
                       "token are skipped. Copying a link never loads it."),
        [&model] { return model.linkPreviewsOnHover(); }, [&model](bool on) { model.setLinkPreviewsOnHover(on); },
        QStringLiteral("privacy.link-hover-preview-toggle")));

    // When the model hides this feature the row is left out, not disabled.
    if (model.showsAIWritingRow()) {
        const PrivacyGatedToggle writing = model.aiWritingToggle();
        auto* writingRow = privacyToggle(QStringLiteral("AI writing actions"), privacyText(writing.subtitle),
                                         [&model] { return model.aiWritingToggle().isOn; },
                                         [&model](bool on) { model.setAIWritingEnabled(on); },
                                         QStringLiteral("privacy.ai-writing-actions-toggle"));
        writingRow->setEnabled(writing.isEnabled);
        section->addRow(writingRow);
    }
    return section;
}

// Makes one row per listed app or name, then the buttons that change the list. An empty list shows
// a placeholder row, the loop adds nothing, and the buttons still follow.
SettingsSection* PrivacySettingsPane::makeDontSaveSection() {
    auto* section = new SettingsSection(
        QStringLiteral("Don't Save Copies from These Apps"),
        QStringLiteral("An app entry matches that one app. A name entry matches any app with that text in its name, "
                       "so \u201CBanking\u201D covers every app with Banking in its name. Turn an entry off to stop "
                       "applying it without removing it."));
    section->setObjectName(QStringLiteral("privacy.dont-save-section"));
    PrivacySettingsPaneModel& model = *model_;

    const auto entries = model.dontSaveEntries();
    if (entries.empty()) {
        auto* empty = new SettingsEmptyState(
            QStringLiteral("hand.raised"), QStringLiteral("No apps or names listed"),
            QStringLiteral("Add an app or a name, and copies made in matching apps won't be saved."));
        empty->setObjectName(QStringLiteral("privacy.dont-save-empty-state"));
        section->addRow(empty);
    }
    for (const auto& entry : entries) {
        auto* controls = new QWidget;
        auto* layout = new QHBoxLayout(controls);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(static_cast<int>(DesignStyle::points(8)));

        auto* remove = new QToolButton;
        // Shared by the remove buttons of the list; the accessible name set below tells them
        // apart, and rebuildNow relies on that pairing.
        remove->setObjectName(QStringLiteral("privacy.dont-save-remove-button"));
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcons::icon("minus.circle", DesignStyle::resolve(VLStatus::critical, this)));
        remove->setMinimumSize(static_cast<int>(DesignStyle::points(28)), static_cast<int>(DesignStyle::points(28)));
        const QString removeLabel = QString::fromStdString(PrivacySettingsPaneModel::removeLabel(entry));
        remove->setToolTip(removeLabel);
        remove->setAccessibleName(removeLabel);
        // The entry is copied into the handler, since the local list is gone once this method
        // returns.
        connect(remove, &QToolButton::clicked, this, [&model, entry] { model.removeEntry(entry); });
        layout->addWidget(remove);

        auto* toggle = new VLSwitch;
        toggle->setObjectName(QStringLiteral("privacy.dont-save-entry-toggle"));
        // The switch reports the state its entry had when the row was made and does not ask the
        // model. A flip goes to the model, and the new state comes with the row made after the
        // stored list has changed.
        toggle->setValueSource([enabled = entry.isEnabled] { return enabled; });
        toggle->setUserFlipHandler([&model, entry](bool on) { model.setEntryEnabled(entry, on); });
        toggle->setToolTip(QString::fromStdString(PrivacySettingsPaneModel::switchHelp(entry)));
        toggle->setAccessibleName(QString::fromStdString(PrivacySettingsPaneModel::switchAccessibilityLabel(entry)));
        layout->addWidget(toggle);

        auto* row = new SettingsRow(QString::fromStdString(entry.title),
                                    QString::fromStdString(PrivacySettingsPaneModel::subtitle(entry)), std::nullopt,
                                    std::nullopt, controls);
        row->setObjectName(QStringLiteral("privacy.dont-save-apps-list"));
        // Entry rows share one object name, so this property is what identifies a single row.
        row->setProperty("entryId", QString::fromStdString(entry.id()));
        section->addRow(row);
    }

    auto* buttons = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto* addApp = new QPushButton(QStringLiteral("Add App\u2026"));
    addApp->setObjectName(QStringLiteral("privacy.dont-save-add-app-button"));
    connect(addApp, &QPushButton::clicked, this, [this] { openApplicationChooser(); });
    auto* addName = new QPushButton(QStringLiteral("Add Name\u2026"));
    addName->setObjectName(QStringLiteral("privacy.dont-save-add-name-button"));
    connect(addName, &QPushButton::clicked, this, [this] { openAddNameSheet(); });
    auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"));
    reset->setObjectName(QStringLiteral("privacy.dont-save-reset-button"));
    connect(reset, &QPushButton::clicked, this, [this] { openResetConfirmation(); });
    buttonLayout->addWidget(addApp);
    buttonLayout->addWidget(addName);
    // The stretch keeps the reset button at the far end, away from the two that add.
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(reset);
    section->addRow(buttons);
    return section;
}

// Makes the consent switches. The crash report row exists only when the model offers it, so do not
// count on two rows.
SettingsSection* PrivacySettingsPane::makeUsageSection() {
    auto* section = new SettingsSection(QStringLiteral("Usage data & crash reports"));
    PrivacySettingsPaneModel& model = *model_;
    section->addRow(privacyToggle(
        QStringLiteral("Share usage data"),
        QStringLiteral("App version, processor type, which features you use and roughly how often, and how well the app "
                       "performs \u2014 timings and counts, never what you copy \u2014 with your IP address and "
                       "country."),
        [&model] { return model.shareUsageData(); }, [&model](bool on) { model.setShareUsageData(on); },
        QStringLiteral("privacy.share-usage-data-toggle")));
    if (model.offersCrashReports()) {
        section->addRow(privacyToggle(
            QStringLiteral("Share crash reports"),
            QStringLiteral("Where Velmora's code stopped, with the app version, operating system version, processor type, "
                           "IP address, country, region and city, and how long its requests to Velmora's servers "
                           "take, with a short message when one fails. Never anything you copy."),
            [&model] { return model.shareCrashReports(); }, [&model](bool on) { model.setShareCrashReports(on); },
            QStringLiteral("privacy.share-crash-reports-toggle")));
    }
    return section;
}

// Opens the sheet for a typed name and returns at once, without waiting for an answer; the result
// goes to the model from the Add handler. The model judges the text at each change and its verdict
// drives both the hint and the Add button.
QDialog* PrivacySettingsPane::openAddNameSheet() {
    auto* sheet = privacySheet(this, QStringLiteral("privacy.add-dont-save-name-sheet"), QStringLiteral("Add name"));
    sheet->setFixedWidth(static_cast<int>(DesignStyle::points(380)));
    auto* layout = static_cast<QVBoxLayout*>(sheet->layout());
    layout->addWidget(new SettingsSheetTitle(QStringLiteral("Add name")));
    layout->addWidget(new SettingsBodyText(
        QStringLiteral("Copies made in any app whose name contains this text won't be saved."), true));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("privacy.dont-save-name-field"));
    field->setAccessibleName(QStringLiteral("Name"));
    field->setPlaceholderText(QStringLiteral("Banking"));
    // Wide enough for a desktop entry id as well as a name.
    field->setMinimumWidth(static_cast<int>(DesignStyle::points(240)));
    layout->addWidget(new SettingsRow(QStringLiteral("Name"), field));
    auto* hint = new SettingsHelpText(QString());
    hint->setObjectName(QStringLiteral("privacy.dont-save-name-hint"));
    // Hidden explicitly, or the empty hint would appear and take up room when the sheet is shown.
    hint->hide();
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("privacy.dont-save-name-cancel-button"));
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("privacy.dont-save-name-add-button"));
    add->setDefault(true);
    // Must start disabled: textChanged does not fire for the empty text the field begins with, so
    // nothing else would disable it.
    add->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);

    PrivacySettingsPaneModel& model = *model_;
    // The sheet is the context object of these connections, so they end with it. One outcome feeds
    // the hint and the button, which keeps them in step.
    connect(field, &QLineEdit::textChanged, sheet, [&model, sheet, hint, add](const QString& text) {
        const auto outcome = model.outcome(text.toStdString());
        const auto hintText = model.hint(outcome);
        hint->setText(hintText ? QString::fromStdString(*hintText) : QString());
        hint->setVisible(hintText.has_value());
        add->setEnabled(PrivacySettingsPaneModel::canAdd(outcome));
        // The width is fixed: the height follows the wrapped texts, the hint's included.
        sheet->adjustSize();
    });
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(add, &QPushButton::clicked, sheet, [&model, field, sheet] {
        // The model has the last word: when it refuses the text, the sheet stays open with what
        // was typed.
        if (model.addTyped(field->text().toStdString())) sheet->accept();
    });
    sheet->adjustSize();
    sheet->open();
    return sheet;
}

// Opens the list of installed apps with a search field and returns at once. Typing refills the
// list through fill, chosen tells which row counts, and addChosen hands that row's id to the
// model; the Add button follows the selection.
QDialog* PrivacySettingsPane::openApplicationChooser() {
    auto* sheet = privacySheet(this, QStringLiteral("privacy.dont-save-app-chooser"), QStringLiteral("Add App"));
    sheet->resize(static_cast<int>(DesignStyle::points(420)), static_cast<int>(DesignStyle::points(460)));
    auto* layout = static_cast<QVBoxLayout*>(sheet->layout());
    layout->addWidget(new SettingsBodyText(QStringLiteral("Choose an app. Copies made in it won't be saved."), true));
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("privacy.dont-save-app-search"));
    search->setAccessibleName(QStringLiteral("Search apps"));
    search->setPlaceholderText(QStringLiteral("Search"));
    FieldClearButton::addTo(*search);
    layout->addWidget(search);
    // Owned by the sheet, since a view does not take ownership of the model it is given.
    auto* items = new QStandardItemModel(sheet);
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("privacy.dont-save-app-list"));
    list->setModel(items);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    layout->addWidget(list, 1);
    auto* none = new SettingsHelpText(QString());
    none->setObjectName(QStringLiteral("privacy.dont-save-app-none"));
    layout->addWidget(none);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("privacy.dont-save-app-add-button"));
    add->setDefault(true);
    add->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);

    PrivacySettingsPaneModel& model = *model_;
    // Drawn once for the sheet and copied into fill, so a refill does not draw it again for each
    // app without an icon.
    const QIcon shippedIcon = SymbolIcons::icon("app", DesignStyle::colorSchemeOf(this));
    // Captures the widgets by pointer value, not by reference, because it is called long after
    // this method has returned.
    auto fill = [&model, items, list, none, add, shippedIcon](const QString& query) {
        items->clear();
        for (const auto& app : model.applicationsMatching(query.toStdString())) {
            auto* item = new QStandardItem(applicationIcon(app.icon, shippedIcon), QString::fromStdString(app.name));
            // The id travels with the row and is what gets added; the visible name is for reading
            // and two apps may share it. The tooltip shows the id for the same reason.
            item->setData(QString::fromStdString(app.id), Qt::UserRole);
            item->setToolTip(QString::fromStdString(app.id));
            items->appendRow(item);
        }
        // Tells the two kinds of empty list apart: no installed apps at all, where searching
        // cannot help, and a search without a match. The text is set in either case but shown only
        // with zero rows.
        const bool anyInstalled = !model.installedApplications().empty();
        none->setText(!anyInstalled ? QStringLiteral("No installed apps were found. Use Add Name\u2026 to match an app by its name.")
                                    : QStringLiteral("No app matches the search."));
        none->setVisible(items->rowCount() == 0);
        // Clearing the items resets the selection without a selectionChanged signal, so the button
        // has to be disabled here or it would stay enabled with nothing chosen.
        add->setEnabled(false);
        list->clearSelection();
    };
    // The first fill is made by hand, because the empty search field sends no textChanged on
    // opening.
    fill(QString());
    connect(search, &QLineEdit::textChanged, sheet, fill);
    // Asks for a current row that is also selected. A row can be current without being selected,
    // and after a refill there may be neither; both cases give nullopt.
    auto chosen = [list]() -> std::optional<std::string> {
        const QModelIndex index = list->currentIndex();
        if (!index.isValid() || !list->selectionModel()->isSelected(index)) return std::nullopt;
        return index.data(Qt::UserRole).toString().toStdString();
    };
    // Needs the selection model that setModel created. Giving the list another model later would
    // replace it, and this connection and the next would go silent.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, sheet,
            [add, chosen] { add->setEnabled(chosen().has_value()); });
    // The keyboard moves the list's current row without always choosing it (Tab into the list
    // marks its first row only): the row the list marks is the one chosen, so Return adds it.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, sheet, [list](const QModelIndex& current) {
        // Selecting the row raises selectionChanged, which in turn enables Add. A row already
        // selected, as after a click, is left as it is.
        if (current.isValid() && !list->selectionModel()->isSelected(current)) {
            list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        }
    });
    // Shared by the double click and the Add button. With nothing chosen it does nothing and the
    // sheet stays open.
    auto addChosen = [&model, sheet, chosen] {
        if (const auto identity = chosen()) {
            model.addApplication(*identity);
            sheet->accept();
        }
    };
    connect(list, &QListView::doubleClicked, sheet, addChosen);
    connect(add, &QPushButton::clicked, sheet, addChosen);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    sheet->open();
    return sheet;
}

// Asks before the don't-save list is replaced and returns at once; the reset itself happens in the
// finished handler.
QDialog* PrivacySettingsPane::openResetConfirmation() {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("privacy.dont-save-reset-confirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Reset the list to its defaults?"));
    box->setText(QStringLiteral("Reset the list to its defaults?"));
    box->setInformativeText(resetMessageText);
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* confirm = box->addButton(QStringLiteral("Reset to Defaults"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("privacy.dont-save-reset-confirm-button"));
    // Cancel answers both Return and Escape, so a stray key leaves the list as it is.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    PrivacySettingsPaneModel& model = *model_;
    // The result code is ignored because Qt does not define its value for custom buttons; the
    // clicked button is compared instead. The box is still alive here, as its deletion on closing
    // is deferred to the event loop.
    connect(box, &QMessageBox::finished, this, [&model, box, confirm](int) {
        if (box->clickedButton() == confirm) model.resetDontSaveList();
    });
    box->open();
    return box;
}

} // namespace velmora
