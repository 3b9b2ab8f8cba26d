/*
 * Builds the hotkey settings pane and keeps it in step with its HotkeySettingsModel. The
 * constructor checks the sources, makes the model, lays out two sections and then subscribes to
 * stack and shortcut-grab changes. User actions go to the model first; refreshTexts() and
 * refreshResets() then read the outcome back into the widgets. The widgets of a shortcut are kept
 * in three maps under its name, filled while the rows are built. The destructor stops the
 * subscriptions and deletes the recorders while the model still exists.
 */
#include "app/settings/views/HotkeySettingsView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/settings/HotkeySettingsModel.hpp"
#include "app/settings/views/ShortcutRecorderControl.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include <stdexcept>

namespace velmora {

namespace {

QString hotkeysText(const std::string& text) { return QString::fromStdString(text); }

// Refused before any widget is made.
QWidget* hotkeysCheckedParent(const HotkeySettingsView::Sources& sources, QWidget* parent) {
    // Runs as the argument of the base constructor, the earliest point at which the view can
    // throw. The constructor body then dereferences all four pointers without further checks.
    if (!sources.main || !sources.defaults || !sources.shortcuts || !sources.pasteStack) {
        throw std::invalid_argument(
            "The Hotkeys pane needs the main executor, the settings, the keyboard shortcuts and the paste stack");
    }
    return parent;
}

} // namespace

// The sources are borrowed, not owned: shortcuts_ and the model go on using them, so they have to
// outlive the view.
HotkeySettingsView::HotkeySettingsView(Sources sources, QWidget* parent)
    : SettingsForm(hotkeysCheckedParent(sources, parent)), shortcuts_(sources.shortcuts) {
    setObjectName("hotkeys.pane");
    model_ = std::make_unique<HotkeySettingsModel>(*sources.shortcuts, *sources.defaults, *sources.pasteStack);

    const auto globalFooter = model_->globalFooter();
    auto* global =
        globalFooter ? new SettingsSection(QString(HotkeySettingsModel::globalSectionTitle), hotkeysText(*globalFooter))
                     : new SettingsSection(QString(HotkeySettingsModel::globalSectionTitle));
    for (const auto& row : model_->globalRows()) {
        global->addRow(recorderRow(row.name));
        global->addRow(takenRow(row.name));
    }
    pasteItemLabel_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    pasteItemLabel_->setObjectName("hotkeys.paste-item-text");
    global->addRow(new SettingsRow(HotkeySettingsModel::pasteItemTitle, pasteItemLabel_));
    addSection(global);

    auto* stack = new SettingsSection(QString(HotkeySettingsModel::stackSectionTitle),
                                      hotkeysText(model_->stackFooterHere()));
    for (const auto& row : model_->stackRows()) {
        stack->addRow(recorderRow(row.name));
        stack->addRow(takenRow(row.name));
    }
    auto* newestFirst =
        new SettingsToggleRow(HotkeySettingsModel::newestFirstTitle, QString(HotkeySettingsModel::newestFirstSubtitle),
                              std::nullopt, std::nullopt, model_->newestFirstBinding());
    newestFirst->toggle()->setObjectName(HotkeySettingsModel::newestFirstIdentifier);
    stack->addRow(newestFirst);
    stackLabel_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle());
    stackLabel_->setObjectName("hotkeys.paste-stack-count");
    stack->addRow(new SettingsRow(HotkeySettingsModel::stackTitle, stackLabel_));
    clearRow_ = new QWidget;
    auto* clearLayout = new QHBoxLayout(clearRow_);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearButton_ = new QPushButton(HotkeySettingsModel::clearStackTitle);
    clearButton_->setObjectName(HotkeySettingsModel::clearStackIdentifier);
    clearLayout->addWidget(clearButton_);
    clearLayout->addStretch(1);
    stack->addRow(clearRow_);
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        model_->clearStack();
        // The count and the button follow from the stack's own change as well; showing it at once
        // keeps a second press from landing on a button that is about to go.
        refreshTexts();
    });
    addSection(stack);

    // Subscribed last, because refreshTexts() touches both labels, the clear row and takenLabels_,
    // which must all exist by then. The two calls after it fill in the starting state, since no
    // change has been reported yet.
    stackWatch_ = model_->watchStack(*sources.main, [this] { refreshTexts(); });
    grabWatch_ = shortcuts_->watchGrabs([this] { refreshTexts(); });
    refreshTexts();
    refreshResets();
}

