/*
 * Builds the General settings page and keeps it in step with GeneralSettingsPaneModel. The
 * constructor makes the model first, then the sections, and ends with refresh(), which copies the
 * model's answers into labels, row visibility and the appearance buttons. User edits go the other
 * way: switches and number fields write through small closures to the view model's properties or
 * to the user defaults, while buttons call the model. Changes made elsewhere return through the
 * model's callback and through subscriptions held in members. The closures keep references to the
 * objects named in sources_, so those objects must stay alive as long as the page.
 */
#include "app/settings/views/GeneralSettingsPane.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/TintedPushButton.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/settings/AppAppearanceChoice.hpp"
#include "app/settings/GeneralSettingsPaneModel.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/views/CaptureRulesSection.hpp"
#include "app/settings/views/SettingsNumericFields.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The logger is made on the first call, so it doesn't depend on the order in which static objects
// are initialised.
const Logger& paneLogger() {
    static const Logger logger("GeneralSettingsPane");
    return logger;
}

// One choice of the Appearance picker: the chosen one is drawn on the accent colour with white
// text, in either scheme (the style's own pressed look is too faint to see in the dark one).
class AppearanceChoiceButton final : public QPushButton {
public:
    explicit AppearanceChoiceButton(const QString& title) : QPushButton(title) {
        setCheckable(true);
        // toggled covers each change of the checked state: a click, refresh() calling
        // setChecked(), and the group unchecking the previous choice. clicked alone would leave
        // the old choice drawn in the accent colour. The direct restyle() call below is for the
        // initial state, for which no signal is sent.
        connect(this, &QPushButton::toggled, this, [this] { restyle(); });
        restyle();
    }

protected:
    // The base class handles the event first, so restyle() reads the button's state after Qt has
    // updated it. The flag matters because setPalette() can deliver a palette change event to this
    // button before it returns, and that must not start a second restyle() inside the first.
    bool event(QEvent* event) override {
        const bool handled = QPushButton::event(event);
        if (DesignStyle::isRestyleEvent(event) && !restyling_) restyle();
        return handled;
    }

private:
    void restyle() {
        restyling_ = true;
        // An empty palette drops the colours set on this button earlier, so it inherits again.
        // Without this step a button that lost the choice would keep its accent colours.
        if (!isChecked()) {
            // The palette around it, as every other button.
            setPalette(QPalette());
            // This early exit has to clear the flag too; if it stayed set, event() would ignore
            // later theme changes for this button.
            restyling_ = false;
            return;
        }
        // Starts from the present palette, so the roles that aren't set below keep their colours.
        QPalette palette = this->palette();
        {
            // Scheme and contrast are looked up on each restyle and not stored, so a switch
            // between light and dark picks the matching accent.
            const DesignEnvironment environment = DesignStyle::environmentOf(this);
            const QColor accent =
                DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme, environment.contrast));
            // The text colour follows the accent's HSL lightness, from 0 to 255. An accent of
            // (120, 200, 255) has (255 + 120) / 2, about 187, and gets black text; (0, 120, 255)
            // has about 127 and gets white. Exactly 150 still gives white.
            const QColor text = accent.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
            // Inactive is set as well, so the choice stays visible when the window loses focus.
            // The Disabled group is left as it was.
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                palette.setColor(group, QPalette::Button, accent);
                palette.setColor(group, QPalette::ButtonText, text);
            }
        }
        setPalette(palette);
        restyling_ = false;
    }

    // True only while restyle() runs. It is cleared after setPalette() has returned, because the
    // event it guards against arrives during that call.
    bool restyling_ = false;
};

// Hands a chosen appearance to the caller's function; without one it is logged and applies at the
// next launch (it is stored either way).
class FunctionAppearanceTarget final : public AppAppearanceTarget {
public:
    explicit FunctionAppearanceTarget(std::function<void(AppAppearance)> apply) : apply_(std::move(apply)) {}

    // An absent scheme means that the app follows the system, so nullopt becomes
    // AppAppearance::system. A present value is either dark or, for anything else, light.
    void setAppearance(std::optional<ColorScheme> appearance) override {
        const auto choice = !appearance                        ? AppAppearance::system
                            : *appearance == ColorScheme::dark ? AppAppearance::dark
                                                               : AppAppearance::light;
        if (apply_) {
            apply_(choice);
        } else {
            paneLogger().error("No appearance applier: {} applies at the next launch", {pub(rawValue(choice))});
        }
    }

private:
    std::function<void(AppAppearance)> apply_;
};


