/*
 * Turns a line edit into the control point of a popup list. Each key press reaches event() first,
 * which runs a navigation callback, starts the field's own paste or lets the line edit type. Typed
 * text then flows through textWasEdited into boundText_ and out to the owner, while setBoundText
 * brings the owner's text in without reporting it back. Requests for the keyboard from
 * construction, a new window, a popup showing or a changed token end in takeKeyboard, which gives
 * way to a claimant. The busy flag and the text together decide whether the spinner, the clear
 * button or neither shows at the trailing edge.
 */
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/PopupQtKeys.hpp"

#include "app/design/VLFont.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/FieldPasteFilter.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/PopupFieldEditor.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QApplication>
#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace velmora {

namespace {

// The small spinning indicator that stands in for the clear button while a search runs.
class SearchFieldBusySpinner final : public QWidget {
public:
    explicit SearchFieldBusySpinner(QWidget* parent) : QWidget(parent) {
        // Clicks on the spinner fall through to the field beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString::fromUtf8(KeyboardNavSearchField::busyAccessibilityLabel));
        // Twelve steps of 80 ms make one turn in 960 ms.
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
        hide();
    }
    void start() {
        show();
        timer_.start();
    }
    // step_ is kept, so the next start goes on from the spoke where this one ended.
    void stop() {
        timer_.stop();
        hide();
    }
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const double radius = std::min(width(), height()) / 2.0;
        QColor ink = palette().color(QPalette::Text);
        for (int i = 0; i < 12; ++i) {
            // The spoke at step_ is opaque and the others fade with their distance from it,
            // counted upwards modulo 12. With step_ at 3, spoke 3 has alpha 1.0, spoke 4 about
            // 0.93 and spoke 2 about 0.22; the 0.15 floor keeps the faintest one visible.
            ink.setAlphaF(0.15 + 0.85 * ((i + 12 - step_) % 12 == 0 ? 1.0 : 1.0 - ((i + 12 - step_) % 12) / 12.0));
            // Saving and restoring around each spoke keeps the rotations from adding up: spoke i
            // stands at i * 30 degrees from the top.
            painter.save();
            painter.translate(centre);
            painter.rotate(i * 30.0);
            painter.setPen(QPen(ink, std::max(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
            painter.restore();
        }
    }

private:
    QTimer timer_;
    int step_ = 0;
};

// Calling an empty std::function throws, so callbacks the owner left unset are skipped here.
void searchFieldCall(const std::function<void()>& callback) {
    if (callback) callback();
}

} // namespace

// The order matters in places: the font is set before the height is measured from it, and both
// actions exist before setPalette, whose PaletteChange event comes back through changeEvent to
// tintIcons.
KeyboardNavSearchField::KeyboardNavSearchField(const QString& placeholder, const QString& accessibilityID,
                                               bool autoFocus, PopupVisibilityRoad* popupVisibility, QWidget* parent)
    : QLineEdit(parent), autoFocus_(autoFocus) {
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setObjectName(accessibilityID);
    setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    setFrame(false);
    setTextMargins(6, 4, 6, 4);
    setMinimumHeight(fontMetrics().height() + 18);
    setFocusPolicy(Qt::StrongFocus);
    FieldPasteFilter::pastesItself(*this);
    searchAction_ = addAction(QIcon(), QLineEdit::LeadingPosition);
    clearAction_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    tintIcons();
    clearAction_->setText(QStringLiteral("Clear"));
    clearAction_->setVisible(false);
    connect(clearAction_, &QAction::triggered, this, &KeyboardNavSearchField::cancelButtonPressed);
    connect(this, &QLineEdit::textEdited, this, &KeyboardNavSearchField::textWasEdited);
    // textChanged also fires for setText and clear, unlike textEdited, so the button follows
    // changes made by code as well as typing.
    connect(this, &QLineEdit::textChanged, this, [this] { updateClearButton(); });
    spinner_ = new SearchFieldBusySpinner(this);
    // The field draws its own rounded fill; the line edit's square one would show past its corners.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);

    if (autoFocus_) {
        // The showing may be announced from anywhere; the field acts on a later turn of the main thread.
        QPointer<KeyboardNavSearchField> weak(this);
        showings_ = std::make_unique<PopupVisibilityCallbacks>([weak](const PopupShowing&) {
            QMetaObject::invokeMethod(qApp, [weak] {
                if (weak != nullptr) weak->takeKeyboard();
            }, Qt::QueuedConnection);
        });
        if (popupVisibility != nullptr) {
            // Members are destroyed in reverse order of declaration, so the token ends the
            // connection before the callbacks object it was made with goes away.
            showObserver_ = std::make_unique<ObservationToken>(popupVisibility->connect(*showings_));
        } else {
            Logger("KeyboardNavSearchField")
                .error("The popup's showings do not reach the search field: it takes the keyboard only when "
                       "placed in a window or asked by its focus token");
        }
        // Deferred by one turn, so code that constructs the field can still place it in its window
        // first.
        scheduleTakeKeyboard();
    }
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
KeyboardNavSearchField::~KeyboardNavSearchField() = default;

void KeyboardNavSearchField::setBoundText(const std::string& text) {
    boundText_ = text;
    const QString shown = QString::fromStdString(text);
    // setText moves the caret to the end and drops the undo history, so an owner echoing back what
    // was just typed must not reach it.
    if (this->text() != shown) setText(shown);
}

void KeyboardNavSearchField::textWasEdited(const QString& text) {
    if (textLocked_) {
        // The keystroke is undone at once: the bound text stays as it was.
        setText(QString::fromStdString(boundText_));
        return;
    }
    boundText_ = text.toStdString();
    // The typed text itself stays out of the log.
    static const Logger logger("Popup");
    logger.debug("Popup search field holds {} characters", {pub(text.size())});
    if (callbacks_.onTextChange) callbacks_.onTextChange(boundText_);
}

void KeyboardNavSearchField::setFocusToken(int token) {
    // The stored token starts at 0, so a first token of 0 asks for nothing, while 1 does.
    if (token == lastFocusToken_) return;
    lastFocusToken_ = token;
    scheduleTakeKeyboard();
}

void KeyboardNavSearchField::scheduleTakeKeyboard() {
    // Several requests in one turn, such as construction followed by placement in a window, share
    // a single attempt.
    if (takePending_) return;
    takePending_ = true;
    QPointer<KeyboardNavSearchField> weak(this);
    QTimer::singleShot(0, this, [weak] {
        if (weak == nullptr) return;
        // Cleared before the attempt, so a request made from a focus callback during it gets a
        // turn of its own.
        weak->takePending_ = false;
        weak->takeKeyboard();
    });
}

void KeyboardNavSearchField::becomeKeyboardHome() {
    auto* panel = qobject_cast<ClipboardPopupPanel*>(window());
    if (panel == nullptr || panel == static_cast<QWidget*>(this)) return;
    QPointer<KeyboardNavSearchField> weak(this);
    panel->setReturnKeyboardHome([weak] {
        if (weak != nullptr) weak->takeKeyboard();
    });
}

void KeyboardNavSearchField::takeKeyboard() {
    // isVisibleTo asks whether the field would show if its window did, so it can take the keyboard
    // while the popup is still hidden. A field without a parent is its own window and is left
    // alone.
    if (window() == this || !isVisibleTo(window())) return;
    auto* panel = qobject_cast<ClipboardPopupPanel*>(window());
    if (panel != nullptr && panel->keyboardClaimant() && panel->keyboardClaimant()()) return;
    // focusWidget is the window's remembered choice and holds even while the window is inactive,
    // when hasFocus would be false.
    if (window()->focusWidget() != this) {
        if (panel != nullptr) {
            panel->withIntentionalSearchKeyboardTakeover([&] { return panel->makeFirstResponder(this); });
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
    // Checked again because the panel may have refused. The callback also runs when the field
    // already had the focus, and may follow the one from focusInEvent, so receivers must accept a
    // repeated true.
    if (window()->focusWidget() == this) {
        if (callbacks_.onFocusChange) callbacks_.onFocusChange(true);
        // QString counts UTF-16 code units: the caret lands after a trailing emoji.
        deselect();
        setCursorPosition(static_cast<int>(text().size()));
    }
}

bool KeyboardNavSearchField::drawsFocusEdge() const {
    return window() != this && window()->isActiveWindow() && hasFocus();
}

void KeyboardNavSearchField::setBusy(bool busy) {
    // Besides saving work, this keeps the right margin from growing by another slot on each
    // repeated true.
    if (busy == showsBusy_) return;
    showsBusy_ = busy;
    auto* spinner = static_cast<SearchFieldBusySpinner*>(spinner_);
    if (busy) {
        placeBusyIndicator();
        spinner->start();
    } else {
        spinner->stop();
    }
    // The text keeps clear of the spinner, as it does of the clear button.
    const QMargins margins = textMargins();
    // With contents 30 high, the right margin goes from 6 to 36 while busy and back to 6
    // afterwards.
    setTextMargins(margins.left(), margins.top(), busy ? margins.right() + spinnerSlotWidth() : 6, margins.bottom());
    updateClearButton();
    update();
}

int KeyboardNavSearchField::spinnerSlotWidth() const { return contentsRect().height(); }

void KeyboardNavSearchField::updateClearButton() {
    clearAction_->setVisible(!showsBusy_ && !text().isEmpty());
}

void KeyboardNavSearchField::placeBusyIndicator() {
    const QRect area = contentsRect();
    const int slot = area.height();
    const int side = std::min({16, slot, area.width()});
    // The slot is a square at the right end, and the + 1 is there because QRect::right() is the
    // last column inside. For an area 200 by 30 at the origin the square starts at x = 170, and
    // the 16-point spinner lands at (176, 6).
    const QRect square(area.right() - slot + 1, area.top(), slot, slot);
    spinner_->setGeometry(QRect(0, 0, side, side).translated(square.center() - QPoint(side / 2, side / 2)));
}

void KeyboardNavSearchField::cancelButtonPressed() {
    clear();
    boundText_.clear();
    // clear() does not emit textEdited, so the empty text is reported by hand, before onClear
    // runs.
    if (callbacks_.onTextChange) callbacks_.onTextChange(boundText_);
    if (callbacks_.onClear) callbacks_.onClear();
}

// True means the key is used up, even when its callback is unset: such a key neither edits the
// text nor moves the focus. Only none leaves it to the line edit.
bool KeyboardNavSearchField::runCommand(SearchFieldCommand command) {
    switch (command) {
        case SearchFieldCommand::none: return false;
        case SearchFieldCommand::moveUp: searchFieldCall(callbacks_.onMoveUp); return true;
        case SearchFieldCommand::moveDown: searchFieldCall(callbacks_.onMoveDown); return true;
        case SearchFieldCommand::extendUp: searchFieldCall(callbacks_.onExtendUp); return true;
        case SearchFieldCommand::extendDown: searchFieldCall(callbacks_.onExtendDown); return true;
        case SearchFieldCommand::submit: searchFieldCall(callbacks_.onSubmit); return true;
        case SearchFieldCommand::shiftSubmit: searchFieldCall(callbacks_.onShiftSubmit); return true;
        case SearchFieldCommand::cancel: searchFieldCall(callbacks_.onCancel); return true;
        case SearchFieldCommand::tab: searchFieldCall(callbacks_.onTab); return true;
        case SearchFieldCommand::backtab: searchFieldCall(callbacks_.onBacktab); return true;
    }
    return false;
}

bool KeyboardNavSearchField::event(QEvent* event) {
    // Tab and Shift+Tab would move focus before a key handler saw them: the field takes the
    // navigation keys here, before Qt does.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (runCommand(searchFieldCommand(popupKeyEvent(*key)))) {
            key->accept();
            return true;
        }
        // Qt's own paste would read the clipboard here, waiting on its owner.
        if (LineEditPaste::isPasteKey(*key)) {
            pastes_.paste(*this);
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // Moving an ancestor to another window sends this field no ParentChange, so Show catches
        // that case. Comparing with lastWindow_ keeps a repeated showing in the same window from
        // counting as a move.
        if (window() != this && window() != lastWindow_) {
            lastWindow_ = window();
            movedToWindow();
        }
    }
    return QLineEdit::event(event);
}

void KeyboardNavSearchField::movedToWindow() {
    if (!autoFocus_) return;
    becomeKeyboardHome();
    scheduleTakeKeyboard();
}

void KeyboardNavSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (callbacks_.onFocusChange) callbacks_.onFocusChange(true);
    update();
}

void KeyboardNavSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (callbacks_.onFocusChange) callbacks_.onFocusChange(false);
    update();
}

void KeyboardNavSearchField::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // A click on a field that already has the focus brings no focusInEvent, so the owner is told
    // here.
    if (window() != this && window()->focusWidget() == this && callbacks_.onFocusChange) callbacks_.onFocusChange(true);
}

void KeyboardNavSearchField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = bounds.height() / 2;
        // The field's own Base is transparent, so the fill colour comes from the parent, or from
        // the application when there is none.
        const QColor fill = (parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette()).color(QPalette::Base);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, radius, radius);
    }
    QLineEdit::paintEvent(event);
    if (drawsFocusEdge()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the one-point outline wholly inside the widget; half the
        // height as radius makes the ends round.
        const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = edge.height() / 2;
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, radius, radius);
    }
}

void KeyboardNavSearchField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeBusyIndicator();
}

void KeyboardNavSearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The outline depends on the window being active, which can change without a focus event being
    // the cause.
    if (event->type() == QEvent::ActivationChange) update();
    // Icons are rendered in a fixed colour, so a new palette needs them made again.
    if (event->type() == QEvent::PaletteChange) tintIcons();
}

void KeyboardNavSearchField::tintIcons() {
    const QColor ink = palette().color(QPalette::PlaceholderText);
    searchAction_->setIcon(SymbolIcons::icon("magnifyingglass", ink));
    clearAction_->setIcon(SymbolIcons::icon("xmark.circle.fill", ink));
}

void KeyboardNavSearchField::contextMenuEvent(QContextMenuEvent* event) {
    PopupFieldEditor::showContextMenu(*this, pastes_, event);
}

} // namespace velmora
