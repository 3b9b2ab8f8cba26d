/*
 * Builds the join-pinboard content as two stacked screens and keeps both in step with one model.
 * Edits and clicks call the model, whose change notices are gathered into a single refresh on the
 * next turn of the event loop; that refresh copies the model's state into the widgets. The
 * handlers do not touch what the screens show themselves, so the model stays the one source of it.
 * Tasks the model returns are spawned on the executor given at construction. Both screens and the
 * overlay must exist before the first refresh, which uses their widgets without null checks.
 */
#include "app/collaboration/views/JoinPinboardView.hpp"

#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/views/CollaborationCardFrame.hpp"
#include "app/collaboration/views/CollaborationErrorAlert.hpp"
#include "app/collaboration/views/InvitationCardView.hpp"
#include "app/collaboration/views/PermissionsPreviewView.hpp"
#include "app/collaboration/views/PinboardTileView.hpp"
#include "app/collaboration/views/ProcessingOverlayView.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Both sizes are in design points; sizeHint passes them through DesignStyle::points before Qt sees
// them.
constexpr int windowWidth = 480;
constexpr int windowHeight = 560;

// QString::fromStdString reads UTF-8, and toStdString in the edit handlers writes UTF-8 back, so
// text makes the round trip to the model unchanged.
QString qtext(const std::string& text) { return QString::fromStdString(text); }

// The colour is captured by value and stays a DynamicColor, so the returned source can outlive
// this call and does not fix a resolved colour here.
DesignLabel::StyleSource colourStyle(DynamicColor colour) {
    return [colour](const DesignEnvironment&) { return ForegroundStyle::of(colour); };
}

// Returns the label it was given, so a new label can be wrapped and added to a layout in one
// expression.
DesignLabel* wrapping(DesignLabel* label, Qt::Alignment alignment = Qt::AlignLeft) {
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

// A line of the pinboard card: a symbol, then its text, in the secondary colour.
QWidget* symbolLine(const char* symbol, DesignLabel*& label, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignStyle::points(6));
    const FontSpec font = FontSpec::style(TextStyle::subheadline);
    // Equal stretches at both ends keep the symbol and its text together in the middle of the
    // card.
    row->addStretch(1);
    row->addWidget(new SymbolView(symbol, font, secondaryTextStyle(), line));
    // `label` refers to the caller's member. It is created empty here, and refresh sets its text
    // through that member.
    label = new DesignLabel(QString(), font, secondaryTextStyle(), line);
    row->addWidget(label);
    row->addStretch(1);
    return line;
}

// QLineEdit::setText moves the cursor to the end and drops the undo history, so equal text is left
// alone. Typing X between A and B puts "AXB" in the field and sends it to the model; if the
// refresh that follows finds "AXB" there too, the cursor stays behind the X. Text the model has
// changed is written.
void setTextIfChanged(QLineEdit* field, const std::string& text) {
    const QString wanted = qtext(text);
    if (field->text() != wanted) field->setText(wanted);
}

} // namespace