// QString::fromStdString reads the bytes as UTF-8, so the model's strings must be in that encoding
// for non-ASCII characters to come out right.
QString paneText(const std::string& text) { return QString::fromStdString(text); }

// Puts a unit label after a number field. The layout makes box the field's parent, so the two are
// shown, hidden and destroyed together; box itself has no parent until the caller puts it in a
// row.
QWidget* fieldWithUnit(QWidget* field, const QString& unit) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(6));
    layout->addWidget(field);
    layout->addWidget(new DesignLabel(unit, VLFont::body, secondaryTextStyle()));
    return box;
}

// Makes a row whose switch reads and writes through the binding. The identifier and the accessible
// name go on the switch itself, because that is the widget that takes focus and is operated, while
// the tooltip covers the whole row.
SettingsToggleRow* toggleRow(const QString& title, const std::optional<QString>& subtitle,
                             const std::optional<QString>& info, SettingsToggleBinding binding,
                             const QString& identifier, const std::optional<QString>& tooltip = std::nullopt) {
    auto* row = new SettingsToggleRow(title, subtitle, info, std::nullopt, std::move(binding));
    row->toggle()->setObjectName(identifier);
    row->toggle()->setAccessibleName(title);
    if (tooltip) row->setToolTip(*tooltip);
    return row;
}

// Both closures hold the property by reference and keep no copy of its value, so a read gets the
// present one. The property must outlive the row that uses the binding.
SettingsToggleBinding modelBinding(SettingsProperty<bool>& property) {
    return SettingsToggleBinding([&property] { return property.get(); }, [&property](bool on) { property.set(on); });
}

// Reads go through the given function and not through the key, so that function decides what the
// switch shows when nothing is stored yet. The key is kept as a bare pointer and must point to
// text that outlives the binding, as a string constant does; read and key must name the same
// setting.
SettingsToggleBinding storedBinding(UserDefaults& defaults, const char* key, bool (*read)(const UserDefaults&)) {
    return SettingsToggleBinding([&defaults, read] { return read(defaults); },
                                 [&defaults, key](bool on) { defaults.set(key, on); });
}

} // namespace

// The target is built from sources_ and not from the parameter, which has been moved from by then.
// This relies on sources_ being declared before appearanceTarget_, since members are initialised
// in the order of declaration.
GeneralSettingsPane::GeneralSettingsPane(Sources sources, QWidget* parent)
    : SettingsForm(parent),
      sources_(std::move(sources)),
      appearanceTarget_(std::make_unique<FunctionAppearanceTarget>(sources_.applyAppearance)) {
    setObjectName(QStringLiteral("general.pane"));
    GeneralSettingsPaneModel::Environment environment;
    environment.main = sources_.main;
    environment.defaults = sources_.defaults;
    environment.viewModel = sources_.viewModel;
    environment.shortcuts = sources_.shortcuts;
    environment.notifications = sources_.notifications;
    environment.hasAccessibility = sources_.hasAccessibility;
    environment.requestAccessibilityPermission = sources_.requestAccessibilityPermission;
    // The model gets a plain pointer and the pane keeps ownership, so the target must not be
    // replaced while the model can still use it.
    environment.appearanceTarget = appearanceTarget_.get();
    // The sections come after the model because their buttons call it. If the model reports a
    // change while it is being constructed, model_ is still null and refresh() returns without
    // touching widgets that don't exist yet.
    model_ = std::make_unique<GeneralSettingsPaneModel>(
        environment, GeneralSettingsPaneModel::Callbacks{
                         [this] { refresh(); }, [this](const std::string& text) { showPermissionNotice(paneText(text)); }});

    addSection(makeStartupSection());
    addSection(makePastingSection());
    addSection(makeCopyFeedbackSection());
    addSection(makeFilteringSection());
    addSection(new CaptureRulesSection(*sources_.defaults));
    addSection(makeCategoriesSection());
    // No updater on this desktop (packages are updated by the system), so no "Updates" section.
    addSection(makeResetSection());
    // The sections are made with empty labels and with the conditional rows in place. This first
    // pass fills in the texts and hides what doesn't apply.
    refresh();
}

