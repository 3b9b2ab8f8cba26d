/*
 * Draws the account section from a view value: the constructor builds the rows hidden, and
 * display() then puts texts, enabled states and visibility into them. Buttons and switches sit in
 * slots that pair a widget with the part of the view it stands for; showButton() and showSwitch()
 * refill that part, and the press and flip handlers read it when they run. A press therefore goes
 * out through onAction with the action shown at that moment, and the screen follows only when
 * display() gets another view. Settings rows and backup notes are not built up front: a row is
 * made at its first showing, and the notes are rebuilt when they change. These are widgets, so the
 * calls belong on the Qt GUI thread.
 */
#include "app/account/views/AccountIdentitySectionView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

using Section = AccountIdentitySection;
using IdentityButtonStyle = Section::ButtonStyle;
using DesignStyle::points;

// Reads the bytes as UTF-8, as QString::fromStdString does, so view texts must come in that
// encoding.
QString identityText(const std::string& text) { return QString::fromStdString(text); }

// The accent depends on both colour scheme and contrast, so it is looked up from the environment
// passed in and not fixed when the label is made.
DesignLabel::StyleSource identityAccentStyle() {
    return [](const DesignEnvironment& environment) {
        return ForegroundStyle::of(SettingsTheme::accent(environment.colorScheme, environment.contrast));
    };
}

// The colour is captured by value, so the source stays valid after this call returns. It is passed
// on unresolved, which is why the environment goes unused here.
DesignLabel::StyleSource identityColourStyle(DynamicColor colour) {
    return [colour](const DesignEnvironment&) { return ForegroundStyle::of(colour); };
}

// Critical is the one tone with a colour of its own; whatever else a note carries falls back to
// the secondary text style.
DesignLabel::StyleSource identityToneStyle(Section::Tone tone) {
    return tone == Section::Tone::critical ? identityColourStyle(VLStatus::critical) : secondaryTextStyle();
}

// The delete-account control: a borderless button in the secondary text colour.
BrandLinkButtonStyle identitySecondaryLinkStyle() {
    BrandLinkButtonStyle style;
    // The light and dark entries are both looked up at standard contrast.
    style.color = DynamicColor{{},
                               SettingsTheme::secondaryText(ColorScheme::light, ColorSchemeContrast::standard),
                               SettingsTheme::secondaryText(ColorScheme::dark, ColorSchemeContrast::standard)};
    return style;
}

// What a link button keeps on each side of its text for the focus ring.
constexpr int identityLinkRingRoom = 3;

// A standard button beside a prominent one takes its height, so the line reads as one.
void identityMatchHeight(QAbstractButton* standard, QAbstractButton* prominent) {
    // The hint is read once, at this call, so both buttons must exist by then. As a minimum it can
    // raise the standard button but does not hold it down if its own height is greater.
    standard->setMinimumHeight(prominent->sizeHint().height());
}

// Installs the layout on the widget, which must not have one yet: Qt refuses a second layout. The
// margins are zeroed because the platform style would otherwise add its own.
QVBoxLayout* identityColumn(QWidget* widget, double spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(points(spacing));
    return layout;
}

// The layout comes back without a parent, so the caller has to add it to another layout or set it
// on a widget, which then owns it. A negative spacing keeps the style's own gap between buttons,
// which the lines made with -1 rely on.
QHBoxLayout* identityLine(double spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(points(spacing));
    return layout;
}

// A wrapping text of the section in the help font.
DesignLabel* identityHelpLabel(DesignLabel::StyleSource style) {
    // Made empty; display() and the show helpers fill in the text later.
    auto* label = new DesignLabel(QString(), VLFont::help, std::move(style));
    label->setWordWrap(true);
    return label;
}

// The scheduled deletion's panel: the attention colour at 0.12 behind its content, with rounded
// corners of 8 points.
class IdentityDeletionBanner : public QWidget {
public:
    IdentityDeletionBanner() = default;

protected:
    void paintEvent(QPaintEvent*) override {
        // The environment is read at each paint, so a change of colour scheme needs a repaint and
        // no stored colour has to be renewed.
        const DesignEnvironment environment = DesignStyle::environmentOf(this);
        QColor fill = DesignStyle::toQColor(VLStatus::attention.resolve(environment.colorScheme));
        fill.setAlphaF(0.12);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the painter's default pen would draw an outline around the panel.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const qreal radius = points(8);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    bool event(QEvent* event) override {
        // The base class handles the event first and its answer is returned unchanged; the repaint
        // is only added on top, so a restyle still reaches the normal widget handling.
        const bool handled = QWidget::event(event);
        if (DesignStyle::isRestyleEvent(event)) update();
        return handled;
    }
};

} // namespace

