/*
 * Shows the form for a new shared pinboard and has a model create it. Edits go from the controls
 * into the model, whose change notice schedules a refresh that writes the model's state back into
 * the controls. As data flows both ways, the write-back must not look like an edit: fields listen
 * to signals that only typing sends, or are compared or blocked before they are set. The sheet
 * ends either by rejection or by the model's dismissal, and closing_ keeps one from setting off
 * the other.
 */
#include "app/collaboration/views/CreateSharedPinboardSheet.hpp"

#include "app/collaboration/CreateSharedPinboardModel.hpp"
#include "app/collaboration/SharedPinboardCreator.hpp"
#include "app/collaboration/views/CollaborationCardFrame.hpp"
#include "app/collaboration/views/CollaborationErrorAlert.hpp"
#include "app/collaboration/views/PinboardAppearanceButton.hpp"
#include "app/collaboration/views/PinboardTileView.hpp"
#include "app/collaboration/views/ProcessingOverlayView.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// In unscaled points; DesignStyle::points converts them where they are used.
constexpr int sheetWidth = 520;
constexpr int sheetHeight = 680;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Rounds to the nearest millisecond, so 1.2346 s becomes 1235 ms. The result is in local time,
// which makes its date the day the user would name.
QDateTime qtDateTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.timeIntervalSince1970() * 1000.0)));
}

// The way back: dividing by 1000.0 rather than 1000 keeps the milliseconds, so 1235 gives 1.235 s.
Date dateOf(const QDateTime& moment) { return Date::fromTimeIntervalSince1970(moment.toMSecsSinceEpoch() / 1000.0); }

// A row indented by the default padding on its leading side.
QWidget* indented(QWidget* row, QWidget* parent) {
    // The layout moves the row into the holder. Hiding the holder therefore hides the row and its
    // indentation together, which refresh relies on for the dependent rows.
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(DesignStyle::points(16), 0, 0, 0);
    layout->addWidget(row);
    return holder;
}

// Grows from three to six lines as the description gets longer; further text scrolls.
void fitDescription(QPlainTextEdit* field) {
    // A plain text document gives its height in lines, not pixels, which is why it is multiplied
    // by the line spacing below. An empty field counts one line and gets three, five lines get
    // five, and ten get six.
    const int lines = std::clamp(static_cast<int>(field->document()->size().height()), 3, 6);
    const int margins = static_cast<int>(field->document()->documentMargin() * 2) + field->frameWidth() * 2;
    field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + margins);
}

} // namespace

// The order matters: the model exists before buildForm, which connects the controls to it, and all
// controls exist before the first refresh, which writes to them without checking for null.
CreateSharedPinboardSheet::CreateSharedPinboardSheet(
    std::function<std::shared_ptr<SharedPinboardCreator>()> makeCreator, Executor& main, const Clock& clock,
    QWidget* parent)
    : QDialog(parent), main_(main), clock_(clock) {
    setObjectName("collaboration.create-pinboard");
    setWindowTitle(QString::fromUtf8(CreateSharedPinboardModel::title));
    setModal(true);
    resize(DesignStyle::points(sheetWidth), DesignStyle::points(sheetHeight));

    // The model's callbacks and a running creation may outlast the sheet, so they hold a guarded
    // pointer that turns null with it.
    QPointer<CreateSharedPinboardSheet> self(this);
    CreateSharedPinboardModel::Inputs inputs;
    inputs.makeCreator = std::move(makeCreator);
    // Called by "Cancel" (already closing) and by a creation that succeeded.
    inputs.dismiss = [self] {
        // reject sets closing_ before it cancels the model, so a dismissal caused by that cancel
        // ends here and the dialog is closed once. After a successful creation the flag is still
        // clear and the sheet is accepted.
        if (!self || self->closing_) return;
        self->closing_ = true;
        self->QDialog::accept();
    };
    model_ = CreateSharedPinboardModel::make(std::move(inputs));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, DesignStyle::points(16), 0, DesignStyle::points(16));
    layout->setSpacing(DesignStyle::points(12));
    auto* title = new SettingsSheetTitle(QString::fromUtf8(CreateSharedPinboardModel::title), this);
    title->setContentsMargins(DesignStyle::points(20), 0, DesignStyle::points(20), 0);
    layout->addWidget(title);

    // The form gets a host of its own so that the overlay can cover it and nothing else. The
    // overlay is made after the form and so is stacked above it.
    auto* formHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(formHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(buildForm());
    layout->addWidget(formHost, 1);
    // The buttons stay outside the overlay: "Cancel" works while a pinboard is being created.
    overlay_ = new ProcessingOverlayView(formHost);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(DesignStyle::points(20), 0, DesignStyle::points(20), 0);
    buttons->setSpacing(DesignStyle::points(12));
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName("collaboration.create-pinboard.cancel");
    connect(cancelButton_, &QPushButton::clicked, this, &CreateSharedPinboardSheet::reject);
    buttons->addWidget(cancelButton_);
    createButton_ = new BrandProminentButton(QStringLiteral("Create"), this);
    createButton_->setObjectName("collaboration.create-pinboard.create");
    connect(createButton_, &QPushButton::clicked, this, [this] {
        // The click does not wait for the creation. Success comes back through the dismiss
        // callback, failure through the error message that a later refresh picks up.
        auto creating = model_->create();
        spawn(main_, std::move(creating));
    });
    buttons->addWidget(createButton_);
    layout->addLayout(buttons);

    // Observed only once the controls exist. The notice merely schedules a refresh, so the model
    // is never read in the middle of its own change.
    subscription_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // Called directly rather than scheduled, so the sheet already shows the model's values when it
    // first appears.
    refresh();
}