// Defaulted in this file, where the full type behind model_ is known; unique_ptr needs it to
// delete the object.
GeneralSettingsPane::~GeneralSettingsPane() = default;

// Builds the permission, login and appearance rows and the footer below them. The widgets kept in
// members are those that refresh() changes later; the others are left to their parents.
SettingsSection* GeneralSettingsPane::makeStartupSection() {
    auto& vm = *sources_.viewModel;
    auto* section = new SettingsSection(QStringLiteral("Startup"), std::nullopt);

    auto* permission = new QWidget;
    auto* permissionLayout = new QHBoxLayout(permission);
    permissionLayout->setContentsMargins(0, 0, 0, 0);
    // The ready label and the Grant button share one place in the row, and refresh() shows exactly
    // one of them.
    grantedLabel_ = new QWidget;
    grantedLabel_->setObjectName(QStringLiteral("general.auto-paste-ready"));
    auto* grantedLayout = new QHBoxLayout(grantedLabel_);
    grantedLayout->setContentsMargins(0, 0, 0, 0);
    grantedLayout->setSpacing(DesignStyle::points(4));
    const auto positive = [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::positive); };
    grantedLayout->addWidget(new SymbolView("checkmark.circle.fill", VLFont::body, positive));
    // Nothing was asked or granted: this desktop lets programs send keystrokes as they are.
    grantedLayout->addWidget(new DesignLabel(QStringLiteral("Not needed on this desktop"), VLFont::body, positive));
    grantButton_ = new QPushButton(QStringLiteral("Grant…"));
    grantButton_->setObjectName(QStringLiteral("general.grant-accessibility-button"));
    connect(grantButton_, &QPushButton::clicked, this, [this] { model_->requestAccessibility(); });
    permissionLayout->addWidget(grantedLabel_);
    permissionLayout->addWidget(grantButton_);
    auto* permissionRow = new SettingsRow(
        QStringLiteral("Auto-paste permission"),
        QStringLiteral("Lets Velmora auto-paste into the app you're working in. Optional — everything else works "
                       "without it."),
        std::nullopt, std::nullopt, permission);
    permissionRow->setObjectName(QStringLiteral("general.permission-accessibility-row"));
    section->addRow(permissionRow);

    section->addRow(toggleRow(QStringLiteral("Launch at login"),
                              QStringLiteral("Start Velmora automatically when you log in."), std::nullopt,
                              modelBinding(vm.launchAtLogin), QStringLiteral("general.launch-at-login-toggle"),
                              QStringLiteral("Automatically start Velmora when you log in")));
    // No "Show in Dock" row: this desktop has no dock, and its taskbar lists open windows by
    // itself, so the switch would change nothing the user could see.

    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("general.appearance-picker"));
    picker->setAccessibleName(QStringLiteral("Appearance"));
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // The group is no widget and takes no space in the layout. With picker as its parent it is
    // destroyed together with the buttons it manages.
    appearanceGroup_ = new QButtonGroup(picker);
    // Checking one button unchecks the one before, and clicking the checked button leaves it
    // checked, so a choice can't be cleared by the user.
    appearanceGroup_->setExclusive(true);
    const std::pair<AppAppearance, QString> choices[] = {{AppAppearance::system, QStringLiteral("System")},
                                                          {AppAppearance::light, QStringLiteral("Light")},
                                                          {AppAppearance::dark, QStringLiteral("Dark")}};
    for (const auto& [choice, title] : choices) {
        auto* button = new AppearanceChoiceButton(title);
        // fromLatin1 gets only a pointer here and reads up to the terminating zero, so rawValue()
        // has to return null-terminated text.
        button->setObjectName(QStringLiteral("general.appearance-") + QString::fromLatin1(rawValue(choice).data()));
        // The enum value serves as the button's id, so a click handler and refresh() can convert
        // between the two with a cast. No value may be -1, because QButtonGroup takes that as a
        // request to choose an id itself.
        appearanceGroup_->addButton(button, static_cast<int>(choice));
        pickerLayout->addWidget(button);
    }
    // idClicked is sent for clicks and not for setChecked(), so when refresh() marks the current
    // choice it isn't written back to the model.
    connect(appearanceGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { model_->setAppAppearanceSelection(static_cast<AppAppearance>(id)); });
    section->addRow(new SettingsRow(QStringLiteral("Appearance"),
                                    QStringLiteral("System follows this computer's Light or Dark appearance."),
                                    std::nullopt, std::nullopt, picker));

    // The footer stacks three independent lines: the permission help, the login approval and the
    // error. refresh() shows or hides each by itself, and hides the whole container when the model
    // has no footer.
    startupFooter_ = new QWidget;
    auto* footerLayout = new QVBoxLayout(startupFooter_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(DesignStyle::points(4));
    permissionHelp_ = new SettingsHelpText(QString());
    footerLayout->addWidget(permissionHelp_);
    approvalLine_ = new QWidget;
    auto* approvalLayout = new QHBoxLayout(approvalLine_);
    approvalLayout->setContentsMargins(0, 0, 0, 0);
    approvalLayout->setSpacing(DesignStyle::points(6));
    approvalLayout->addWidget(new DesignLabel(QString::fromUtf8(GeneralSettingsPaneModel::loginItemApprovalText),
                                              VLFont::help, secondaryTextStyle()));
    auto* openLoginItems = new BrandLinkButton(QStringLiteral("Open Login Items…"));
    // This desktop has no login-items page to open; the user is told where the approval stands.
    connect(openLoginItems, &QPushButton::clicked, this,
            [this] { showPermissionNotice(QString::fromUtf8(GeneralSettingsPaneModel::loginItemApprovalText)); });
    approvalLayout->addWidget(openLoginItems);
    approvalLayout->addStretch();
    footerLayout->addWidget(approvalLine_);
    launchAtLoginError_ = new DesignLabel(QString(), VLFont::help, [](const DesignEnvironment&) {
        return ForegroundStyle::of(VLStatus::critical);
    });
    // The error text comes from outside and can be of any length; wrapping keeps a long one from
    // widening the page.
    launchAtLoginError_->setWordWrap(true);
    launchAtLoginError_->setObjectName(QStringLiteral("general.launch-at-login-error"));
    footerLayout->addWidget(launchAtLoginError_);
    section->setFooterWidget(startupFooter_);

    // The footer reports on launch at login as well, so a change refreshes the whole pane and not
    // just the switch. The callback captures this, which is why the subscription is kept in a
    // member of the pane.
    fieldSubscriptions_.push_back(vm.launchAtLogin.subscribe(*sources_.main, [this](const bool&) { refresh(); }));
    return section;
}

