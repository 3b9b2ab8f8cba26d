/*
 * Builds the widgets and layouts shared by account forms and key sheets: headings, wrapped texts,
 * an error line, an e-mail row and two button rows. Callers hand in a message, an address or a
 * State and the widget adapts to it; the submit bar turns clicks back into signals chosen by the
 * State it last stored. Both button rows place their spinner through a layout set inside the
 * primary button. A sheet first gets its fixed width from accountSheetStack(), and
 * fitAccountSheetHeight() later measures the height its content needs at that width.
 */
#include "app/account/views/AccountFormControls.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Hands labels a function to ask for their style; it answers with the critical status whatever the
// environment.
DesignLabel::StyleSource criticalStyle() {
    return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); };
}

// A button label of a spinner and the title side by side, centred in the button.
void putSpinnerBeside(QPushButton* button, VLSpinner* spinner) {
    // The layout holds the spinner alone, as the title is the button's own text. The stretch keeps
    // the spinner at the left edge.
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(DesignStyle::points(10), 0, 0, 0);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    spinner->hide();
}

} // namespace

OnboardingHeaderIcon::OnboardingHeaderIcon(Executor& main, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    auto* mark = new VaultMarkView(main, 64, VaultMarkPhase::sealed, false, false, this);
    mark->setAccessibleName(QString());
    // Keeps the mark out of the Tab order, so the keyboard goes past it to the form's controls.
    mark->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    title_ = new DesignLabel(title, FontSpec::style(TextStyle::title3, FontWeight::semibold), {}, this);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);
}

QString OnboardingHeaderIcon::title() const { return title_->text(); }

void OnboardingHeaderIcon::setTitle(const QString& title) { title_->setText(title); }

QVBoxLayout* accountFormStack(QWidget* form) {
    auto* layout = new QVBoxLayout(form);
    const int inset = DesignStyle::points(24);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(DesignStyle::points(16));
    // In a form taller than its content the spare height goes under the column, not between its
    // items.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

QVBoxLayout* accountSheetStack(QWidget* sheet) {
    // The width has to be settled before the height is measured, because wrapped labels grow
    // taller as they get narrower.
    sheet->setFixedWidth(DesignStyle::points(accountSheetWidth));
    auto* layout = new QVBoxLayout(sheet);
    const int inset = DesignStyle::points(24);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(DesignStyle::points(16));
    return layout;
}

AccountSheetHeader::AccountSheetHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(4));
    title_ = new DesignLabel(title, FontSpec::style(TextStyle::title3, FontWeight::semibold), {}, this);
    title_->setWordWrap(true);
    layout->addWidget(title_);
}

void AccountSheetHeader::addLine(QWidget* line) {
    // The header becomes the line's parent and deletes it along with itself.
    line->setParent(this);
    // The cast holds because the constructor installs a QVBoxLayout; another layout there would
    // break it.
    static_cast<QVBoxLayout*>(layout())->addWidget(line);
}

DesignLabel* accountExplanation(const QString& text, QWidget* parent) {
    auto* label = new DesignLabel(text, FontSpec::style(TextStyle::callout), secondaryTextStyle(), parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

DesignLabel* accountFootnote(const QString& text, QWidget* parent) {
    auto* label = new DesignLabel(text, FontSpec::style(TextStyle::footnote), secondaryTextStyle(), parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

AccountErrorLine::AccountErrorLine(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(6));
    const FontSpec callout = FontSpec::style(TextStyle::callout);
    auto* symbol = new SymbolView("exclamationmark.triangle.fill", callout, criticalStyle(), this);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    text_ = new DesignLabel(QString(), callout, criticalStyle(), this);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text_, 1);
    setObjectName("account.error-line");
    // Starts hidden without keeping any room, so a form that has had no error shows no gap.
    hide();
}

void AccountErrorLine::setMessage(const std::optional<std::string>& message) {
    if (!message) {
        // A message that goes keeps its room while the form is up: the controls under it stay
        // where the pointer found them. The text stays behind, unseen, as the measure of that room.
        if (!isHidden()) {
            // Clearing a line that was never shown takes no room; showing a message and then
            // clearing it leaves a gap of that message's height. The flag is not taken back
            // afterwards, and a second clear finds the line hidden and leaves the policy alone.
            QSizePolicy policy = sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            setSizePolicy(policy);
        }
        setAccessibleName(QString());
        hide();
        return;
    }
    // Replaces the text left from the last message, so the room kept from now on is measured by
    // this one.
    text_->setText(QString::fromStdString(*message));
    setAccessibleName(text_->text());
    show();
}

// The label still holds the old text after a clear, so visibility decides the answer. Asking
// relative to the parent makes it work before the window is on screen.
QString AccountErrorLine::text() const { return isVisibleTo(parentWidget()) ? text_->text() : QString(); }

AccountEmailRow::AccountEmailRow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    auto* label = new DesignLabel(QStringLiteral("Email"), VLFont::body, {}, this);
    layout->addWidget(label);
    value_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle(), this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setMinimumWidth(DesignStyle::points(40));
    // The label's text has no say in its width. Otherwise a long address could widen the form, and
    // each shortened text would change the width it was shortened for.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(value_, 1);
}

void AccountEmailRow::setAddress(const QString& address) {
    address_ = address;
    setToolTip(address);
    value_->setAccessibleName(address);
    elide();
}

QString AccountEmailRow::shownText() const { return value_->text(); }

void AccountEmailRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Shortens the whole address_ again, not the text on show, so a wider row brings back letters
    // that a narrow one cut.
    elide();
}

