/*
 * Shows read-only text that can be selected, sizes itself to it, and hands copied text to a
 * callback instead of the clipboard. apply() stores the callbacks, chooses between real text and
 * bullets, and fills the document, at once for short text and in timed slices for long. Key
 * presses meet event() first, which may send the keyboard back to the popup panel and replay the
 * key there; the rest reach keyPressEvent(). One map shared by all instances records which view
 * holds each panel's keyboard, so a move between two texts of a panel is not reported as a loss.
 */
#include "app/popup/views/PaneSelectableText.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/detail/PaneEditSectionModel.hpp"
#include "app/popup/detail/PaneTextInputRules.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/PopupUptime.hpp"
#include "app/popup/views/FocusArbiter.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTextDocument>

#include <cmath>

namespace velmora {

namespace {

// The pane text that holds each popup panel's keyboard.
QHash<const QObject*, QPointer<PaneSelectableText>>& paneTextOwners() {
    // Entries are keyed by the panel's address and do not keep the view alive: a destroyed view
    // reads as null, which beginHolding() treats as no owner.
    static QHash<const QObject*, QPointer<PaneSelectableText>> owners;
    return owners;
}

FontSpec paneTextFont(PaneTextStyle style) {
    switch (style) {
    case PaneTextStyle::body: return FontSpec::style(TextStyle::body);
    case PaneTextStyle::bodyMonospaced: return FontSpec::style(TextStyle::body).withMonospaced();
    case PaneTextStyle::captionMonospaced: return FontSpec::style(TextStyle::caption).withMonospaced();
    case PaneTextStyle::callout: return FontSpec::style(TextStyle::callout);
    }
    return FontSpec::style(TextStyle::body);
}

std::string paneTextSelection(const QTextCursor& cursor) {
    QString selected = cursor.selectedText();
    // QTextCursor::selectedText() separates blocks with U+2029 and soft line breaks with U+2028,
    // so both become line feeds before the text leaves as UTF-8.
    selected.replace(QChar(0x2029), QLatin1Char('\n'));
    selected.replace(QChar(0x2028), QLatin1Char('\n'));
    return selected.toStdString();
}

bool paneTextIsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

bool paneTextIsCommandKey(const QKeyEvent* key, Qt::Key which) {
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+C does not match; the keypad flag is
    // masked out first because it says where the key sits, not what was held with it.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier && key->key() == which;
}

} // namespace

PaneSelectableText::PaneSelectableText(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    restyle();
}

PaneSelectableText::~PaneSelectableText() {
    // Nobody is told any more: the view's owner is going away with it.
    for (auto it = paneTextOwners().begin(); it != paneTextOwners().end();) {
        // The view is still a live QObject at this point, so its own entry compares equal to
        // `this`; entries whose view is already gone are swept out in the same pass. erase()
        // returns the next position, which is why only the other branch advances.
        if (it.value() == this || it.value().isNull()) {
            it = paneTextOwners().erase(it);
        } else {
            ++it;
        }
    }
}

ClipboardPopupPanel* PaneSelectableText::popupPanel() const { return qobject_cast<ClipboardPopupPanel*>(window()); }

void PaneSelectableText::apply(const Record& record) {
    // Callbacks are taken before anything else, so a keyboard release caused further down by
    // dropKeyboard() is reported to the new record's callback, not the previous one.
    onCopy_ = record.onCopy;
    onKeyboardChange_ = record.onKeyboardChange;
    const bool wasRedacted = redacted_;
    redacted_ = record.redacted;
    const std::string& shown = record.redacted ? std::string(PaneEditSectionModel::bullets) : record.text;
    // The redaction flag is compared as well as the text: a clip whose real text equals the
    // bullets would otherwise keep its old interaction flags and focus policy when redaction
    // changes.
    if (shown != text_ || redacted_ != wasRedacted) {
        text_ = shown;
        // Must be set before setShownText(), which reads it to choose between filling at once and
        // filling in slices. Redacted content counts as short however long the clip is, since only
        // the bullets are shown.
        longText_ = !redacted_ && record.text.size() > static_cast<std::size_t>(longTextThreshold);
        setVerticalScrollBarPolicy(longText_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setShownText(text_);
        // Filling the document can leave the cursor after the inserted text; moving it to the
        // start shows the beginning and clears any selection.
        moveCursor(QTextCursor::Start);
        // The cached height is stored by width alone, so a change of text must discard it here,
        // and a change of font does the same below.
        cachedFit_.reset();
        setTextInteractionFlags(redacted_ ? Qt::NoTextInteraction
                                          : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(redacted_ ? Qt::NoFocus : Qt::ClickFocus);
        // New content ends any hold on the keyboard, even when this view had the focus, because
        // the old selection is gone and redacted text may not hold it at all.
        dropKeyboard();
        updateGeometry();
    }
    if (!hasStyle_ || record.style != style_) {
        style_ = record.style;
        hasStyle_ = true;
        setFont(DesignStyle::font(paneTextFont(style_)));
        cachedFit_.reset();
        updateGeometry();
    }
    if (record.isSecondary != isSecondary_) {
        isSecondary_ = record.isSecondary;
    }
    restyle();
}

namespace {

// Where a cut at `at` keeps whole characters: moved back over continuation bytes.
std::size_t paneTextCharacterStart(std::string_view text, std::size_t at) {
    while (at < text.size() && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// What the view holds of a long text: its first `lines` lines up to `bytes` bytes, each
// line cut after `lineBytes` bytes and ended by an ellipsis, and the whole ended by an
// ellipsis line when anything was left out.
std::string paneLongTextShownForm(std::string_view text, int lines, std::size_t bytes, std::size_t lineBytes) {
    std::string shown;
    std::size_t from = 0;
    for (int line = 0; line < lines && from < text.size() && shown.size() < bytes; ++line) {
        const std::size_t feed = text.find('\n', from);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        // The loop condition keeps shown.size() below `bytes`, so this subtraction cannot wrap.
        // Ellipses and line feeds are added on top of the room, so the result may end slightly
        // over `bytes`.
        const std::size_t room = std::min(lineBytes, bytes - shown.size());
        if (end - from > room) {
            shown.append(text.substr(from, paneTextCharacterStart(text, from + room) - from));
            shown += "\u2026";
        } else {
            shown.append(text.substr(from, end - from));
        }
        // Jumps to the end of the source line even when it was cut, so the dropped part is not
        // shown as a further line.
        from = end;
        if (from < text.size()) {
            shown += '\n';
            ++from;
        }
    }
    if (from < text.size()) {
        if (!shown.empty() && shown.back() != '\n') shown += '\n';
        shown += "\u2026";
    }
    return shown;
}

// The length of the next slice of `text`: up to `lines` lines, ended at the first line
// end past `bytes` bytes, and after its last line feed so the next slice starts a line.
std::size_t paneTextSliceLength(std::string_view text, int lines, std::size_t bytes) {
    // For "ab\ncd\nef" a limit of 2 lines gives 6, the length of "ab\ncd\n"; so does a limit of 4
    // bytes, since the first feed ends at 3 and the next at 6. Text without a further line feed is
    // returned whole. Ending after a feed also means that no UTF-8 character is split between
    // slices.
    int seen = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\n' && (++seen >= lines || index + 1 >= bytes)) return index + 1;
    }
    return text.size();
}

} // namespace

void PaneSelectableText::setShownText(const std::string& text) {
    // Each fill takes a new number, so slices still queued for an earlier text find a different
    // one and stop instead of adding to this document.
    const std::uint64_t generation = ++documentGeneration_;
    if (!longText_) {
        setPlainText(QString::fromStdString(text));
        return;
    }
    // The view holds the beginning of a very long text, ended by an ellipsis line, and lays
    // it into its document a slice of lines per turn of the event loop, so no turn is long.
    auto shown = std::make_shared<const std::string>(
        paneLongTextShownForm(text, longTextShownLines, longTextShownBytes, longTextLineBytes));
    // Clears the old text at once; the first slice then goes in during this same call, so the view
    // is not left empty until the next turn of the event loop.
    setPlainText(QString());
    appendLongTextSlice(generation, std::move(shown), 0);
}

void PaneSelectableText::appendLongTextSlice(std::uint64_t generation, std::shared_ptr<const std::string> text,
                                             std::size_t from) {
    if (generation != documentGeneration_ || from >= text->size()) return;
    const std::string_view remaining = std::string_view(*text).substr(from);
    const std::size_t length = paneTextSliceLength(remaining, longTextSliceLines, longTextSliceBytes);
    // Inserts through a cursor of its own, so text can go in at the end without using the view's
    // cursor, which may hold a selection while later slices arrive.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(remaining.data(), static_cast<qsizetype>(length)));
    if (from + length >= text->size()) return;
    QPointer<PaneSelectableText> self(this);
    // The shared pointer carries the same shown text from turn to turn without copying it, and the
    // next slice starts exactly where this one ended.
    QTimer::singleShot(0, this, [self, generation, text = std::move(text), next = from + length] {
        if (self != nullptr) self->appendLongTextSlice(generation, text, next);
    });
}

void PaneSelectableText::restyle() {
    const QColor colour = isSecondary_
                              ? DesignStyle::foreground(VLGlassSecondaryText{}.resolve(DesignStyle::environmentOf(this)),
                                                        this)
                              : DesignStyle::resolve(SystemColor::label, this);
    QPalette palette = this->palette();
    // setPalette() sends a palette change back through event(). Stopping when both colours already
    // match keeps one restyle from setting off another.
    if (palette.color(QPalette::Text) == colour && palette.color(QPalette::Base) == Qt::transparent) return;
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

// --- size ------------------------------------------------------------------------------------------

bool PaneSelectableText::hasHeightForWidth() const { return true; }

int PaneSelectableText::heightForWidth(int width) const {
    if (width <= 0) return QPlainTextEdit::sizeHint().height();
    const int frame = 2 * frameWidth();
    // Long text has a fixed height and scrolls inside it, so it is never laid out here just to be
    // measured.
    if (longText_) return longTextHeight + frame;
    // Only the last width is remembered; a layout that alternates between two widths measures the
    // text again each time.
    if (cachedFit_ && cachedFit_->first == width) return cachedFit_->second;
    // A text of its own, laid out like the view's: word wrap, no margin, the caret's pixel kept.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(font());
    QTextOption option = measure.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(option);
    measure.setPlainText(QString::fromStdString(text_));
    // At width 300 without a frame the text is wrapped at 298. A measured height of 40.2 is
    // rounded up to 41, and one more pixel makes 42. The lower bound of 1 keeps very narrow widths
    // from giving a zero or negative text width.
    measure.setTextWidth(std::max(1, width - frame - 2));
    // Counts real layouts: calls answered from the cache or by the long text's fixed height do not
    // reach this line.
    ++fitLayouts_;
    const int height = static_cast<int>(std::ceil(measure.size().height())) + frame + 1;
    cachedFit_ = std::make_pair(width, height);
    return height;
}

QSize PaneSelectableText::sizeHint() const {
    // Before the view has a width, 320 stands in so that a height can still be worked out.
    const int width = this->width() > 0 ? this->width() : 320;
    return {width, heightForWidth(width)};
}

QSize PaneSelectableText::minimumSizeHint() const { return {40, longText_ ? 80 : 0}; }

// --- copying ---------------------------------------------------------------------------------------

std::string PaneSelectableText::selectedClipText() const {
    // Redacted text counts as having no selection, which also disables the menu's Copy and lets
    // the copy keys pass on to other handlers.
    if (redacted_) return {};
    return paneTextSelection(textCursor());
}

void PaneSelectableText::copySelection() {
    const auto selected = selectedClipText();
    if (!selected.empty() && onCopy_) onCopy_(selected);
}

QMimeData* PaneSelectableText::createMimeDataFromSelection() const {
    // The selection buffer and drags get nothing: clip text leaves only through onCopy.
    return new QMimeData;
}

bool PaneSelectableText::canInsertFromMimeData(const QMimeData*) const { return false; }

void PaneSelectableText::insertFromMimeData(const QMimeData*) {}

QMenu* PaneSelectableText::makeContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(!selectedClipText().empty());
    // The selection is read again when the action fires, not when the menu was built;
    // copySelection() does nothing if it has become empty.
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    if (!toPlainText().isEmpty()) {
        QAction* all = menu->addAction(QStringLiteral("Select All"));
        all->setEnabled(!redacted_);
        connect(all, &QAction::triggered, this, [this] { selectAll(); });
    }
    return menu;
}

void PaneSelectableText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu();
    // popup() returns at once, so the menu cannot be deleted here. Without this attribute each
    // closed menu would stay alive as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// --- keys ------------------------------------------------------------------------------------------

bool PaneSelectableText::event(QEvent* event) {
    // Accepting the override makes Qt deliver the key to this view as a key press instead of
    // firing a shortcut. Ctrl+C is claimed only with a selection, so otherwise a shortcut
    // elsewhere in the window can still have it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool copyWithSelection = (paneTextIsCommandKey(key, Qt::Key_C) || key->matches(QKeySequence::Copy)) &&
                                       !selectedClipText().empty();
        if (!redacted_ && (copyWithSelection || paneTextIsCommandKey(key, Qt::Key_A))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Before Qt's own Tab handling: every plain key, Tab included, goes home first.
        if (handsKeyHome(static_cast<QKeyEvent*>(event))) return true;
    } else if (DesignStyle::isRestyleEvent(event)) {
        // The base class handles the change first; then the colours are resolved again and the
        // cached height is dropped, as the font may measure differently now.
        const bool handled = QPlainTextEdit::event(event);
        restyle();
        cachedFit_.reset();
        return handled;
    }
    return QPlainTextEdit::event(event);
}

bool PaneSelectableText::handsKeyHome(QKeyEvent* key) {
    // Ctrl and Meta combinations stay here, or Ctrl+C and Ctrl+A would never reach this view.
    // Shift and Alt combinations do go home.
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    // A modifier pressed alone must not move the keyboard: pressing Ctrl on the way to Ctrl+C
    // would take the focus away before C arrives.
    if (paneTextIsModifierKey(key->key())) return false;
    ClipboardPopupPanel* panel = popupPanel();
    if (panel == nullptr || !panel->returnKeyboardHome()) return false;
    // allowsKeyboardToLeave() reads this flag, so the rules can tell this deliberate hand-over
    // from another widget taking the focus.
    isHandingKeyboardHome_ = true;
    panel->returnKeyboardHome()();
    QWidget* next = panel->firstResponder();
    if (next != nullptr && next != this) {
        // The key is replayed as a copy to the new first responder, so the character that moved
        // the keyboard is not lost. The flag is cleared first, so whatever that key sets off is
        // judged by the ordinary rules.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), static_cast<quint16>(key->count()));
        isHandingKeyboardHome_ = false;
        QApplication::sendEvent(next, &copy);
        key->accept();
        return true;
    }
    // The panel offered no other widget, so the key is handled here as usual.
    isHandingKeyboardHome_ = false;
    return false;
}

void PaneSelectableText::keyPressEvent(QKeyEvent* event) {
    // The copy keys never reach the text view's own copy, which would write the clipboard.
    if (paneTextIsCommandKey(event, Qt::Key_C) || event->matches(QKeySequence::Copy)) {
        if (selectedClipText().empty()) {
            // Not ours: the key goes on to the window's other handlers.
            event->ignore();
            return;
        }
        copySelection();
        event->accept();
        return;
    }
    if (paneTextIsCommandKey(event, Qt::Key_A)) {
        if (redacted_) {
            event->ignore();
            return;
        }
        selectAll();
        event->accept();
        return;
    }
    // Cut and paste have no meaning in read-only text; ignoring them passes the keys on to the
    // parent widgets.
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// --- keyboard ownership ------------------------------------------------------------------------------

bool PaneSelectableText::allowsKeyboardToLeave(PopupResponderKind to, bool intentionalSearchTakeover) const {
    PaneTextInputRules::PaneTextTransition transition;
    transition.to = to;
    transition.intentionalSearchTakeover = intentionalSearchTakeover;
    transition.isHandingKeyboardHome = isHandingKeyboardHome_;
    // A view that is redacted, on its way out or in a hidden window does not count as holding,
    // whatever its own flag says.
    transition.isHolding = isHoldingKeyboard_ && !redacted_ && !isLeavingWindow_ && window()->isVisible();
    ClipboardPopupPanel* panel = popupPanel();
    transition.event = panel != nullptr ? panel->focusArbiter().lastUserEvent() : std::nullopt;
    transition.now = popupUptime();
    if (PopupKeyboardOwnership::isRecentMouseDown(transition.event, transition.now)) {
        // The widget under the pointer is looked up only after a recent mouse press. A hit on the
        // viewport counts as this view, because the viewport is its child.
        const QWidget* under = QApplication::widgetAt(QCursor::pos());
        transition.eventHitsSelf = under != nullptr && (under == this || isAncestorOf(under));
    }
    return PaneTextInputRules::paneTextAllowsTransition(transition);
}

void PaneSelectableText::beginHolding() {
    isHoldingKeyboard_ = true;
    if (ClipboardPopupPanel* panel = popupPanel()) {
        auto& owner = paneTextOwners()[panel];
        // Read before the entry is overwritten. When the focus goes from text A to text B, A
        // leaves its entry in place, B finds it here and takes it over, and neither reports a
        // change.
        const bool hadOwner = !owner.isNull();
        owner = this;
        // Remembered so that the release finds the right entry even if the view has left the
        // panel's window by then.
        keyboardOwnerPanel_ = panel;
        ownsStandaloneKeyboard_ = false;
        // The keyboard moving between pane texts of one panel is no change to the owner.
        if (!hadOwner && onKeyboardChange_) onKeyboardChange_(true);
        return;
    }
    if (!ownsStandaloneKeyboard_) {
        ownsStandaloneKeyboard_ = true;
        if (onKeyboardChange_) onKeyboardChange_(true);
    }
}

void PaneSelectableText::releaseHolding(QWidget* next) {
    isHoldingKeyboard_ = false;
    const QObject* panel = keyboardOwnerPanel_ != nullptr ? keyboardOwnerPanel_.data() : popupPanel();
    if (panel == nullptr) {
        if (ownsStandaloneKeyboard_) {
            ownsStandaloneKeyboard_ = false;
            if (onKeyboardChange_) onKeyboardChange_(false);
        }
        return;
    }
    // Cleared before the early return below, so a second release finds neither a remembered panel
    // nor an entry of its own and reports nothing.
    keyboardOwnerPanel_ = nullptr;
    auto* nextText = qobject_cast<PaneSelectableText*>(next);
    if (nextText != nullptr && nextText != this && static_cast<const QObject*>(nextText->window()) == panel &&
        !nextText->isRedacted()) {
        // The next pane text takes the keyboard over and finds an owner: no report.
        return;
    }
    auto found = paneTextOwners().find(panel);
    // Only the recorded owner reports the loss; if another text has taken the entry over, it
    // stays. Erasing before the callback means that code run from it already sees no owner.
    if (found != paneTextOwners().end() && found.value() == this) {
        paneTextOwners().erase(found);
        if (onKeyboardChange_) onKeyboardChange_(false);
    }
}

void PaneSelectableText::dropKeyboard() {
    // Not holding first, so the panel lets the keyboard go.
    isHoldingKeyboard_ = false;
    if (hasFocus()) clearFocus();
    // focusOutEvent() returns early once the holding flag is down, so clearFocus() alone would
    // neither clear the map entry nor report the loss.
    releaseHolding(nullptr);
}

void PaneSelectableText::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // The focus can still be set from code when the policy is NoFocus; redacted text then shows no
    // claim to the keyboard.
    if (redacted_) return;
    beginHolding();
}

void PaneSelectableText::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // The window losing activation, or a menu opening over it, does not take the keyboard.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (!isHoldingKeyboard_) return;
    // Qt has already switched its focus widget when it sends the focus-out event, so this is the
    // widget gaining the keyboard, or null if there is none.
    QWidget* next = QApplication::focusWidget();
    ClipboardPopupPanel* panel = popupPanel();
    if (panel != nullptr && next != nullptr && next->window() == panel && !panel->focusArbiter().isGating() &&
        !allowsKeyboardToLeave(FocusArbiter::responderKind(next, panel),
                               panel->keyboardOwnership().isTakingKeyboardHomeIntentionally())) {
        // The panel refuses this change and gives the keyboard back: still holding.
        return;
    }
    releaseHolding(next);
}

void PaneSelectableText::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    isLeavingWindow_ = false;
}

void PaneSelectableText::hideEvent(QHideEvent* event) {
    // Set before the base class runs, so any question about the keyboard asked while hiding is
    // answered as not holding. showEvent() lowers it again.
    isLeavingWindow_ = true;
    QPlainTextEdit::hideEvent(event);
    // The popup hid, or the view left it: whoever held the keyboard lets it go.
    if (isHoldingKeyboard_ || ownsStandaloneKeyboard_ ||
        (keyboardOwnerPanel_ != nullptr && paneTextOwners().value(keyboardOwnerPanel_.data()) == this)) {
        releaseHolding(nullptr);
    }
}

} // namespace velmora