SettingsSection* GeneralSettingsPane::makePastingSection() {
    auto& vm = *sources_.viewModel;
    auto* section = new SettingsSection(QStringLiteral("Pasting"), std::nullopt);
    section->addRow(toggleRow(QStringLiteral("Enable auto-paste"),
                              QStringLiteral("Paste into the app you're working in the moment you pick an item."),
                              std::nullopt, modelBinding(vm.enableAutoPaste),
                              QStringLiteral("general.enable-auto-paste-toggle")));
    section->addRow(toggleRow(QStringLiteral("Move restored items to top"),
                              QStringLiteral("Re-copying an item promotes it to the top of the history."), std::nullopt,
                              modelBinding(vm.promoteRestoredItems), QStringLiteral("general.promote-restored-toggle"),
                              QStringLiteral("When restoring, promote the item to the top of clipboard history")));

    auto* hotkey = new QWidget;
    auto* hotkeyLayout = new QHBoxLayout(hotkey);
    hotkeyLayout->setContentsMargins(0, 0, 0, 0);
    hotkeyLayout->setSpacing(DesignStyle::points(8));
    // Starts empty and gets its text from refresh(), so a new hotkey appears here only once
    // refresh() has run.
    hotkeyText_ = new DesignLabel(QString(), FontSpec::style(TextStyle::callout, FontWeight::medium));
    hotkeyText_->setObjectName(QStringLiteral("general.show-history-hotkey-text"));
    auto* customize = new BrandLinkButton(QStringLiteral("Customize…"));
    customize->setObjectName(QStringLiteral("general.customize-hotkey-button"));
    connect(customize, &QPushButton::clicked, this, [this] { model_->customizeHotkey(); });
    hotkeyLayout->addWidget(hotkeyText_);
    hotkeyLayout->addWidget(customize);
    section->addRow(new SettingsRow(QStringLiteral("Show history hotkey"), hotkey));
    return section;
}