void AccountEmailRow::elide() {
    // A label with no width yet is treated as 200 points wide; the next resize of the row measures
    // it properly.
    const int width = value_->width() > 0 ? value_->width() : DesignStyle::points(200);
    value_->setText(value_->fontMetrics().elidedText(address_, Qt::ElideMiddle, width));
}

AccountSubmitBar::AccountSubmitBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName("account.submit-bar.cancel");
    // With auto-default off, a dialog does not make the button its default when it gets the focus,
    // which leaves Return to the fields.
    cancel_->setAutoDefault(false);
    cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cancel_->setMinimumHeight(DesignStyle::points(30));
    primary_ = new BrandProminentButton(QString(), this);
    primary_->setObjectName("account.submit-bar.primary");
    primary_->setAutoDefault(false);
    primary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    primary_->setMinimumHeight(DesignStyle::points(30));
    spinner_ = new VLSpinner(primary_);
    putSpinnerBeside(primary_, spinner_);
    layout->addWidget(cancel_, 1);
    layout->addWidget(primary_, 1);
    cancel_->hide();
    connect(primary_, &QPushButton::clicked, this, [this] {
        // The stored state is checked besides the button's own enabled flag, since primaryButton()
        // hands the button to callers who could change that flag.
        if (!state_.disabled) emit primaryPressed();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // One button has two meanings, settled at the click: inFlightCancel emits its signal
        // whatever cancelDisabled says, while windowCancel emits only when cancelDisabled is
        // false.
        switch (state_.cancel) {
        case AccountSubmitBarRules::CancelSlot::inFlightCancel:
            emit inFlightCancelPressed();
            break;
        case AccountSubmitBarRules::CancelSlot::windowCancel:
            if (!state_.cancelDisabled) emit cancelPressed();
            break;
        case AccountSubmitBarRules::CancelSlot::none:
            break;
        }
    });
}

void AccountSubmitBar::setState(const State& state) {
    // The click handlers read this copy, so it has to change together with the widgets. A State
    // with disabled, spinner and inFlightCancel set gives a disabled primary button with its
    // spinner running and a visible Cancel that stops the request.
    state_ = state;
    primary_->setText(state.title);
    primary_->setAccessibleName(state.title);
    primary_->setEnabled(!state.disabled);
    spinner_->setVisible(state.spinner);
    cancel_->setVisible(state.cancel != AccountSubmitBarRules::CancelSlot::none);
    cancel_->setEnabled(AccountSubmitBarRules::cancelEnabled(state.cancel, state.cancelDisabled));
}

bool AccountSubmitBar::isSpinning() const { return spinner_->isVisibleTo(primary_); }

AccountSheetButtons::AccountSheetButtons(const QString& primaryTitle, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Cancel must not become the default on getting the focus, or Return would press it instead of
    // the primary button.
    cancel_->setAutoDefault(false);
    primary_ = new BrandProminentButton(primaryTitle, this);
    primary_->setDefault(true);
    spinner_ = new VLSpinner(primary_);
    putSpinnerBeside(primary_, spinner_);
    layout->addStretch(1);
    layout->addWidget(cancel_);
    layout->addWidget(primary_);
    // Reserves the spinner's room from the start; it needs both the button and the spinner to
    // exist.
    setBusy(false);
}

void AccountSheetButtons::setBusy(bool busy) {
    // The title stays centred; the button keeps room on both sides for the spinner beside it, so
    // the two never overlap and the button does not jump as the spinner comes and goes.
    const int room = 2 * (DesignStyle::points(10) + spinner_->sizeHint().width());
    // With one pixel to the point, a title 60 wide and a spinner 16 wide, room is 2 * (10 + 16) =
    // 52 and the minimum is 60 + 52 + 12 = 124. The centred title then starts at 32 and the
    // spinner ends at 26, a gap of 6. The width follows the current title, so a changed title
    // needs another call.
    primary_->setMinimumWidth(primary_->fontMetrics().horizontalAdvance(primary_->text()) + room +
                              DesignStyle::points(12));
    spinner_->setVisible(busy);
}

void fitAccountSheetHeight(QWidget* sheet) {
    QLayout* layout = sheet->layout();
    if (!layout || !sheet->isWindow()) return;
    // Stops the layout from imposing its own minimum size on the window, which could exceed the
    // height set below.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Drops cached sizes first, so texts just changed, shown or hidden are counted in the
    // measurement.
    layout->invalidate();
    layout->activate();
    const int width = sheet->width();
    // Wrapped labels make the height depend on the width; without any, the plain size hint is
    // enough. Both totals include the layout's margins.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // Replaces the height fixed by an earlier call, so the sheet can shrink as well as grow.
    sheet->setFixedHeight(height);
}

} // namespace velmora