CreateSharedPinboardSheet::~CreateSharedPinboardSheet() = default;

QPushButton* CreateSharedPinboardSheet::createButton() const { return createButton_; }
QMessageBox* CreateSharedPinboardSheet::errorAlert() const { return alert_.data(); }

VLSwitch* CreateSharedPinboardSheet::toggle(const std::string& title) const {
    // Looks up by the exact title given to addToggle; an unknown title gives null.
    const auto found = toggles_.find(title);
    return found == toggles_.end() ? nullptr : found->second;
}

// The switch reads its state through `get` and reports a user's flip through `set`, so the model
// stays the one place where the value is kept. The title serves as accessible name and as key in
// toggles_, so it must be unique in the sheet: a second switch with the same title would take the
// first one's place in the map, and refresh would no longer repaint the first.
VLSwitch* CreateSharedPinboardSheet::addToggle(QWidget* section, const char* title, std::function<bool()> get,
                                               std::function<void(bool)> set) {
    auto* toggle = new VLSwitch(section);
    toggle->setAccessibleName(QString::fromUtf8(title));
    toggle->setValueSource(std::move(get));
    toggle->setUserFlipHandler(std::move(set));
    toggles_[title] = toggle;
    return toggle;
}

QWidget* CreateSharedPinboardSheet::buildForm() {
    auto* form = new SettingsForm(this);
    form->setObjectName("collaboration.create-pinboard.form");
    // The switch handlers below capture this reference, so model_ must keep the same model for as
    // long as the form exists.
    auto& model = *model_;

    auto* basics = new SettingsSection(QStringLiteral("Basic Information"), std::nullopt, form);
    nameField_ = new QLineEdit(basics);
    nameField_->setObjectName("collaboration.create-pinboard.name-field");
    nameField_->setPlaceholderText(QString::fromUtf8(CreateSharedPinboardModel::namePlaceholder));
    nameField_->setAccessibleName(QString::fromUtf8(CreateSharedPinboardModel::namePlaceholder));
    vlRoundedTextFieldStyle(*nameField_);
    // textEdited is sent for typing but not for setText, so refresh can write the name without it
    // coming back as an edit.
    connect(nameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setName(text.toStdString()); });
    basics->addRow(nameField_);
    descriptionField_ = new QPlainTextEdit(basics);
    descriptionField_->setObjectName("collaboration.create-pinboard.description-field");
    descriptionField_->setPlaceholderText(QString::fromUtf8(CreateSharedPinboardModel::descriptionPlaceholder));
    descriptionField_->setAccessibleName(QString::fromUtf8(CreateSharedPinboardModel::descriptionPlaceholder));
    // Otherwise Tab would insert a tab character and keyboard users could not leave the field with
    // it.
    descriptionField_->setTabChangesFocus(true);
    descriptionField_->setFont(DesignStyle::font(VLFont::body));
    // The rounded border of the name field above it, in the palette's colours.
    descriptionField_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: %1px;"
                       " background: palette(base); padding: 2px; }")
            .arg(DesignStyle::points(6)));
    // This signal is also sent when the program changes the text, unlike a line edit's textEdited;
    // the comparison keeps an unchanged text from being set in the model again.
    connect(descriptionField_, &QPlainTextEdit::textChanged, this, [this] {
        fitDescription(descriptionField_);
        const std::string text = descriptionField_->toPlainText().toStdString();
        if (text != model_->description()) model_->setDescription(text);
    });
    fitDescription(descriptionField_);
    auto* description = new QWidget(basics);
    auto* descriptionLayout = new QVBoxLayout(description);
    descriptionLayout->setContentsMargins(0, 0, 0, 0);
    descriptionLayout->addWidget(descriptionField_);
    basics->addRow(description);
    form->addSection(basics);

    auto* appearance = new SettingsSection(QStringLiteral("Appearance"), std::nullopt, form);
    const auto grid = [this, appearance](const QString& heading, int columns,
                                         const std::vector<PinboardAppearanceButton*>& buttons) {
        auto* block = new QWidget(appearance);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(DesignStyle::points(8));
        column->addWidget(new DesignLabel(heading, FontSpec::style(TextStyle::headline), {}, block));
        auto* cells = new QGridLayout;
        cells->setVerticalSpacing(DesignStyle::points(8));
        // Fills row by row: with 8 columns, index 9 lands in row 1, column 1. The buttons were
        // created as children of the sheet and move into this block here.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const int index = static_cast<int>(i);
            buttons[i]->setParent(block);
            cells->addWidget(buttons[i], index / columns, index % columns, Qt::AlignCenter);
        }
        // Equal stretch gives the columns the same share of the width, so a last row that is not
        // full still lines up with those above.
        for (int c = 0; c < columns; ++c) cells->setColumnStretch(c, 1);
        column->addLayout(cells);
        appearance->addRow(block);
    };
    for (const char* icon : CreateSharedPinboardModel::availableIcons) {
        auto* button = new PinboardAppearanceButton(std::string(icon), this);
        button->setObjectName(QStringLiteral("collaboration.create-pinboard.icon-") + QString::fromUtf8(icon));
        // The click only tells the model. Which button is checked is decided in refresh, which
        // goes through all of them and so also clears the former choice.
        connect(button, &QAbstractButton::clicked, this, [this, icon] { model_->selectIcon(icon); });
        iconButtons_.push_back(button);
    }
    // Called after the loop because the grid lays out the buttons the vector holds at this moment.
    grid(QStringLiteral("Icon"), 8, iconButtons_);
    for (const FolderColor color : allFolderColors) {
        auto* button = new PinboardAppearanceButton(color, this);
        button->setObjectName(QStringLiteral("collaboration.create-pinboard.color-") +
                              qtext(std::string(rawValue(color))));
        button->setAccessibleName(qtext(CreateSharedPinboardModel::colorLabel(color)));
        connect(button, &QAbstractButton::clicked, this, [this, color] { model_->selectColor(color); });
        colorButtons_.push_back(button);
    }
    grid(QStringLiteral("Color"), 5, colorButtons_);
    form->addSection(appearance);

    auto* sharing = new SettingsSection(QStringLiteral("Sharing Settings"), std::nullopt, form);
    // Asks the model anew at each call; settings captured once would leave the switches showing
    // old values.
    const auto settings = [this] { return model_->shareSettings(); };
    const auto row = [](QWidget* section, const char* title, QWidget* control) {
        return new SettingsRow(QString::fromUtf8(title), control, section);
    };
    sharing->addRow(row(sharing, "Allow external sharing",
                        addToggle(
                            sharing, "Allow external sharing", [settings] { return settings().allowExternalSharing; },
                            [&model](bool on) { model.setAllowExternalSharing(on); })));
    sharing->addRow(row(sharing, "Require approval for new members",
                        addToggle(
                            sharing, "Require approval for new members",
                            [settings] { return settings().requireApprovalForNewMembers; },
                            [&model](bool on) { model.setRequireApprovalForNewMembers(on); })));
    sharing->addRow(
        row(sharing, "Allow member invitations",
            addToggle(
                sharing, "Allow member invitations", [settings] { return settings().allowMemberInvitations; },
                [&model](bool on) { model.setAllowMemberInvitations(on); })));
    maxMembersField_ = new QLineEdit(sharing);
    maxMembersField_->setObjectName("collaboration.create-pinboard.max-members-field");
    maxMembersField_->setAccessibleName(QStringLiteral("Maximum members"));
    maxMembersField_->setPlaceholderText(QString::fromUtf8(CreateSharedPinboardModel::maxMembersPlaceholder));
    maxMembersField_->setFixedWidth(DesignStyle::points(80));
    vlRoundedTextFieldStyle(*maxMembersField_);
    // An empty field means no limit. Otherwise the number is read by the user's locale, so in an
    // English one both "25" and "1,000" are understood, the latter as 1000.
    connect(maxMembersField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            model_->setMaxMembers(std::nullopt);
            return;
        }
        bool ok = false;
        const qlonglong value = QLocale().toLongLong(trimmed, &ok);
        // Text that is no whole number changes nothing; the field shows the number again once left.
        if (ok) model_->setMaxMembers(static_cast<std::int64_t>(value));
    });
    // refresh leaves this field alone while it has the focus, so the model's number is put back
    // here once the focus has moved on. Return also ends editing but keeps the focus, and then the
    // typed text stays.
    connect(maxMembersField_, &QLineEdit::editingFinished, this, [this] { refresh(); });
    sharing->addRow(row(sharing, "Maximum members", maxMembersField_));
    sharing->addRow(row(sharing, "Enable link sharing",
                        addToggle(
                            sharing, "Enable link sharing", [settings] { return settings().linkSharingEnabled; },
                            [&model](bool on) { model.setLinkSharingEnabled(on); })));
    // The indented holder is kept, not the switch, because refresh shows or hides the whole row by
    // it.
    readOnlyLinkRow_ =
        indented(row(sharing, "Read-only link access",
                     addToggle(
                         sharing, "Read-only link access", [settings] { return settings().readOnlyLinkEnabled; },
                         [&model](bool on) { model.setReadOnlyLinkEnabled(on); })),
                 sharing);
    sharing->addRow(readOnlyLinkRow_);
    sharing->addRow(row(sharing, "Allow downloads",
                        addToggle(
                            sharing, "Allow downloads", [settings] { return settings().downloadEnabled; },
                            [&model](bool on) { model.setDownloadEnabled(on); })));
    sharing->addRow(row(sharing, "Allow comments",
                        addToggle(
                            sharing, "Allow comments", [settings] { return settings().allowComments; },
                            [&model](bool on) { model.setAllowComments(on); })));
    sharing->addRow(row(sharing, "Allow reactions",
                        addToggle(
                            sharing, "Allow reactions", [settings] { return settings().allowReactions; },
                            [&model](bool on) { model.setAllowReactions(on); })));
    form->addSection(sharing);

    auto* privacy = new SettingsSection(QStringLiteral("Privacy & Security"), std::nullopt, form);
    privacy->addRow(row(privacy, "Password protection",
                        addToggle(
                            privacy, "Password protection", [settings] { return settings().passwordProtected; },
                            [&model](bool on) { model.setPasswordProtected(on); })));
    sharePasswordField_ =
        new RevealableSecureField(QString::fromUtf8(CreateSharedPinboardModel::sharePasswordPlaceholder), privacy);
    sharePasswordField_->setObjectName("collaboration.create-pinboard.share-password-field");
    vlRoundedTextFieldStyle(*sharePasswordField_);
    // Only typing reaches the model here; a password that refresh puts into the field does not.
    connect(sharePasswordField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setSharePassword(text.toStdString()); });
    sharePasswordRow_ = indented(sharePasswordField_, privacy);
    privacy->addRow(sharePasswordRow_);
    expirationPicker_ = new QDateEdit(privacy);
    expirationPicker_->setObjectName("collaboration.create-pinboard.expiration-picker");
    expirationPicker_->setAccessibleName(QStringLiteral("Link expiration"));
    expirationPicker_->setCalendarPopup(true);
    expirationPicker_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // dateChanged is sent for changes by the program too, so refresh has to block it when it sets
    // the day.
    connect(expirationPicker_, &QDateEdit::dateChanged, this, [this](QDate day) {
        // The picked day at the time of day the picker showed.
        QDateTime shown = qtDateTime(model_->settingsRows(Date::fromTimePoint(clock_.wallNow())).expirationShown);
        // Only the day is replaced: with 10 May 14:30 shown, picking 12 May stores 12 May 14:30,
        // local time. The picker holds no time, so it is asked from the model again.
        shown.setDate(day);
        model_->setExpirationDate(dateOf(shown));
    });
    privacy->addRow(row(privacy, "Link expiration", expirationPicker_));
    auto* note = new DesignLabel(QString::fromUtf8(CreateSharedPinboardModel::encryptionNote), VLFont::help,
                                 secondaryTextStyle(), privacy);
    note->setWordWrap(true);
    note->setContentsMargins(0, DesignStyle::points(8), 0, 0);
    privacy->addRow(note);
    form->addSection(privacy);

    auto* previewSection = new SettingsSection(QStringLiteral("Preview"), std::nullopt, form);
    auto* card = new CollaborationCardFrame(SystemColor::gray.opacity(0.05), 12, previewSection);
    card->setObjectName("collaboration.create-pinboard.preview");
    auto* cardRow = new QHBoxLayout(card);
    const int padding = DesignStyle::points(12);
    cardRow->setContentsMargins(padding, padding, padding, padding);
    previewTile_ = new PinboardTileView(48, 12, 20, card);
    cardRow->addWidget(previewTile_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(DesignStyle::points(4));
    // Left empty here, like the description below; refresh fills in both from the model's preview.
    previewTitle_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline), {}, card);
    previewTitle_->setObjectName("collaboration.create-pinboard.preview-title");
    lines->addWidget(previewTitle_);
    previewDescription_ =
        new DesignLabel(QString(), FontSpec::style(TextStyle::subheadline), secondaryTextStyle(), card);
    previewDescription_->setObjectName("collaboration.create-pinboard.preview-description");
    previewDescription_->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels more: a line spacing of 16 gives a limit of 34. A
    // longer description is cut off in the preview but not in the model.
    previewDescription_->setMaximumHeight(previewDescription_->fontMetrics().lineSpacing() * 2 + 2);
    lines->addWidget(previewDescription_);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(DesignStyle::points(6));
    const FontSpec caption = FontSpec::style(TextStyle::caption);
    counts->addWidget(new SymbolView("doc", caption, {}, card));
    // The item and member counts are fixed texts, so refresh has nothing to update in them.
    counts->addWidget(new DesignLabel(QString::fromUtf8(CreateSharedPinboardModel::itemCountText), caption, {}, card));
    counts->addSpacing(DesignStyle::points(8));
    counts->addWidget(new SymbolView("person", caption, {}, card));
    counts->addWidget(
        new DesignLabel(QString::fromUtf8(CreateSharedPinboardModel::memberCountText), caption, {}, card));
    counts->addStretch(1);
    lines->addLayout(counts);
    cardRow->addLayout(lines, 1);
    previewSection->addRow(card);
    form->addSection(previewSection);
    return form;
}