// Both switches work directly on the user defaults, without the view model. Their keys are
// independent: turning the checkmark off here neither changes nor hides the sound setting.
SettingsSection* GeneralSettingsPane::makeCopyFeedbackSection() {
    auto& defaults = *sources_.defaults;
    auto* section = new SettingsSection(QStringLiteral("Copy feedback"), std::nullopt);
    section->addRow(toggleRow(
        QStringLiteral("Confirm each saved copy"),
        QStringLiteral("Briefly shows a checkmark on the tray icon when a copy is saved."), std::nullopt,
        storedBinding(defaults, GeneralPaneSettings::confirmSavedCopiesKey, &GeneralPaneSettings::confirmSavedCopies),
        QStringLiteral("general.confirm-saved-copies-toggle")));
    section->addRow(toggleRow(
        QStringLiteral("Play a sound"), QStringLiteral("Also plays a short sound, for when the tray is hidden."),
        std::nullopt,
        storedBinding(defaults, GeneralPaneSettings::copyFeedbackSoundKey, &GeneralPaneSettings::copyFeedbackSound),
        QStringLiteral("general.copy-feedback-sound-toggle")));
    return section;
}

// Pairs each filter switch with the row that holds its limit. The limit rows are kept in members
// because refresh() shows or hides them by the model's answer; hiding a row leaves its stored
// limit as it was.
SettingsSection* GeneralSettingsPane::makeFilteringSection() {
    auto& vm = *sources_.viewModel;
    auto& defaults = *sources_.defaults;
    auto& main = *sources_.main;
    auto* section = new SettingsSection(QStringLiteral("Filtering"), std::nullopt);

    section->addRow(toggleRow(QStringLiteral("Ignore short selections"),
                              QStringLiteral("Skip capturing tiny copies like single characters or stray letters."),
                              std::nullopt, modelBinding(vm.ignoreShortSelections),
                              QStringLiteral("general.ignore-short-selections-toggle"),
                              QStringLiteral("Ignore text selections shorter than the minimum length")));
    // The limits of 1 and 100 characters are given to the field alone. The setter stores whatever
    // the field hands it, with no check of its own.
    minTextLengthField_ = new SettingsIntField([&vm] { return vm.minTextLength.get(); },
                                               [&vm](std::int64_t value) { vm.minTextLength.set(value); },
                                               IntFieldRange{1, 100}, 60);
    minTextLengthField_->setObjectName(QStringLiteral("general.min-text-length-field"));
    minTextLengthField_->setAccessibleName(QStringLiteral("Minimum text length in characters"));
    minTextLengthRow_ = new SettingsRow(QStringLiteral("Minimum text length"),
                                        QStringLiteral("Copied text shorter than this isn't saved to history."),
                                        std::nullopt, std::nullopt,
                                        fieldWithUnit(minTextLengthField_, QStringLiteral("characters")));
    minTextLengthRow_->setToolTip(QStringLiteral("Text shorter than this will be ignored"));
    section->addRow(minTextLengthRow_);
    // A value changed outside the field, by a reset for example, has to reach it too. The new
    // value in the argument is ignored, because the field reads it again through its getter.
    fieldSubscriptions_.push_back(vm.minTextLength.subscribe(main, [this](const std::int64_t&) {
        minTextLengthField_->boundValueChanged();
    }));

    section->addRow(toggleRow(
        QStringLiteral("Ignore rapid copies"), std::nullopt,
        QStringLiteral("Intended for apps that write the clipboard several times in a row. It discards ANY copy — "
                       "whatever the content — made within the window below of the last saved item, so copying two "
                       "things quickly by hand loses the second. Off by default for that reason. Duplicate detection "
                       "already handles the repeated-write case on its own."),
        storedBinding(defaults, GeneralPaneSettings::ignoreRapidChangesKey, &GeneralPaneSettings::ignoreRapidChanges),
        QStringLiteral("general.ignore-rapid-changes-toggle")));
    // This limit is a number of seconds that may have a fraction, from 0.5 to 30, and it is stored
    // in the user defaults. The getter uses GeneralPaneSettings, so the field shows the same value
    // as other code that reads the threshold through that function.
    rapidChangeField_ = new SettingsDoubleField(
        [&defaults] { return GeneralPaneSettings::rapidChangeThreshold(defaults); },
        [&defaults](double value) { defaults.set(GeneralPaneSettings::rapidChangeThresholdKey, value); },
        DoubleFieldRange{0.5, 30.0});
    rapidChangeField_->setObjectName(QStringLiteral("general.rapid-change-threshold-field"));
    rapidChangeField_->setAccessibleName(QStringLiteral("Rapid copy window in seconds"));
    rapidChangeRow_ = new SettingsRow(QStringLiteral("Rapid copy window"),
                                      QStringLiteral("Copies made within this long of the last saved item aren't saved."),
                                      std::nullopt, std::nullopt,
                                      fieldWithUnit(rapidChangeField_, QStringLiteral("seconds")));
    rapidChangeRow_->setToolTip(QStringLiteral("Copies made within this window of the previous capture are discarded"));
    section->addRow(rapidChangeRow_);
    // The threshold is no view model property, so the field follows the defaults key itself. The
    // callback captures this and must not outlast the pane, hence the member that holds the
    // observation.
    rapidChangeObservation_ = defaults.observe(GeneralPaneSettings::rapidChangeThresholdKey, [this](const auto&) {
        rapidChangeField_->boundValueChanged();
    });

    section->addRow(toggleRow(QStringLiteral("Skip images"),
                              QStringLiteral("Copied images aren't saved to history at all."), std::nullopt,
                              modelBinding(vm.excludeImages), QStringLiteral("general.exclude-images-toggle"),
                              QStringLiteral("Never capture images from the clipboard")));
    // The number is handed on in the unit shown beside the field, with no conversion: 2048 entered
    // as megabytes is set as 2048. The field accepts 1 to 2048.
    maxImageSizeField_ = new SettingsIntField([&vm] { return vm.maxImageSize.get(); },
                                              [&vm](std::int64_t value) { vm.maxImageSize.set(value); },
                                              IntFieldRange{1, 2048}, 60);
    maxImageSizeField_->setObjectName(QStringLiteral("general.max-image-size-field"));
    maxImageSizeField_->setAccessibleName(QStringLiteral("Maximum image size in megabytes"));
    // refresh() takes this pointer as the sign that the widgets it uses exist, as this row is the
    // last of them to be made. If a later section gets widgets that refresh() touches, or the
    // sections change order, the check there has to change as well.
    maxImageSizeRow_ = new SettingsRow(QStringLiteral("Maximum image size"),
                                       QStringLiteral("Images larger than this aren't saved to history."), std::nullopt,
                                       std::nullopt, fieldWithUnit(maxImageSizeField_, QStringLiteral("MB")));
    maxImageSizeRow_->setToolTip(QStringLiteral("Images larger than this are not captured"));
    section->addRow(maxImageSizeRow_);
    fieldSubscriptions_.push_back(vm.maxImageSize.subscribe(main, [this](const std::int64_t&) {
        maxImageSizeField_->boundValueChanged();
    }));

    auto* historyLink = new BrandLinkButton(QStringLiteral("Set how much history is kept…"));
    historyLink->setObjectName(QStringLiteral("general.open-history-storage-button"));
    historyLink->setFont(DesignStyle::font(VLFont::help));
    connect(historyLink, &QPushButton::clicked, this, [this] { model_->openHistoryStorage(); });
    auto* footer = new QWidget;
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addWidget(historyLink);
    // The stretch takes up the spare width, so the link stays at the leading edge and is clickable
    // only over its own text.
    footerLayout->addStretch();
    section->setFooterWidget(footer);
    return section;
}

