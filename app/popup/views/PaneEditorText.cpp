/*
 * A plain text editor that routes keys, clipboard and focus through its record's callbacks and the
 * popup panel instead of Qt's defaults. Key events are first turned into commands by
 * PaneTextInputRules, and perform() carries them out. Pastes, whether from a key, the menu, a drop
 * or a later clipboard reading, meet in pasteFormats(), which classifies the content, inserts the
 * text and reports the outcome. The text last seen in the widget is kept in shown_; apply()
 * compares drafts with it, so a draft that merely echoes the typing leaves caret and undo history
 * alone. While visible inside a popup panel, the editor holds a claim on that panel's keyboard.
 */
#include "app/popup/views/PaneEditorText.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/PopupUptime.hpp"
#include "app/popup/views/FocusArbiter.hpp"
#include "app/design/FieldPaste.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace velmora {

namespace {

// Reads the words of pasted rich text. It never loads what the text refers to: a picture's
// address could name any local file, or a pipe that never answers.
class PaneEditorRichTextReader : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Translates a Qt key event into the toolkit-free form the rules work on. Return and keypad Enter
// stay distinct; a key that is neither of them nor a letter keeps the default key value and only
// gets its modifiers.
PaneTextInputRules::KeyPress paneEditorKeyPress(const QKeyEvent* event) {
    PaneTextInputRules::KeyPress press;
    const int key = event->key();
    if (key == Qt::Key_Return) {
        press.key = PaneTextInputRules::KeyPress::Key::returnKey;
    } else if (key == Qt::Key_Enter) {
        press.key = PaneTextInputRules::KeyPress::Key::enter;
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        press.key = PaneTextInputRules::KeyPress::Key::character;
        // Qt's key codes for letters do not depend on case, so the result is lower case and Shift
        // is told by its own flag: Key_C is Key_A + 2, which gives 'c'.
        press.character = static_cast<char>('a' + (key - Qt::Key_A));
    }
    const auto modifiers = event->modifiers();
    press.control = modifiers & Qt::ControlModifier;
    press.shift = modifiers & Qt::ShiftModifier;
    press.alt = modifiers & Qt::AltModifier;
    press.meta = modifiers & Qt::MetaModifier;
    return press;
}

// The rules are asked first, and the desktop's standard shortcuts count only when the rules have
// no answer. Both event() and keyPressEvent() use this, so the keys claimed ahead of window
// shortcuts are the ones acted on.
std::optional<PaneTextInputRules::KeyCommand> paneEditorCommandOf(const QKeyEvent* event) {
    if (auto command = PaneTextInputRules::keyCommand(paneEditorKeyPress(event))) return command;
    // The desktop's other clipboard keys (Shift+Insert, Ctrl+Insert, Shift+Delete) go the same way,
    // so no key reaches the text view's own clipboard handling.
    if (event->matches(QKeySequence::Copy)) return PaneTextInputRules::KeyCommand::copy;
    if (event->matches(QKeySequence::Cut)) return PaneTextInputRules::KeyCommand::cut;
    if (event->matches(QKeySequence::Paste)) return PaneTextInputRules::KeyCommand::paste;
    return std::nullopt;
}

// The editor as a paste that lands later sees it.
class PaneEditorPasteTarget final : public FieldPasteTarget {
public:
    explicit PaneEditorPasteTarget(PaneEditorText& editor) : editor_(&editor) {}
    // Asked when the clipboard's content has arrived, which may be well after the key press. By
    // then the editor may have been destroyed, lost the focus or become read-only, and the paste
    // is then refused.
    bool takesPasteNow() const override { return editor_ != nullptr && editor_->hasFocus() && !editor_->isReadOnly(); }
    void insertPaste(const FieldPasteReading& reading) override {
        if (editor_ != nullptr) editor_->pasteFormats(PaneEditorText::formatsOf(reading));
    }

private:
    // A guarded pointer, since the target is shared and can outlive the editor; it turns null when
    // the editor is destroyed.
    QPointer<PaneEditorText> editor_;
};

// Reduces HTML to its visible words: "<b>Hi</b> there" becomes "Hi there".
QString paneEditorRichTextWords(const QString& html) {
    PaneEditorRichTextReader reader;
    reader.setHtml(html);
    return reader.toPlainText();
}

// Qt marks paragraph and line breaks in a selection with U+2029 and U+2028. They become '\n' here,
// so two selected lines "a" and "b" leave as "a\nb".
std::string paneEditorSelection(const QTextCursor& cursor) {
    QString selected = cursor.selectedText();
    selected.replace(QChar(0x2029), QLatin1Char('\n'));
    selected.replace(QChar(0x2028), QLatin1Char('\n'));
    return selected.toStdString();
}

} // namespace