// The model is shared, but `main` and `clock` are kept as references and must outlive the view.
JoinPinboardView::JoinPinboardView(std::shared_ptr<JoinPinboardModel> model, Executor& main, const Clock& clock,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)), main_(main), clock_(clock) {
    setObjectName("collaboration.join-pinboard");
    setAccessibleName(QString::fromUtf8(JoinPinboardModel::windowTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screens_ = new QStackedWidget(this);
    screens_->addWidget(buildTokenScreen());
    screens_->addWidget(buildDetailsScreen());
    layout->addWidget(screens_);
    // Created after the stack and left out of the layout: Qt stacks a later sibling on top, so the
    // overlay can lie over either screen.
    overlay_ = new ProcessingOverlayView(this);

    // The observer holds a QPointer and not `this`, so a notice that comes once the view is gone
    // does nothing.
    QPointer<JoinPinboardView> self(this);
    subscription_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // The first refresh runs directly, not through the queue, so the widgets carry the model's
    // state as soon as construction ends.
    refresh();
}

JoinPinboardView::~JoinPinboardView() = default;

QSize JoinPinboardView::sizeHint() const {
    return {DesignStyle::points(windowWidth), DesignStyle::points(windowHeight)};
}

// This getter and joinButton are defined here because the header only forward-declares
// BrandProminentButton; turning it into a QPushButton pointer needs the full type.
QPushButton* JoinPinboardView::continueButton() const { return continueButton_; }
QPushButton* JoinPinboardView::joinButton() const { return joinButton_; }
// The QPointer turns null when the message box is destroyed, so callers get null and not a stale
// pointer.
QMessageBox* JoinPinboardView::errorAlert() const { return alert_.data(); }

// Called once, from the constructor. It fills the member pointers refresh relies on; the widgets
// belong to their Qt parents, so nothing here is deleted by hand.
QWidget* JoinPinboardView::buildTokenScreen() {
    tokenScreen_ = new QWidget(this);
    tokenScreen_->setObjectName("collaboration.join-pinboard.code-entry");
    auto* column = new QVBoxLayout(tokenScreen_);
    const int padding = DesignStyle::points(16);
    column->setContentsMargins(padding, DesignStyle::points(20), padding, padding);
    column->setSpacing(DesignStyle::points(20));

    auto* header = new QVBoxLayout;
    header->setSpacing(DesignStyle::points(8));
    header->addWidget(new SymbolView("envelope.badge", FontSpec{std::nullopt, 48, std::nullopt, false},
                                     colourStyle(SystemColor::blue), tokenScreen_),
                      0, Qt::AlignHCenter);
    header->addWidget(
        wrapping(new DesignLabel(QStringLiteral("Join a Shared Pinboard"),
                                 FontSpec::style(TextStyle::largeTitle, FontWeight::bold), {}, tokenScreen_),
                 Qt::AlignHCenter));
    header->addWidget(wrapping(new DesignLabel(QStringLiteral("Enter your invitation code or paste a shared link"),
                                               FontSpec::style(TextStyle::title3), secondaryTextStyle(), tokenScreen_),
                               Qt::AlignHCenter));
    column->addLayout(header);

    auto* input = new QVBoxLayout;
    input->setSpacing(DesignStyle::points(8));
    input->addWidget(
        new DesignLabel(QStringLiteral("Invitation Code"), FontSpec::style(TextStyle::headline), {}, tokenScreen_));
    codeField_ = new QLineEdit(tokenScreen_);
    codeField_->setObjectName("collaboration.join-pinboard.code-field");
    codeField_->setAccessibleName(QStringLiteral("Invitation Code"));
    codeField_->setPlaceholderText(QString::fromUtf8(JoinPinboardModel::codePlaceholder));
    codeField_->setFont(DesignStyle::font(FontSpec{std::nullopt, 16, std::nullopt, true}));
    // An invitation code is no prose: nothing is completed or corrected in it.
    codeField_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    vlRoundedTextFieldStyle(*codeField_);
    // textEdited fires for the user's edits but not for setText, so text written by refresh is not
    // sent back to the model as if it had been typed.
    connect(codeField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setInvitationToken(text.toStdString()); });
    // Return goes through the button's click, so both ways share one handler, and Return does
    // nothing while the button is disabled. The button is created further down; the lambda reads
    // the member only when it runs.
    connect(codeField_, &QLineEdit::returnPressed, this, [this] {
        if (continueButton_->isEnabled()) continueButton_->click();
    });
    input->addWidget(codeField_);
    input->addWidget(
        wrapping(new DesignLabel(QStringLiteral("The invitation code was sent to you by email or shared directly"),
                                 VLFont::help, secondaryTextStyle(), tokenScreen_)));
    column->addLayout(input);

    pendingSection_ = new QWidget(tokenScreen_);
    pendingSection_->setObjectName("collaboration.join-pinboard.pending-section");
    auto* pending = new QVBoxLayout(pendingSection_);
    pending->setContentsMargins(0, 0, 0, 0);
    pending->setSpacing(DesignStyle::points(12));
    pending->addWidget(new DesignLabel(QString::fromUtf8(JoinPinboardModel::pendingInvitationsHeading),
                                       FontSpec::style(TextStyle::headline), {}, pendingSection_));
    QPointer<JoinPinboardView> self(this);
    pendingList_ = new InvitationCardView(
        clock_,
        [self](const Uuid& id) {
            // The card hands over only an id, and the invitation is looked up at the moment of the
            // click. If the view is gone or the model finds no invitation for that id, the click
            // is dropped.
            if (!self) return;
            auto invitation = self->model_->pendingInvitation(id);
            if (!invitation) return;
            auto opening = self->model_->processExistingInvitation(std::move(*invitation));
            self->start(std::move(opening));
        },
        pendingSection_);
    pending->addWidget(pendingList_);
    column->addWidget(pendingSection_);
    // The stretch takes the spare height, so the buttons stay at the bottom even when the pending
    // section is hidden.
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(DesignStyle::points(16));
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), tokenScreen_);
    cancelButton_->setObjectName("collaboration.join-pinboard.cancel");
    // Cancel only tells the model; the view does not close or hide itself.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_->cancel(); });
    buttons->addWidget(cancelButton_);
    continueButton_ = new BrandProminentButton(QStringLiteral("Continue"), tokenScreen_);
    continueButton_->setObjectName("collaboration.join-pinboard.continue");
    continueButton_->setDefault(true);
    connect(continueButton_, &QPushButton::clicked, this, [this] {
        auto processing = model_->processInvitationToken();
        start(std::move(processing));
    });
    buttons->addWidget(continueButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return tokenScreen_;
}