// Uses the section from the caller's factory if there is one. A missing factory and a factory that
// returns null are logged differently but end in the same placeholder, so this method doesn't
// return null and the constructor can add the result without a check.
SettingsSection* GeneralSettingsPane::makeCategoriesSection() {
    if (sources_.makeCategoriesSection) {
        if (auto* section = sources_.makeCategoriesSection()) return section;
        paneLogger().error("The Categories section factory made no section; showing that category rules are unavailable");
    } else {
        paneLogger().error("No Categories section was given; showing that category rules are unavailable");
    }
    auto* section = new SettingsSection(QStringLiteral("Categories"), std::nullopt);
    section->setObjectName(QStringLiteral("general.categories-unavailable"));
    section->addRow(new SettingsEmptyState(QStringLiteral("tag.slash"),
                                           QStringLiteral("Category rules aren't available in this build.")));
    return section;
}

// The button sits in a plain row with a stretch after it, which keeps it at its natural width. A
// click only asks for confirmation; nothing is reset yet.
SettingsSection* GeneralSettingsPane::makeResetSection() {
    auto* section = new SettingsSection(std::nullopt, std::nullopt);
    auto* reset = new TintedPushButton(QStringLiteral("Reset General Settings to Defaults"), SettingsTheme::destructive);
    reset->setObjectName(QStringLiteral("general.reset-defaults-button"));
    connect(reset, &QPushButton::clicked, this, [this] { confirmReset(); });
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(reset);
    layout->addStretch();
    section->addRow(row);
    return section;
}