// The make calls run in the order in which the rows are added to the section, so moving one moves
// its rows. They also fill the widget pointers of the slots, which display() and control() use
// without a null check.
AccountIdentitySectionView::AccountIdentitySectionView(QWidget* parent)
    : SettingsSection(QStringLiteral("Velmora Account"), std::nullopt, parent) {
    setObjectName(QStringLiteral("settings.account.identity-section"));
    makeHero();
    makeBanner();
    makeStateBlocks();
    makeCredentials();
    makeTrailingRows();
    // Nothing shows before the first view.
    for (QWidget* row : rows()) row->setVisible(false);
}

AccountIdentitySectionView::~AccountIdentitySectionView() = default;

// --- making the parts ------------------------------------------------------------------------

QAbstractButton* AccountIdentitySectionView::makeButton(ButtonSlot& slot, IdentityButtonStyle style) {
    // The click handler keeps a reference to the slot, so the slot must live as long as the
    // connection does. The slots passed in are members of this view, and the view is the
    // connection's context object, which ends the connection when the view goes.
    QPushButton* button = nullptr;
    // There is no default branch: a style added to the enum needs a case here, since the pointer
    // is used right after the switch.
    switch (style) {
    case IdentityButtonStyle::prominent:
        button = new BrandProminentButton(QString());
        break;
    case IdentityButtonStyle::link:
        button = new BrandLinkButton(QString());
        break;
    case IdentityButtonStyle::borderlessSecondary:
        button = new BrandLinkButton(QString(), nullptr, identitySecondaryLinkStyle());
        break;
    case IdentityButtonStyle::standard:
        button = new QPushButton;
        break;
    }
    // In a dialog Qt makes push buttons auto-default, and Return could then press one that merely
    // has the focus.
    button->setAutoDefault(false);
    button->setVisible(false);
    connect(button, &QPushButton::clicked, this, [this, &slot] {
        // The slot is read at the press and not when the button was made, so one button can carry
        // different actions over time, as the locked block's button does.
        if (!slot.shown) return;
        // Copied out before the handler runs, because a display() call from inside it can
        // overwrite or clear the slot.
        const Action action = slot.shown->action;
        // A copy: the handler may display a new view or be replaced while it runs.
        const auto handler = onAction;
        // Buttons have no position, so the second argument is false for them.
        if (handler) handler(action, false);
    });
    slot.widget = button;
    return button;
}

VLSwitch* AccountIdentitySectionView::makeSwitch(SwitchSlot& slot) {
    auto* toggle = new VLSwitch;
    // The switch shows what the view says; a flip is a request, and the position follows once
    // the model has taken it.
    toggle->setValueSource([&slot] { return slot.shown && slot.shown->isOn; });
    // A flip is dropped while the slot is empty or its row disabled. Otherwise the requested
    // position goes to the handler, and the slot keeps the old one: with isOn false, a flip
    // reports true, yet the value source still answers false until display() brings a view with
    // isOn true.
    toggle->setUserFlipHandler([this, &slot](bool on) {
        if (!slot.shown || !slot.shown->enabled) return;
        // The action and the handler are both copied first, for the same reason as with the
        // buttons: the handler may replace either one while it runs.
        const Action action = slot.shown->action;
        const auto handler = onAction;
        if (handler) handler(action, on);
    });
    toggle->setVisible(false);
    slot.widget = toggle;
    return toggle;
}