// Called once, from the constructor, before there need be any invitation. The name, description
// and fact labels therefore start empty and are filled by refresh.
QWidget* JoinPinboardView::buildDetailsScreen() {
    detailsScreen_ = new QWidget(this);
    detailsScreen_->setObjectName("collaboration.join-pinboard.invitation");
    auto* column = new QVBoxLayout(detailsScreen_);
    const int padding = DesignStyle::points(16);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(DesignStyle::points(20));

    auto* card = new CollaborationCardFrame(SystemColor::gray.opacity(0.05), 16, detailsScreen_);
    card->setObjectName("collaboration.join-pinboard.pinboard-card");
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(padding, padding, padding, padding);
    cardColumn->setSpacing(DesignStyle::points(16));
    tile_ = new PinboardTileView(80, 16, 36, card);
    cardColumn->addWidget(tile_, 0, Qt::AlignHCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(DesignStyle::points(8));
    nameLabel_ = wrapping(new DesignLabel(QString(), FontSpec::style(TextStyle::title, FontWeight::bold), {}, card),
                          Qt::AlignHCenter);
    nameLabel_->setObjectName("collaboration.join-pinboard.name");
    names->addWidget(nameLabel_);
    descriptionLabel_ = wrapping(
        new DesignLabel(QString(), FontSpec::style(TextStyle::body), secondaryTextStyle(), card), Qt::AlignHCenter);
    descriptionLabel_->setObjectName("collaboration.join-pinboard.description");
    names->addWidget(descriptionLabel_);
    cardColumn->addLayout(names);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(DesignStyle::points(8));
    // symbolLine assigns the label members, so the object names below can be set only after these
    // three calls.
    facts->addWidget(symbolLine("person.circle", invitedByLabel_, card));
    facts->addWidget(symbolLine("person.3", memberCountLabel_, card));
    facts->addWidget(symbolLine("person.badge.key", roleLabel_, card));
    invitedByLabel_->setObjectName("collaboration.join-pinboard.invited-by");
    memberCountLabel_->setObjectName("collaboration.join-pinboard.member-count");
    roleLabel_->setObjectName("collaboration.join-pinboard.role");
    cardColumn->addLayout(facts);
    column->addWidget(card);

    passwordSection_ = new QWidget(detailsScreen_);
    passwordSection_->setObjectName("collaboration.join-pinboard.password-section");
    auto* password = new QVBoxLayout(passwordSection_);
    password->setContentsMargins(0, 0, 0, 0);
    password->setSpacing(DesignStyle::points(8));
    password->addWidget(new DesignLabel(QString::fromUtf8(JoinPinboardModel::passwordHeading),
                                        FontSpec::style(TextStyle::headline), {}, passwordSection_));
    auto* fieldRow = new QHBoxLayout;
    passwordField_ = new QLineEdit(passwordSection_);
    passwordField_->setObjectName("collaboration.join-pinboard.password-field");
    passwordField_->setAccessibleName(QString::fromUtf8(JoinPinboardModel::passwordHeading));
    passwordField_->setPlaceholderText(QString::fromUtf8(JoinPinboardModel::passwordPlaceholder));
    // Masked from the start; afterwards refresh sets the echo mode from the model.
    passwordField_->setEchoMode(QLineEdit::Password);
    vlRoundedTextFieldStyle(*passwordField_);
    connect(passwordField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setPassword(text.toStdString()); });
    fieldRow->addWidget(passwordField_, 1);
    passwordToggle_ = new QToolButton(passwordSection_);
    passwordToggle_->setObjectName("collaboration.join-pinboard.password-visibility");
    passwordToggle_->setAutoRaise(true);
    passwordToggle_->setCursor(Qt::PointingHandCursor);
    // The click changes only the model. Echo mode, icon and accessible name follow together in the
    // next refresh, so they cannot disagree.
    connect(passwordToggle_, &QToolButton::clicked, this, [this] { model_->togglePasswordVisibility(); });
    fieldRow->addWidget(passwordToggle_);
    password->addLayout(fieldRow);
    password->addWidget(wrapping(new DesignLabel(QString::fromUtf8(JoinPinboardModel::passwordNote), VLFont::help,
                                                 secondaryTextStyle(), passwordSection_)));
    column->addWidget(passwordSection_);

    permissions_ = new PermissionsPreviewView(detailsScreen_);
    column->addWidget(permissions_);
    column->addStretch(1);

    alreadyMemberNote_ = wrapping(new DesignLabel(QString::fromUtf8(JoinPinboardModel::alreadyMemberNote), VLFont::help,
                                                  colourStyle(SystemColor::orange), detailsScreen_));
    alreadyMemberNote_->setObjectName("collaboration.join-pinboard.already-member");
    column->addWidget(alreadyMemberNote_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(DesignStyle::points(16));
    buttons->addStretch(1);
    backButton_ = new QPushButton(QStringLiteral("Back"), detailsScreen_);
    backButton_->setObjectName("collaboration.join-pinboard.back");
    connect(backButton_, &QPushButton::clicked, this, [this] { model_->back(); });
    buttons->addWidget(backButton_);
    joinButton_ = new BrandProminentButton(QStringLiteral("Join Pinboard"), detailsScreen_);
    joinButton_->setObjectName("collaboration.join-pinboard.join");
    connect(joinButton_, &QPushButton::clicked, this, [this] {
        // The details are read at click time, not captured when the screen is built, so the
        // invitation accepted is the one the model holds now. Without one, nothing is started.
        const auto& details = model_->invitationDetails();
        if (!details) return;
        auto joining = model_->acceptInvitation(details->invitation);
        start(std::move(joining));
    });
    buttons->addWidget(joinButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return detailsScreen_;
}

// Nothing here waits for the task to end. What it achieves reaches the widgets through the model's
// state and change notices.
void JoinPinboardView::start(Task<void> task) { spawn(main_, std::move(task)); }

// Qt also sends a show event when a minimised window is restored, so the model can be told more
// than once in the life of one view.
void JoinPinboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every time the content comes on screen; the model submits a prefilled code only once.
    auto appearing = model_->appeared();
    start(std::move(appearing));
}

// The model tells before it changes: its state is read on the next turn of the event loop.
void JoinPinboardView::scheduleRefresh() {
    // Notices that come while a refresh is queued are folded into it: three in one turn start one
    // timer and lead to one refresh, which reads the final state.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    // With `this` as context, Qt drops the pending call if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so that a change reported during the refresh queues another
        // one and is not lost.
        refreshScheduled_ = false;
        refresh();
    });
}