PaneEditorText::PaneEditorText(QWidget* parent)
    : QPlainTextEdit(parent), pasteTarget_(std::make_shared<PaneEditorPasteTarget>(*this)) {
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    setFocusPolicy(Qt::StrongFocus);
    FieldPasteFilter::pastesItself(*this);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With the horizontal scroll bar off, a word longer than the line has to break anywhere, or
    // its end would be out of reach.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(2);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    // A transparent base lets the tinted well behind the editor show through.
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    setObjectName(QString::fromStdString(record_.accessibilityIdentifier));
    setAccessibleName(QString::fromStdString(record_.accessibilityLabel));
    // Runs synchronously inside every text change. shown_ is updated even while apply() sets the
    // text, because later comparisons depend on it; only the report to onChange is held back then.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        shown_ = toPlainText().toStdString();
        if (!applying_ && record_.onChange) record_.onChange(shown_);
    });
}

PaneEditorText::~PaneEditorText() { releasePanelKeyboard(); }

// Null when the editor's window is not a popup panel; callers then do without the panel.
ClipboardPopupPanel* PaneEditorText::popupPanel() const { return qobject_cast<ClipboardPopupPanel*>(window()); }

// Takes over a new record at each render. The text is touched only if it differs from what is
// shown, since setPlainText() drops the undo history and resets the caret. After such a
// replacement no typing is left to undo, so the next undo command goes to onUndoFallback.
void PaneEditorText::apply(const Record& record) {
    record_ = record;
    if (record.text != shown_) {
        // The draft changed elsewhere (an AI draft, a fallback): show it, without reporting it back.
        applying_ = true;
        setPlainText(QString::fromStdString(record.text));
        moveCursor(QTextCursor::End);
        applying_ = false;
    }
    setReadOnly(!record.isEditable);
    // Must follow setReadOnly(), which picks interaction flags of its own. A read-only editor
    // still allows selecting by mouse and keyboard, so its text can be copied.
    setTextInteractionFlags(record.isEditable ? Qt::TextEditorInteraction
                                              : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setObjectName(QString::fromStdString(record.accessibilityIdentifier));
    setAccessibleName(QString::fromStdString(record.accessibilityLabel));
}

// --- commands --------------------------------------------------------------------------------------

void PaneEditorText::perform(KeyCommand command) {
    switch (command) {
    case KeyCommand::save:
        if (record_.onSave) record_.onSave();
        return;
    case KeyCommand::saveAndPaste:
        if (record_.onSaveAndPaste) record_.onSaveAndPaste();
        return;
    case KeyCommand::undo:
        // Once the typing history is used up, undo steps back through the AI drafts.
        if (document()->isUndoAvailable()) {
            undo();
        } else if (record_.onUndoFallback) {
            (void)record_.onUndoFallback();
        }
        return;
    case KeyCommand::redo:
        if (document()->isRedoAvailable()) redo();
        return;
    case KeyCommand::cut: copySelection(true); return;
    case KeyCommand::copy: copySelection(false); return;
    case KeyCommand::paste: pasteClipboard(); return;
    case KeyCommand::selectAll: selectAll(); return;
    }
}

std::string PaneEditorText::selectedClipText() const { return paneEditorSelection(textCursor()); }

// Shared by copy and cut. An empty selection returns early, so onCopy is not called with nothing.
// A cut in a read-only editor does nothing at all, not even copy; otherwise the text is handed to
// onCopy before it is removed.
void PaneEditorText::copySelection(bool removing) {
    const auto selected = selectedClipText();
    if (selected.empty()) return;
    if (removing && isReadOnly()) return;
    if (record_.onCopy) record_.onCopy(selected);
    if (removing) {
        // Through the cursor, so Ctrl+Z brings the text back.
        QTextCursor cursor = textCursor();
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
}

// An installed clipboardSource_ replaces the system clipboard altogether.
const QMimeData* PaneEditorText::clipboardContents() const {
    if (clipboardSource_) return clipboardSource_();
    return QApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// Describes clipboard data in the form the rules classify. A null source gives an empty
// description.
PaneTextInputRules::ClipboardFormats PaneEditorText::formatsOf(const QMimeData* source) {
    PaneTextInputRules::ClipboardFormats formats;
    if (source == nullptr) return formats;
    for (const auto& format : source->formats()) formats.formats.push_back(format.toStdString());
    // Only text the clipboard really carries: Qt would make one up from a list of files.
    bool carriesText = false;
    // A prefix match, so "text/plain;charset=utf-8" counts as text too.
    for (const auto& format : source->formats()) carriesText = carriesText || format.startsWith(QLatin1String("text/plain"));
    if (carriesText) formats.plainText = source->text().toStdString();
    if (source->hasHtml()) formats.richText = paneEditorRichTextWords(source->html()).toStdString();
    if (source->hasUrls()) {
        for (const auto& url : source->urls()) formats.urls.push_back(url.toString().toStdString());
    }
    return formats;
}

// The same description, built from a reading that has already been fetched. HTML goes through the
// same word extraction, so both paths classify rich text alike.
PaneTextInputRules::ClipboardFormats PaneEditorText::formatsOf(const FieldPasteReading& reading) {
    PaneTextInputRules::ClipboardFormats formats;
    formats.formats = reading.types;
    formats.plainText = reading.plainText;
    if (reading.html) formats.richText = paneEditorRichTextWords(QString::fromStdString(*reading.html)).toStdString();
    if (reading.uriList) {
        // One address a line; a line opening with '#' is a comment.
        for (const QString& line : QString::fromStdString(*reading.uriList).split(QLatin1Char('\n'))) {
            // Trimming also removes the '\r' of CRLF line ends: "# note\r\nA\r\n\r\n" yields the
            // single entry "A".
            const QString entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))) formats.urls.push_back(entry.toStdString());
        }
    }
    return formats;
}