// Left to Qt, the recorders would be deleted as child widgets in the base destructor, after model_
// is already gone, and their callback uses model_. Deleting a child here also detaches it from its
// parent, so Qt does not delete it twice. The subscriptions are cancelled first so that no refresh
// runs during the teardown.
HotkeySettingsView::~HotkeySettingsView() {
    for (auto& subscription : stackWatch_) subscription.cancel();
    grabWatch_.cancel();
    // The recorders report into the model: they go first.
    for (auto& [name, recorder] : recorders_) delete recorder;
    recorders_.clear();
}

// The name must be one the model knows, because the row is used without a null check; the
// constructor takes the names from the model's own rows. The lambdas copy the name, since the
// reference does not outlive this call.
QWidget* HotkeySettingsView::recorderRow(const std::string& name) {
    const auto* row = model_->row(name);
    auto* control = new QWidget;
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* recorder = new ShortcutRecorderControl(*shortcuts_, name, row->accessibilityID,
                                                 [this, name](const std::optional<KeyCombination>& value) {
                                                     model_->shortcutReported(name, value);
                                                     refreshResets();
                                                     refreshTexts();
                                                 });
    auto* reset = new BrandLinkButton(HotkeySettingsModel::resetTitle);
    reset->setFontSpec(VLFont::help);
    reset->setToolTip(HotkeySettingsModel::resetTooltip);
    reset->setObjectName(hotkeysText(HotkeySettingsModel::resetIdentifier(name)));
    layout->addWidget(recorder, 0, Qt::AlignVCenter);
    layout->addWidget(reset, 0, Qt::AlignVCenter);
    // The reset goes through the model rather than the recorder, so the recorder has to be
    // reloaded to show the result. It is handed the refusal, if there was one, and both refreshes
    // follow either way.
    connect(reset, &QPushButton::clicked, this, [this, name, recorder] {
        const auto refusal = model_->reset(name);
        recorder->reload(refusal);
        refreshResets();
        refreshTexts();
    });
    recorders_[name] = recorder;
    resets_[name] = reset;

    auto* settingsRow =
        new SettingsRow(hotkeysText(row->title), std::nullopt, std::nullopt, std::nullopt, control);
    settingsRow->setToolTip(hotkeysText(row->help));
    return settingsRow;
}

// Starts hidden, so an untaken shortcut leaves no visible label. refreshTexts() finds the label
// through takenLabels_ and decides from then on.
QWidget* HotkeySettingsView::takenRow(const std::string& name) {
    auto* label = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    label->setObjectName(hotkeysText(HotkeySettingsModel::takenIdentifier(name)));
    label->setWordWrap(true);
    label->setVisible(false);
    takenLabels_[name] = label;
    return label;
}

// This and the next two lookups use find() and return null for an unknown name. operator[] would
// add a null entry, which the refresh loops would then dereference.
DesignLabel* HotkeySettingsView::takenLabel(const std::string& name) const {
    const auto found = takenLabels_.find(name);
    return found == takenLabels_.end() ? nullptr : found->second;
}

ShortcutRecorderControl* HotkeySettingsView::recorder(const std::string& name) const {
    const auto found = recorders_.find(name);
    return found == recorders_.end() ? nullptr : found->second;
}

BrandLinkButton* HotkeySettingsView::resetButton(const std::string& name) const {
    const auto found = resets_.find(name);
    return found == resets_.end() ? nullptr : found->second;
}

// The watches cover the stack and the grabs, while the paste-item text has none here, so the texts
// are read again whenever the pane is shown.
void HotkeySettingsView::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    refreshTexts();
}

void HotkeySettingsView::refreshResets() {
    for (const auto& [name, button] : resets_) button->setEnabled(model_->canReset(name));
}

// Reads all texts afresh instead of tracking what changed, so any callback can call it. A notice
// that has gone both empties and hides its label.
void HotkeySettingsView::refreshTexts() {
    pasteItemLabel_->setText(hotkeysText(model_->pasteItemText()));
    stackLabel_->setText(hotkeysText(model_->stackText()));
    clearRow_->setVisible(model_->showsClearButton());
    for (const auto& [name, label] : takenLabels_) {
        const auto notice = model_->takenNotice(name);
        label->setText(notice ? hotkeysText(*notice) : QString());
        label->setVisible(notice.has_value());
    }
}

} // namespace velmora