void AccountIdentitySectionView::makeHero() {
    heroRow_ = new QWidget;
    auto* layout = new QHBoxLayout(heroRow_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(points(12));
    // Symbol and name share one widget so that they carry a single object name, and display()
    // gives that widget the account name as its accessible name.
    lockup_ = new QWidget;
    lockup_->setObjectName(QString::fromUtf8(Section::Hero::identifier));
    auto* lockupLayout = new QHBoxLayout(lockup_);
    lockupLayout->setContentsMargins(0, 0, 0, 0);
    lockupLayout->setSpacing(points(12));
    lockupLayout->addWidget(new SymbolView(Section::Hero::systemImage, VLFont::lockupGlyph, identityAccentStyle()), 0,
                            Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(points(2));
    accountName_ = new DesignLabel(QString(), VLFont::body.withWeight(FontWeight::semibold));
    accountName_->setTextInteractionFlags(Qt::NoTextInteraction);
    names->addWidget(accountName_);
    lockupLayout->addLayout(names);
    layout->addWidget(lockup_, 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps the name at the leading edge and the sign-out button at
    // the trailing one.
    layout->addStretch(1);
    layout->addWidget(makeButton(signOut_, IdentityButtonStyle::standard), 0, Qt::AlignVCenter);
    addRow(heroRow_);
}

void AccountIdentitySectionView::makeBanner() {
    bannerRow_ = new QWidget;
    identityColumn(bannerRow_, 0)->addWidget(new IdentityDeletionBanner);
    // Finds the banner just added, as the row has no other child widget at this point. Adding a
    // widget to the row before this line could make the search return the wrong one.
    auto* banner = bannerRow_->findChild<QWidget*>();
    banner->setObjectName(QString::fromUtf8(Section::DeletionBanner::identifier));
    auto* column = identityColumn(banner, 8);
    // The texts sit 8 points in; the leading edge keeps room for a link's focus ring, which
    // every other line makes up itself.
    column->setContentsMargins(points(8) - identityLinkRingRoom, points(8), points(8), points(8));
    auto* titleLine = identityLine(6);
    // Makes up the 3 pixels that the column's left margin leaves out. With one pixel to the point
    // the margin is 8 - 3 = 5, and 5 + 3 puts the text 8 in; the message and the error line below
    // do the same.
    titleLine->setContentsMargins(identityLinkRingRoom, 0, 0, 0);
    titleLine->addWidget(
        new SymbolView(Section::DeletionBanner::systemImage, VLFont::body, identityColourStyle(VLStatus::attention)), 0,
        Qt::AlignTop);
    bannerTitle_ = new DesignLabel(QString(), VLFont::body, identityColourStyle(VLStatus::attention));
    bannerTitle_->setWordWrap(true);
    titleLine->addWidget(bannerTitle_, 1);
    column->addLayout(titleLine);
    bannerMessage_ = new SettingsHelpText(QString());
    bannerMessage_->setContentsMargins(identityLinkRingRoom, 0, 0, 0);
    column->addWidget(bannerMessage_);
    bannerError_ = identityHelpLabel(identityColourStyle(VLStatus::critical));
    bannerError_->setContentsMargins(identityLinkRingRoom, 0, 0, 0);
    column->addWidget(bannerError_);
    // The two buttons get a widget of their own so that display() can hide the whole line, and its
    // gap in the column, when the banner offers neither.
    bannerButtons_ = new QWidget;
    auto* buttons = identityLine(8);
    bannerButtons_->setLayout(buttons);
    buttons->addWidget(makeButton(cancelDeletion_, IdentityButtonStyle::prominent), 0, Qt::AlignVCenter);
    buttons->addWidget(makeButton(webCancel_, IdentityButtonStyle::link), 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addWidget(bannerButtons_);
    addRow(bannerRow_);

    // A row of its own beside the banner's: display() sets the visibility of the two from separate
    // parts of the view, and nothing here makes them exclude each other.
    cancelledRow_ = new QWidget;
    cancelledRow_->setObjectName("settings.account.deletion-cancelled");
    cancelledLine_ = identityHelpLabel(identityColourStyle(VLStatus::positive));
    identityColumn(cancelledRow_, 0)->addWidget(cancelledLine_);
    addRow(cancelledRow_);
}

void AccountIdentitySectionView::makeStateBlocks() {
    // Locked, or set-up unfinished: a line with its symbol and one button.
    lockedRow_ = new QWidget;
    auto* locked = identityColumn(lockedRow_, 8);
    auto* line = identityLine(6);
    // The symbol is a starting value; display() replaces it when the block names another, since
    // the locked and the unfinished set-up state share this row.
    lockedSymbol_ = new SymbolView("lock.fill", VLFont::help, {});
    line->addWidget(lockedSymbol_, 0, Qt::AlignVCenter);
    lockedText_ = identityHelpLabel({});
    line->addWidget(lockedText_, 1, Qt::AlignVCenter);
    locked->addLayout(line);
    locked->addWidget(makeButton(lockedButton_, IdentityButtonStyle::prominent), 0, Qt::AlignLeft);
    addRow(lockedRow_);

    // Unlocked: the account-key backup's switch, its notes and the retry.
    backupRow_ = new QWidget;
    auto* backup = identityColumn(backupRow_, 6);
    // The switch is only given a parent here and not placed in the layout. The parent owns it
    // until the first showing, when showSettingsRow() hands it to the settings row as its control.
    makeSwitch(backupSwitch_)->setParent(backupRow_);
    backupNotes_ = new QWidget;
    // This inner column holds nothing but note labels, because showBackupNotes() empties it
    // completely before refilling it.
    backupNotesLayout_ = identityColumn(backupNotes_, 4);
    backup->addWidget(backupNotes_);
    backup->addWidget(makeButton(backupRetry_, IdentityButtonStyle::standard), 0, Qt::AlignLeft);
    addRow(backupRow_);

    // Signed out.
    signedOutRow_ = new QWidget;
    auto* signedOut = identityColumn(signedOutRow_, 12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(points(4));
    signedOutHeading_ = new DesignLabel(QString(), VLFont::body);
    heading->addWidget(signedOutHeading_);
    signedOutText_ = new SettingsHelpText(QString());
    heading->addWidget(signedOutText_);
    signedOut->addLayout(heading);
    signedOutConfirmed_ = identityHelpLabel(identityColourStyle(VLStatus::positive));
    signedOutConfirmed_->setObjectName("settings.account.email-confirmed");
    signedOut->addWidget(signedOutConfirmed_);
    signedOutNotice_ = new QWidget;
    auto* notice = identityColumn(signedOutNotice_, 8);
    signedOutNoticeText_ = new SettingsHelpText(QString());
    // Lets the user select and copy the notice with the mouse or the keyboard.
    signedOutNoticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notice->addWidget(signedOutNoticeText_);
    notice->addWidget(makeButton(dismissSignedOutNotice_, IdentityButtonStyle::standard), 0, Qt::AlignLeft);
    signedOut->addWidget(signedOutNotice_);
    auto* buttons = identityLine(-1);
    buttons->addWidget(makeButton(signIn_, IdentityButtonStyle::standard), 0, Qt::AlignVCenter);
    buttons->addWidget(makeButton(createAccount_, IdentityButtonStyle::prominent), 0, Qt::AlignVCenter);
    // Has to follow the two makeButton() calls, which set the slots' widgets.
    identityMatchHeight(signIn_.widget, createAccount_.widget);
    buttons->addStretch(1);
    signedOut->addLayout(buttons);
    addRow(signedOutRow_);
}

void AccountIdentitySectionView::makeCredentials() {
    masterPasswordRow_ = new QWidget;
    identityColumn(masterPasswordRow_, 0);
    // As with the backup switch, the button waits as a plain child of its container until the
    // first view that shows it brings the row's title and subtitle.
    makeButton(masterPassword_, IdentityButtonStyle::standard)->setParent(masterPasswordRow_);
    addRow(masterPasswordRow_);

    secretKeyRow_ = new QWidget;
    identityColumn(secretKeyRow_, 6);
    makeButton(secretKey_, IdentityButtonStyle::standard)->setParent(secretKeyRow_);
    secretKeyError_ = new SettingsHelpText(QString());
    // The error is the first item in the column for now. The settings row is later inserted at
    // index 0, which pushes the error below it; the copy switch's note works the same way.
    secretKeyRow_->layout()->addWidget(secretKeyError_);
    addRow(secretKeyRow_);

    secretKeyCopyRow_ = new QWidget;
    identityColumn(secretKeyCopyRow_, 6);
    makeSwitch(secretKeyCopy_)->setParent(secretKeyCopyRow_);
    secretKeyCopyNote_ = identityHelpLabel(secondaryTextStyle());
    secretKeyCopyRow_->layout()->addWidget(secretKeyCopyNote_);
    addRow(secretKeyCopyRow_);

    emergencyKitRow_ = new QWidget;
    identityColumn(emergencyKitRow_, 0);
    makeButton(emergencyKit_, IdentityButtonStyle::standard)->setParent(emergencyKitRow_);
    addRow(emergencyKitRow_);

    deleteAccountRow_ = new QWidget;
    identityColumn(deleteAccountRow_, 0)
        ->addWidget(makeButton(deleteAccount_, IdentityButtonStyle::borderlessSecondary), 0, Qt::AlignLeft);
    addRow(deleteAccountRow_);
    // The link's text lines up with the labels above, its focus-ring room in the row's inset.
    QMargins insets = deleteAccountRow_->contentsMargins();
    // Only the left margin moves. An inset of 16 would become 13, and the link's own 3 pixels
    // bring its text back to 16.
    insets.setLeft(insets.left() - identityLinkRingRoom);
    deleteAccountRow_->setContentsMargins(insets);
}

void AccountIdentitySectionView::makeTrailingRows() {
    errorRow_ = new QWidget;
    errorLine_ = identityHelpLabel(identityColourStyle(VLStatus::critical));
    // Selectable, so that an error text can be copied.
    errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    identityColumn(errorRow_, 0)->addWidget(errorLine_);
    addRow(errorRow_);

    noticeRow_ = new QWidget;
    noticeRow_->setObjectName("settings.account.notice");
    noticeLine_ = identityHelpLabel(identityColourStyle(VLStatus::positive));
    identityColumn(noticeRow_, 0)->addWidget(noticeLine_);
    addRow(noticeRow_);

    setupNoticeRow_ = new QWidget;
    auto* column = identityColumn(setupNoticeRow_, 8);
    setupNoticeText_ = new SettingsHelpText(QString());
    column->addWidget(setupNoticeText_);
    auto* buttons = identityLine(-1);
    buttons->addWidget(makeButton(generateKit_, IdentityButtonStyle::prominent), 0, Qt::AlignVCenter);
    buttons->addWidget(makeButton(dismissSetupNotice_, IdentityButtonStyle::standard), 0, Qt::AlignVCenter);
    identityMatchHeight(dismissSetupNotice_.widget, generateKit_.widget);
    buttons->addStretch(1);
    column->addLayout(buttons);
    addRow(setupNoticeRow_);
}

// --- showing a view ----------------------------------------------------------------------------

void AccountIdentitySectionView::showButton(ButtonSlot& slot, const std::optional<Section::Button>& button) {
    // The slot is set before the widget is touched and is emptied for a missing button, so neither
    // the click handler nor control() can answer with an action from an earlier view.
    slot.shown = button;
    QAbstractButton* widget = slot.widget;
    if (!button) {
        widget->setVisible(false);
        return;
    }
    const QString title = identityText(button->title);
    // Text and width are renewed only when the title differs, which spares a new layout pass on
    // views that change something else.
    if (widget->text() != title) {
        widget->setText(title);
        // The cast gives null for the plain standard buttons, and those alone get the extra width.
        // At one pixel to the point, a size hint of 80 becomes a minimum of 92.
        if (!qobject_cast<BrandButton*>(widget)) {
            // A little air around the title inside the frame.
            widget->setMinimumWidth(0);
            widget->setMinimumWidth(widget->sizeHint().width() + points(12));
        }
    }
    widget->setAccessibleName(title);
    widget->setEnabled(button->enabled);
    const QString help = identityText(button->help);
    if (widget->toolTip() != help) widget->setToolTip(help);
    widget->setAccessibleDescription(help);
    // Set with each showing, because the identifier belongs to the view's button and not to the
    // widget.
    widget->setObjectName(identityText(button->identifier));
    widget->setVisible(true);
}

void AccountIdentitySectionView::showSwitch(SwitchSlot& slot, const std::optional<Section::SwitchRow>& view) {
    // Has to come before the position is set below, since the switch's value source reads this
    // slot.
    slot.shown = view;
    VLSwitch* toggle = slot.widget;
    toggle->setVisible(view.has_value());
    if (!view) return;
    toggle->setEnabled(view->enabled);
    toggle->setAccessibleName(identityText(view->title));
    const QString help = identityText(view->help);
    toggle->setToolTip(help);
    toggle->setAccessibleDescription(help);
    toggle->setObjectName(identityText(view->identifier));
    // At once, not at the next paint: a flip before it must start from the position shown.
    if (toggle->isChecked() != view->isOn) {
        // Keeps setChecked() from emitting toggled for a change that came from the view and not
        // from the user. The earlier blocking state is put back afterwards, so a block set by
        // someone else survives.
        const bool blocked = toggle->blockSignals(true);
        toggle->setChecked(view->isOn);
        toggle->blockSignals(blocked);
    }
    toggle->update();
}

void AccountIdentitySectionView::showNote(DesignLabel* label, const std::optional<Section::Note>& note) {
    // A missing note only hides the label; its old text and name stay until the next note
    // overwrites them.
    label->setVisible(note.has_value());
    if (!note) return;
    // Applied even when the text is unchanged, as the same words can return in another tone.
    label->setStyleSource(identityToneStyle(note->tone));
    if (label->text() != identityText(note->text)) label->setText(identityText(note->text));
    label->setObjectName(identityText(note->identifier));
}

void AccountIdentitySectionView::showBackupNotes(const std::vector<Section::Note>& notes) {
    // Compares with the notes drawn last, so an unchanged list keeps its labels. A changed one
    // deletes them, and pointers from backupNoteLabels() are then dangling.
    if (notes != backupNotesShown_) {
        // Texts only, nothing that takes the keyboard: made again whole.
        while (QLayoutItem* item = backupNotesLayout_->takeAt(0)) {
            // takeAt() hands the layout item to the caller, and deleting an item does not delete
            // its widget, so the two are deleted separately.
            delete item->widget();
            delete item;
        }
        for (const Section::Note& note : notes) {
            auto* label = identityHelpLabel(identityToneStyle(note.tone));
            label->setText(identityText(note.text));
            backupNotesLayout_->addWidget(label);
        }
        backupNotesShown_ = notes;
    }
    // With no notes the whole container is hidden, so it adds no empty gap between the switch and
    // the retry button.
    backupNotes_->setVisible(!notes.empty());
}

// A null row means the part has not been shown before. The row is then built around the control
// and stored through the reference; later calls only change its texts and ignore the control
// argument, so a row keeps the control it was made with.
void AccountIdentitySectionView::showSettingsRow(SettingsRow*& row, QWidget* container, const std::string& title,
                                                 const std::string& subtitle, QWidget* control) {
    const QString titleText = identityText(title);
    const std::optional<QString> subtitleText =
        subtitle.empty() ? std::nullopt : std::optional<QString>(identityText(subtitle));
    if (!row) {
        row = new SettingsRow(titleText, subtitleText, std::nullopt, std::nullopt, control);
        // The cast holds because the containers passed in get their layout from identityColumn().
        // Index 0 puts the row above an error or note that is already in the column.
        static_cast<QVBoxLayout*>(container->layout())->insertWidget(0, row);
        return;
    }
    if (row->label()->titleLabel()->text() != titleText) row->label()->titleLabel()->setText(titleText);
    if (auto* shownSubtitle = row->label()->subtitleLabel()) {
        shownSubtitle->setText(subtitleText.value_or(QString()));
        shownSubtitle->setVisible(subtitleText.has_value());
    }
}

void AccountIdentitySectionView::display(const Section::View& view) {
    // The whole view is compared, so a new field in it must take part in its equality; otherwise a
    // change in that field alone would stop here and never be drawn.
    if (shown_ && *shown_ == view) return;

    // Hero.
    heroRow_->setVisible(view.hero.has_value());
    if (view.hero) {
        const QString name = identityText(view.hero->accountName);
        if (accountName_->text() != name) accountName_->setText(name);
        lockup_->setAccessibleName(name);
    }
    // Called outside the block above on purpose: when the hero is absent, the slot still has to be
    // emptied and not just hidden with its row. The other parts follow the same pattern.
    showButton(signOut_, view.hero ? view.hero->signOut : std::nullopt);

    // Deletion banner, or in its place the word that it was cancelled.
    bannerRow_->setVisible(view.deletionBanner.has_value());
    cancelledRow_->setVisible(view.deletionCancelled.has_value());
    cancelledLine_->setText(view.deletionCancelled ? identityText(*view.deletionCancelled) : QString());
    cancelledLine_->setAccessibleName(cancelledLine_->text());
    if (view.deletionBanner) {
        const Section::DeletionBanner& banner = *view.deletionBanner;
        bannerTitle_->setText(identityText(banner.title));
        bannerMessage_->setText(identityText(banner.message));
        bannerError_->setVisible(banner.error.has_value());
        bannerError_->setText(banner.error ? identityText(*banner.error) : QString());
        bannerButtons_->setVisible(banner.cancelDeletion || banner.webCancel);
        // A link that leads the line keeps its text in line with the texts above.
        bannerButtons_->setContentsMargins(banner.cancelDeletion ? identityLinkRingRoom : 0, 0, 0, 0);
    }
    showButton(cancelDeletion_, view.deletionBanner ? view.deletionBanner->cancelDeletion : std::nullopt);
    showButton(webCancel_, view.deletionBanner ? view.deletionBanner->webCancel : std::nullopt);

    // State block.
    using Kind = Section::StateBlock::Kind;
    const Section::StateBlock& block = view.stateBlock;
    // Two kinds share one row and one button; they differ only in the symbol, text and button that
    // the block supplies.
    const bool lockedShape = block.kind == Kind::locked || block.kind == Kind::finishSetup;
    lockedRow_->setVisible(lockedShape);
    if (lockedShape) {
        if (lockedSymbol_->symbolName() != identityText(block.systemImage))
            lockedSymbol_->setSymbolName(block.systemImage);
        lockedText_->setText(identityText(block.text));
    }
    showButton(lockedButton_, lockedShape ? block.button : std::nullopt);

    const bool unlocked = block.kind == Kind::unlocked;
    // The settings row comes before showSwitch() below, so that at the first showing the switch
    // already sits in its row when it is made visible.
    if (unlocked && block.backupRow) {
        showSettingsRow(backupSwitchRow_, backupRow_, block.backupRow->title, block.backupRow->subtitle,
                        backupSwitch_.widget);
        backupSwitchRow_->setToolTip(identityText(block.backupRow->help));
    }
    // Null until a view has shown the backup switch once.
    if (backupSwitchRow_) backupSwitchRow_->setVisible(unlocked && block.backupRow);
    showSwitch(backupSwitch_, unlocked ? block.backupRow : std::nullopt);
    // Outside the unlocked state an empty list is passed, which deletes the old labels as well as
    // hiding them.
    showBackupNotes(unlocked ? block.backupNotes : std::vector<Section::Note>{});
    showButton(backupRetry_, unlocked ? block.backupRetry : std::nullopt);
    // The container shows if at least one of the switch, notes or retry is there, so a lone retry
    // button is still visible and an empty row is not.
    backupRow_->setVisible(unlocked && (block.backupRow || !block.backupNotes.empty() || block.backupRetry));

    const bool signedOut = block.kind == Kind::signedOut;
    signedOutRow_->setVisible(signedOut);
    // While the block is hidden its labels keep their old texts; they are set again here before
    // the next view shows them. The three buttons below are outside this condition so that their
    // slots are emptied.
    if (signedOut) {
        signedOutHeading_->setText(identityText(block.heading));
        signedOutText_->setText(identityText(block.text));
        signedOutConfirmed_->setVisible(block.emailConfirmedLine.has_value());
        signedOutConfirmed_->setText(block.emailConfirmedLine ? identityText(*block.emailConfirmedLine) : QString());
        signedOutConfirmed_->setAccessibleName(signedOutConfirmed_->text());
        signedOutNotice_->setVisible(block.signedOutNotice.has_value());
        if (block.signedOutNotice) {
            signedOutNoticeText_->setText(identityText(block.signedOutNotice->text));
            signedOutNotice_->setObjectName(identityText(block.signedOutNotice->identifier));
        }
    }
    showButton(dismissSignedOutNotice_, signedOut ? block.dismissSignedOutNotice : std::nullopt);
    showButton(signIn_, signedOut ? block.signIn : std::nullopt);
    showButton(createAccount_, signedOut ? block.createAccount : std::nullopt);

    // Credentials.
    const auto* credentials = view.credentials ? &*view.credentials : nullptr;
    // Handles one credential that consists of a settings row with a button. The row is made or
    // updated first so that the button has its place, then the button is filled, and the container
    // follows; without a credential the slot is emptied and the container hidden.
    const auto buttonRow = [this](SettingsRow*& row, QWidget* container, ButtonSlot& slot,
                                  const std::optional<Section::ButtonRow>& shown) {
        if (shown) showSettingsRow(row, container, shown->title, shown->subtitle, slot.widget);
        showButton(slot, shown ? std::optional<Section::Button>(shown->button) : std::nullopt);
        container->setVisible(shown.has_value());
    };
    buttonRow(masterPasswordButtonRow_, masterPasswordRow_, masterPassword_,
              credentials ? credentials->masterPassword : std::nullopt);
    buttonRow(secretKeyButtonRow_, secretKeyRow_, secretKey_, credentials ? credentials->secretKey : std::nullopt);
    // The error belongs to the secret key's row and is passed on only when that row is shown too.
    showNote(secretKeyError_, credentials && credentials->secretKey ? credentials->secretKeyError : std::nullopt);

    // The conditional yields a temporary optional, and binding it to a const reference keeps it
    // alive to the end of this function.
    const auto& copyRow = credentials ? credentials->secretKeyICloudSync : std::nullopt;
    if (copyRow) {
        showSettingsRow(secretKeyCopySwitchRow_, secretKeyCopyRow_, copyRow->title, copyRow->subtitle,
                        secretKeyCopy_.widget);
        secretKeyCopySwitchRow_->setToolTip(identityText(copyRow->help));
    }
    showSwitch(secretKeyCopy_, copyRow);
    secretKeyCopyRow_->setVisible(copyRow.has_value());
    // A set copyRow can only have come from the credentials, so the pointer is not null in this
    // branch.
    showNote(secretKeyCopyNote_, copyRow ? credentials->secretKeyICloudSyncNote : std::nullopt);

    buttonRow(emergencyKitButtonRow_, emergencyKitRow_, emergencyKit_,
              credentials ? credentials->emergencyKit : std::nullopt);
    // The delete button is not optional within the credentials: it and its row appear exactly when
    // the view has credentials.
    showButton(deleteAccount_, credentials ? std::optional<Section::Button>(credentials->deleteAccount) : std::nullopt);
    deleteAccountRow_->setVisible(credentials != nullptr);

    // Error line.
    errorRow_->setVisible(view.errorLine.has_value());
    errorLine_->setText(view.errorLine ? identityText(*view.errorLine) : QString());

    noticeRow_->setVisible(view.notice.has_value());
    noticeLine_->setText(view.notice ? identityText(*view.notice) : QString());

    // Set-up notice.
    setupNoticeRow_->setVisible(view.setupNotice.has_value());
    if (view.setupNotice) setupNoticeText_->setText(identityText(view.setupNotice->text));
    showButton(generateKit_,
               view.setupNotice ? std::optional<Section::Button>(view.setupNotice->generateKit) : std::nullopt);
    showButton(dismissSetupNotice_,
               view.setupNotice ? view.setupNotice->dismiss : std::nullopt);

    // Recorded last, once the widgets follow the view, so the comparison at the top is against
    // what was drawn.
    shown_ = view;
    panel()->update();
}

// Reads the labels from the layout itself, so the order is that of the notes and the list is empty
// outside the unlocked state. The pointers hold only until display() brings different notes.
QList<DesignLabel*> AccountIdentitySectionView::backupNoteLabels() const {
    QList<DesignLabel*> labels;
    for (int i = 0; i < backupNotesLayout_->count(); ++i) {
        if (auto* label = qobject_cast<DesignLabel*>(backupNotesLayout_->itemAt(i)->widget())) labels.append(label);
    }
    return labels;
}

// Searches the buttons and then the switches, and the first match wins. A slot must be filled with
// this action and its widget visible relative to the section, so a control in a hidden row is
// passed over, while a section that is itself not on screen yet still gives an answer.
QAbstractButton* AccountIdentitySectionView::control(Action action) const {
    for (const ButtonSlot* slot : {&signOut_, &cancelDeletion_, &webCancel_, &lockedButton_, &backupRetry_,
                                   &dismissSignedOutNotice_, &signIn_, &createAccount_, &masterPassword_, &secretKey_,
                                   &emergencyKit_, &deleteAccount_, &generateKit_, &dismissSetupNotice_}) {
        if (slot->shown && slot->shown->action == action && slot->widget->isVisibleTo(this)) return slot->widget;
    }
    for (const SwitchSlot* slot : {&backupSwitch_, &secretKeyCopy_}) {
        if (slot->shown && slot->shown->action == action && slot->widget->isVisibleTo(this)) return slot->widget;
    }
    return nullptr;
}

} // namespace velmora