// Chooses between two ways to paste. With an installed source, or without a fieldPaste_, the
// clipboard is read and inserted right here. Otherwise fieldPaste_ gets the paste target, and the
// content comes back through insertPaste().
void PaneEditorText::pasteClipboard() {
    if (isReadOnly()) return;
    if (clipboardSource_ || fieldPaste_ == nullptr) {
        if (!clipboardSource_) {
            logger_.error("The editor has no paste of its own: it pastes as Qt does, waiting on the clipboard's owner");
        }
        pasteFrom(clipboardContents());
        return;
    }
    fieldPaste_->paste(pasteTarget_);
}

void PaneEditorText::pasteFrom(const QMimeData* source) {
    if (source == nullptr) return;
    pasteFormats(formatsOf(source));
}

// The common end of all pastes. Read-only is checked again here because a paste can land after the
// state has changed. Content the rules cannot classify is dropped silently, while media without
// text is reported as rejected and leaves the draft untouched.
void PaneEditorText::pasteFormats(const PaneTextInputRules::ClipboardFormats& formats) {
    // A paste the editor does not take is not reported as one.
    if (isReadOnly()) return;
    const auto classification = PaneTextInputRules::classify(formats);
    if (!classification) return;
    using Kind = PaneTextInputRules::PasteClassification::Kind;
    if (classification->kind == Kind::mediaOnly) {
        if (record_.onPasteOutcome) record_.onPasteOutcome(PopupInlineEdit::PasteOutcome::rejectedMediaOnly);
        return;
    }
    // Kept to tell whether the insertion changed anything. insertText() replaces the selection and
    // triggers the textChanged handler, so shown_ is already new afterwards and onChange has run
    // before the outcome is reported.
    const std::string before = shown_;
    QTextCursor cursor = textCursor();
    cursor.insertText(QString::fromStdString(classification->text));
    setTextCursor(cursor);
    // Pasting "abc" over a selected "abc" leaves the draft equal, so no outcome is reported.
    if (shown_ == before && !classification->text.empty()) return;
    if (record_.onPasteOutcome) {
        record_.onPasteOutcome(classification->kind == Kind::textWithMedia
                                   ? PopupInlineEdit::PasteOutcome::insertedTextDroppedMedia
                                   : PopupInlineEdit::PasteOutcome::textOnly);
    }
}