// Gathers a burst of changes into one refresh. The zero timer fires when control is back in the
// event loop, so three settings changed in one handler cost a single pass. The timer is bound to
// the sheet and does not fire once the sheet is gone.
void CreateSharedPinboardSheet::scheduleRefresh() {
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change reported during it schedules another pass and is
        // not lost.
        refreshScheduled_ = false;
        refresh();
    });
}

// Brings the controls in line with the model's current state, however that state came about, so it
// can be run at any time after the form is built. The description is the exception: it goes from
// its field to the model and is not written back.
void CreateSharedPinboardSheet::refresh() {
    const auto& model = *model_;
    // Setting the text moves the cursor to the end, so it is done only when the model's name
    // differs from what the field shows.
    if (nameField_->text().toStdString() != model.name()) nameField_->setText(qtext(model.name()));
    createButton_->setEnabled(model.createEnabled());

    for (auto* button : iconButtons_) {
        const auto choice = model.iconChoice(button->symbolName());
        button->setChecked(choice.selected);
        // The chosen colour also marks the selected icon, so a new colour has to reach the icon
        // buttons as well.
        button->setSelectionColor(model.selectedColor());
    }
    for (auto* button : colorButtons_) button->setChecked(model.colorChoice(button->color()).selected);

    const auto rows = model.settingsRows(Date::fromTimePoint(clock_.wallNow()));
    // The switches fetch their values through their sources, so a repaint is enough to show a
    // changed setting.
    for (auto& [title, toggle] : toggles_) toggle->update();
    readOnlyLinkRow_->setVisible(rows.showsReadOnlyLink);
    sharePasswordRow_->setVisible(rows.showsSharePassword);
    // The same care as with the name: while the user types, field and model agree and the cursor
    // stays where it is.
    if (sharePasswordField_->text().toStdString() != rows.sharePasswordField) {
        const QSignalBlocker quiet(sharePasswordField_);
        sharePasswordField_->setText(qtext(rows.sharePasswordField));
    }
    // Rewriting during typing would disturb it: in an English locale, 1000 would turn into 1,000
    // under the cursor. Without a limit the field is emptied, which brings its placeholder back.
    if (!maxMembersField_->hasFocus()) {
        const auto& limit = model.shareSettings().maxMembers;
        maxMembersField_->setText(limit ? QLocale().toString(static_cast<qlonglong>(*limit)) : QString());
    }
    {
        // Unblocked, setting the day would run the dateChanged handler and store an expiration
        // date the user never picked.
        const QSignalBlocker quiet(expirationPicker_);
        expirationPicker_->setDate(qtDateTime(rows.expirationShown).date());
    }

    const auto preview = model.preview();
    previewTile_->setTile(preview.icon, preview.color);
    previewTitle_->setText(qtext(preview.titleLine));
    // A placeholder title is drawn in the secondary style, a typed one in the primary. The style
    // is set on each pass because the title can change from one to the other with a single
    // keystroke.
    previewTitle_->setStyleSource(
        preview.titleIsPlaceholder ? secondaryTextStyle() : DesignLabel::StyleSource([](const DesignEnvironment&) {
            return ForegroundStyle::hierarchical(HierarchyLevel::primary);
        }));
    // Without a description the label is hidden, so it takes no space in the card; its text is
    // emptied too, so no old line remains.
    previewDescription_->setVisible(preview.descriptionLine.has_value());
    previewDescription_->setText(qtext(preview.descriptionLine.value_or("")));

    overlay_->setMessage(model.overlayMessage());
    refreshAlert();
}

void CreateSharedPinboardSheet::refreshAlert() {
    QPointer<CreateSharedPinboardSheet> self(this);
    // Runs on each refresh, so the alert follows the model's current error. Its callback may come
    // after the sheet is gone, hence the guard, and it clears the error only if the model still
    // has one.
    followErrorAlert(this, alert_, model_->errorMessage(), "collaboration.create-pinboard.error-alert", [self] {
        if (self && self->model_->errorMessage()) self->model_->dismissError();
    });
}

// Reached by "Cancel", by Escape and by closing the window. The flag is set before the model is
// cancelled, so that the dismiss callback does nothing and the dialog ends as rejected, not
// accepted. If the flag is already set, the model is not cancelled again.
void CreateSharedPinboardSheet::reject() {
    if (!closing_) {
        closing_ = true;
        model_->cancel();
    }
    QDialog::reject();
}

} // namespace velmora