// Writes the state of both screens each time, whichever is in front, so it can be run again at any
// moment without knowing what changed.
void JoinPinboardView::refresh() {
    const auto screen = model_->screen();
    // Any value other than tokenInput brings up the invitation screen.
    screens_->setCurrentWidget(screen == JoinPinboardModel::Screen::tokenInput ? tokenScreen_ : detailsScreen_);

    const auto token = model_->tokenInput();
    setTextIfChanged(codeField_, model_->invitationToken());
    continueButton_->setEnabled(token.continueEnabled);
    pendingSection_->setVisible(token.showsPendingSection);
    pendingList_->setCards(token.pendingCards);
    // The code screen's message is the starting value. If there are invitation details, their
    // message replaces it below even when empty, so the two are never combined.
    std::optional<std::string> overlay = token.overlayMessage;

    // Without details this block is skipped, and the invitation screen's widgets keep what they
    // last showed.
    if (const auto details = model_->invitationScreen()) {
        tile_->setTile(details->icon, details->color);
        nameLabel_->setText(qtext(details->name));
        // A missing description hides the label, so it takes no room in the card. One that is
        // present but empty still leaves the label visible.
        descriptionLabel_->setVisible(details->description.has_value());
        descriptionLabel_->setText(qtext(details->description.value_or("")));
        invitedByLabel_->setText(qtext(details->invitedByText));
        memberCountLabel_->setText(qtext(details->memberCountText));
        roleLabel_->setText(qtext(details->roleText));
        passwordSection_->setVisible(details->showsPasswordSection);
        passwordField_->setEchoMode(details->passwordMasked ? QLineEdit::Password : QLineEdit::Normal);
        passwordToggle_->setIcon(
            SymbolIcons::icon(details->passwordToggleSymbol, DesignStyle::resolve(SystemColor::secondaryLabel, this)));
        // The name tells what the next press will do, not the present state: a masked password
        // gives "Show password".
        passwordToggle_->setAccessibleName(details->passwordMasked ? QStringLiteral("Show password")
                                                                   : QStringLiteral("Hide password"));
        permissions_->setContent(details->permissions);
        alreadyMemberNote_->setVisible(details->showsAlreadyMemberNote);
        joinButton_->setEnabled(details->joinEnabled);
        overlay = details->overlayMessage;
    }
    // Outside the block above, so the field follows the model even without invitation details; a
    // password the model has emptied is emptied here too.
    setTextIfChanged(passwordField_, model_->password());
    // An empty optional is passed on as well, so the overlay also learns when no message is left.
    overlay_->setMessage(overlay);
    refreshAlert();
}

// The alert is up exactly while the model holds a message; "OK" clears it.
void JoinPinboardView::refreshAlert() {
    QPointer<JoinPinboardView> self(this);
    followErrorAlert(this, alert_, model_->errorMessage(), "collaboration.join-pinboard.error-alert", [self] {
        // The message is checked again when the callback runs: if the model has already dropped
        // it, there is nothing to dismiss.
        if (self && self->model_->errorMessage()) self->model_->dismissError();
    });
}

} // namespace velmora