// Returns an empty object rather than null; the caller owns it.
QMimeData* PaneEditorText::createMimeDataFromSelection() const {
    // Drags and the desktop's selection buffer get nothing: text leaves only through onCopy.
    return new QMimeData;
}

bool PaneEditorText::canInsertFromMimeData(const QMimeData* source) const {
    return !isReadOnly() && PaneTextInputRules::classify(formatsOf(source)).has_value();
}

// Qt's own insertions, such as drops, arrive here and so follow the same classification and
// reporting as the paste key.
void PaneEditorText::insertFromMimeData(const QMimeData* source) { pasteFrom(source); }

// --- keys ------------------------------------------------------------------------------------------

bool PaneEditorText::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's keys are its own while it has the keyboard, before any window shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key to this widget as a normal key press,
        // which keyPressEvent() then handles. Without it, a window shortcut on the same keys would
        // win.
        if (key->key() == Qt::Key_Escape || paneEditorCommandOf(key)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void PaneEditorText::keyPressEvent(QKeyEvent* event) {
    if (auto command = paneEditorCommandOf(event)) {
        perform(*command);
        event->accept();
        return;
    }
    // The keypad flag is ignored when checking for a bare Escape. Escape with Shift, Ctrl or
    // another modifier does not cancel and goes on to the base class.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (record_.onCancel) record_.onCancel();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Builds the menu for the state at this moment. Undo and Redo appear only when the typing history
// has a step to offer; unlike the undo key, the menu entry does not fall back to the AI drafts.
// Cut and Copy go through copySelection() like the keys.
QMenu* PaneEditorText::makeContextMenu() {
    auto* menu = new QMenu(this);
    QTextDocument* doc = document();
    const bool canUndo = doc->isUndoAvailable();
    const bool canRedo = doc->isRedoAvailable();
    if (canUndo) connect(menu->addAction(QStringLiteral("Undo")), &QAction::triggered, this, [this] { undo(); });
    if (canRedo) connect(menu->addAction(QStringLiteral("Redo")), &QAction::triggered, this, [this] { redo(); });
    if (canUndo || canRedo) menu->addSeparator();
    const bool hasSelection = !selectedClipText().empty();
    QAction* cut = menu->addAction(QStringLiteral("Cut"));
    cut->setEnabled(hasSelection && !isReadOnly());
    connect(cut, &QAction::triggered, this, [this] { copySelection(true); });
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(hasSelection);
    connect(copy, &QAction::triggered, this, [this] { copySelection(false); });
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    // A clipboard of pictures only is offered too: pasting it says why nothing came in.
    if (isReadOnly()) {
        paste->setEnabled(false);
    } else if (clipboardSource_ || fieldPaste_ == nullptr) {
        paste->setEnabled(PaneTextInputRules::classify(formatsOf(clipboardContents())).has_value());
    } else if (const auto known = fieldPaste_->knownReading()) {
        paste->setEnabled(PaneTextInputRules::classify(formatsOf(*known)).has_value());
    } else {
        // Not known yet: off until a reading off the main thread finds something to offer.
        paste->setEnabled(false);
        // The menu may be closed and deleted before the reading arrives, so the callback holds a
        // guarded pointer and does nothing once the entry is gone.
        QPointer<QAction> item(paste);
        fieldPaste_->learnContent([item](const FieldPasteReading& reading) {
            if (item != nullptr) item->setEnabled(PaneTextInputRules::classify(formatsOf(reading)).has_value());
        });
    }
    connect(paste, &QAction::triggered, this, [this] { pasteClipboard(); });
    if (!toPlainText().isEmpty()) {
        connect(menu->addAction(QStringLiteral("Select All")), &QAction::triggered, this, [this] { selectAll(); });
    }
    return menu;
}

void PaneEditorText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu();
    // popup() returns immediately, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// --- keyboard ----------------------------------------------------------------------------------------

bool PaneEditorText::allowsKeyboardToLeaveNow() const {
    const bool current = record_.isCurrent ? record_.isCurrent() : true;
    ClipboardPopupPanel* panel = popupPanel();
    const auto event = panel != nullptr ? panel->focusArbiter().lastUserEvent() : std::nullopt;
    return PaneTextInputRules::editorAllowsKeyboardToLeave(current, event, popupUptime());
}

bool PaneEditorText::allowsKeyboardToLeave(PopupResponderKind, bool) const { return allowsKeyboardToLeaveNow(); }

// Reports whether the editor has the keyboard afterwards. A hidden editor refuses. Inside a panel
// the request goes through makeFirstResponder(), so the panel takes part in the change of focus;
// elsewhere Qt's focus is set directly and then checked, since setting it may not take effect.
bool PaneEditorText::takeKeyboard() {
    if (!isVisible()) return false;
    if (hasFocus()) return true;
    if (ClipboardPopupPanel* panel = popupPanel()) return panel->makeFirstResponder(this);
    setFocus(Qt::OtherFocusReason);
    return hasFocus();
}

// Does nothing if the present panel is already claimed, so repeated show events do not stack
// claims. If the editor has moved to another window, the old claim is released first. The function
// given to the panel guards against the editor having been destroyed.
void PaneEditorText::claimPanelKeyboard() {
    ClipboardPopupPanel* panel = popupPanel();
    if (static_cast<QObject*>(panel) == claimedPanel_.data()) return;
    releasePanelKeyboard();
    if (panel == nullptr) return;
    claimedPanel_ = panel;
    QPointer<PaneEditorText> self(this);
    panel->claimKeyboard(this, [self] { return self != nullptr && self->takeKeyboard(); });
}

void PaneEditorText::releasePanelKeyboard() {
    // A panel past its own destructor (its widgets go after it) is no panel any more and holds no claim.
    if (auto* panel = qobject_cast<ClipboardPopupPanel*>(claimedPanel_.data())) panel->releaseKeyboardClaim(this);
    claimedPanel_ = nullptr;
}

void PaneEditorText::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    claimPanelKeyboard();
    QPointer<PaneEditorText> self(this);
    // Focus is taken on the next turn of the event loop, after the current showing has been dealt
    // with. If the editor is hidden again by then, takeKeyboard() refuses.
    QTimer::singleShot(0, this, [self] {
        if (self != nullptr) self->takeKeyboard();
    });
}

void PaneEditorText::hideEvent(QHideEvent* event) {
    QPlainTextEdit::hideEvent(event);
    // A hidden editor gives up its claim; the next show event makes it anew.
    releasePanelKeyboard();
}

void PaneEditorText::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // Keys typed from here on land in the draft.
    logger_.debug("Editor has the keyboard");
}

} // namespace velmora