// Returns as soon as the question is on screen; the reset happens later, in the buttonClicked
// handler, if the user confirms.
void GeneralSettingsPane::confirmReset() {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("general.reset-alert"));
    // The box deletes itself once closed. As a child of the pane it also goes away if the pane is
    // destroyed first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromUtf8(GeneralSettingsPaneModel::resetAlertTitle));
    box->setText(QString::fromUtf8(GeneralSettingsPaneModel::resetAlertTitle));
    box->setInformativeText(QString::fromUtf8(GeneralSettingsPaneModel::resetAlertMessage));
    auto* confirm = box->addButton(QStringLiteral("Reset to Defaults"), QMessageBox::DestructiveRole);
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel answers both Enter and Escape, so a stray key press can't reset the settings.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The confirm pointer is only compared and never dereferenced. With this as the context
    // object, the connection ends if the pane is destroyed while the question is open.
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        if (clicked != confirm) return;
        model_->resetGeneralSettings();
        // Resetting can turn off a switch that a limit row depends on, so the rows are brought up
        // to date at once.
        refresh();
    });
    box->open();
}

// Serves both the model's notices and the login items link. It doesn't wait for an answer, and
// each call makes a new box that deletes itself when closed.
void GeneralSettingsPane::showPermissionNotice(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Auto-paste permission"), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("general.permission-notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Reads everything again from the model and writes nothing back to it, so it can be called at any
// time and as often as needed. It is the single place where conditional rows are shown or hidden.
void GeneralSettingsPane::refresh() {
    // The model's callback or a subscription may call this while the constructor is still building
    // sections. Returning is harmless, because the constructor calls refresh() again at its end.
    if (!model_ || !grantButton_ || !maxImageSizeRow_) return;
    const bool granted = model_->hasAccessibility();
    grantedLabel_->setVisible(granted);
    grantButton_->setVisible(!granted);

    // button() returns null for an id that isn't in the group; the buttons then stay as they are.
    // Otherwise checking this one unchecks the previous choice through the group.
    if (auto* button = appearanceGroup_->button(static_cast<int>(model_->appAppearanceSelection()))) {
        button->setChecked(true);
    }

    const auto footer = model_->startupFooter();
    startupFooter_->setVisible(footer.has_value());
    // With a footer that holds only an error, the help and approval lines are hidden and the error
    // is shown. The value_or calls turn an absent text into an empty one, so a hidden line doesn't
    // keep an outdated message. With no footer the old texts remain, but their container is
    // hidden.
    if (footer) {
        permissionHelp_->setVisible(footer->permissionHelp.has_value());
        permissionHelp_->setText(paneText(footer->permissionHelp.value_or(std::string())));
        approvalLine_->setVisible(footer->showsLoginItemApproval);
        launchAtLoginError_->setVisible(footer->launchAtLoginError.has_value());
        launchAtLoginError_->setText(paneText(footer->launchAtLoginError.value_or(std::string())));
    }

    hotkeyText_->setText(paneText(model_->showHistoryHotkeyText()));
    minTextLengthRow_->setVisible(model_->showsMinimumTextLengthRow());
    rapidChangeRow_->setVisible(model_->showsRapidCopyWindowRow());
    maxImageSizeRow_->setVisible(model_->showsMaximumImageSizeRow());
    // update() only schedules a repaint, so several refreshes in a row can end in a single paint.
    if (widget()) widget()->update();
}

// Qt also sends show and hide events when the window is restored or minimised, so appeared() and
// disappeared() can run many times in the life of one pane.
void GeneralSettingsPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    model_->appeared();
}

// The counterpart of showEvent(): it tells the model that the page is out of sight, while the pane
// and its widgets stay in place for the next showing.
void GeneralSettingsPane::hideEvent(QHideEvent* event) {
    SettingsForm::hideEvent(event);
    model_->disappeared();
}

} // namespace velmora
