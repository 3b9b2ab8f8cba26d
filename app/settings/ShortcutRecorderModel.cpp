/*
 * Runs the recording of one global shortcut as a two-state machine and words its outcome for the
 * user. beginRecording() enters the recording state; a chord or a clear is handed to the shortcut
 * component, and finish() turns the result into a notice, re-reads the stored shortcut and tells
 * the owner and the observer. The shortcut shown is a copy of the component's, refreshed by
 * appeared(), reload() and finish(). Two free functions write the texts: one for the outcome, one
 * for a clash with the popup's own keys.
 */
#include "app/settings/ShortcutRecorderModel.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/popup/PopupKeyboardHandler.hpp"

namespace velmora {

namespace {

std::string recorderKeptText(const std::optional<KeyCombination>& previous) {
    return previous ? "The old shortcut (" + previous->displayText() + ") was kept."
                    : "The shortcut stays unset.";
}

// What the popup does with a key of its own, in words; none for the keys it leaves alone.
std::optional<std::string> recorderPopupCommandWords(PopupKeyboardHandler::Command command) {
    using Command = PopupKeyboardHandler::Command;
    // The words complete the sentence "is also the key to …" in shortcutPopupKeyWarning(), so each
    // starts with a bare verb. A command not listed here gives no warning.
    switch (command) {
    case Command::togglePinnedSection: return std::string("show or hide the pinned clips");
    case Command::toggleSnippets: return std::string("show or hide the snippets");
    case Command::pasteStackChord: return std::string("queue clips on the paste stack");
    case Command::togglePin: return std::string("pin or unpin a clip");
    case Command::openActionPanel: return std::string("open the actions panel");
    case Command::renameSelectedItem: return std::string("rename a clip");
    case Command::editSelectedItem: return std::string("edit a clip");
    case Command::quickPaste: return std::string("paste the clip at that position");
    default: return std::nullopt;
    }
}

} // namespace

// Asks the popup's own routing what it would do with the chord, so the warning follows the popup's
// real key handling instead of a second list. Ctrl+K, for instance, routes to openActionPanel and
// yields "Ctrl+K is also the key to open the actions panel".
std::optional<std::string> shortcutPopupKeyWarning(const KeyCombination& chord) {
    // The popup's own keys are letters and digits with modifiers.
    if (chord.key.size() != 1) return std::nullopt;
    PopupKeyModifiers modifiers;
    modifiers.ctrl = (chord.modifiers & KeyCombination::control) != 0;
    modifiers.alt = (chord.modifiers & KeyCombination::alt) != 0;
    modifiers.shift = (chord.modifiers & KeyCombination::shift) != 0;
    modifiers.super = (chord.modifiers & KeyCombination::super) != 0;
    PopupKeyboardHandler::Context context;
    // The chord is routed as if a current item could be selected; the rest of the context keeps
    // its defaults, whatever the popup is showing now.
    context.canSelectCurrent = true;
    const auto route = PopupKeyboardHandler::route(PopupKeyEvent::typing(chord.key, modifiers), context);
    const auto words = recorderPopupCommandWords(route.command);
    if (!words) return std::nullopt;
    return "Saved. In the popup, " + chord.displayText() + " is also the key to " + *words +
           "; this shortcut takes it over there.";
}

std::optional<std::string> shortcutRecordingMessage(const KeyboardShortcuts::RecordResult& result,
                                                    const std::optional<KeyCombination>& previous) {
    using Outcome = KeyboardShortcuts::RecordOutcome;
    // A request to clear carries no chord, so this is empty then; only the refusals that name a
    // chord use it.
    const std::string asked = result.requested ? result.requested->displayText() : std::string();
    switch (result.outcome) {
    case Outcome::stored:
    // Plain success has no text, which leaves room for finish() to add the popup key warning.
    case Outcome::cleared:
        return std::nullopt;
    case Outcome::needsModifier:
        return "A shortcut needs Ctrl, Alt or Super (Shift alone is for typing). " + recorderKeptText(previous);
    case Outcome::takenByAnotherProgram:
        return asked + " is already used by another program. " + recorderKeptText(previous);
    case Outcome::unknownKey:
        return "This keyboard has no key for " + asked + ". " + recorderKeptText(previous);
    case Outcome::usedByAnotherName:
        return asked + " is already Velmora's shortcut to " + GlobalHotkeys::actionWords(result.otherName) + ". " +
               recorderKeptText(previous);
    // The shortcut was saved here, so the text doesn't say that the old one was kept.
    case Outcome::storedWithoutGrab:
        return "Saved, but global shortcuts work only in an X11 session. On Wayland, set them in your desktop's "
               "keyboard settings.";
    }
    return std::nullopt;
}

std::string ShortcutRecorderModel::identifierFor(const std::string& name,
                                                 const std::optional<std::string>& accessibilityID) {
    return accessibilityID ? *accessibilityID : "hotkeys." + name + "-recorder";
}

ShortcutRecorderModel::ShortcutRecorderModel(KeyboardShortcuts& shortcuts, std::string name,
                                             std::optional<std::string> accessibilityID, ChangeHandler onChange)
    : shortcuts_(shortcuts), name_(std::move(name)), identifier_(identifierFor(name_, accessibilityID)),
      onChange_(std::move(onChange)) {}

std::string ShortcutRecorderModel::displayText() const {
    // Checked first, so where no shortcut can be grabbed even a stored one is not shown.
    if (!shortcuts_.canGrab()) return unavailableText;
    if (state_ == State::recording) return recordingPrompt;
    return current_ ? current_->displayText() : std::string(recordPrompt);
}

std::optional<std::string> ShortcutRecorderModel::message() const {
    // A notice takes precedence over the hint; the hint appears while recording because
    // beginRecording() clears the notice.
    if (notice_) return notice_;
    if (state_ == State::recording) return std::string(recordingHint);
    return std::nullopt;
}

void ShortcutRecorderModel::appeared() {
    current_ = shortcuts_.shortcut(name_);
    report();
    changed();
}

void ShortcutRecorderModel::beginRecording() {
    // The state is left alone here, so later chords are not taken as a recording. The message
    // counts as a refusal.
    if (!shortcuts_.canGrab()) {
        notice_ = unavailableMessage;
        noticeIsRefusal_ = true;
        changed();
        return;
    }
    state_ = State::recording;
    // noticeIsRefusal_ may keep its old value, since messageIsRefusal() also requires a notice.
    notice_.reset();
    changed();
}

void ShortcutRecorderModel::cancelRecording() {
    if (state_ != State::recording) return;
    state_ = State::idle;
    // The owner gets no report, because the shortcut is the same as before; only the display
    // changes.
    changed();
}

void ShortcutRecorderModel::chordPressed(const KeyCombination& chord) {
    if (state_ != State::recording) return;
    // Read before record(), which may replace it; the messages need the old shortcut to say what
    // was kept.
    const auto previous = shortcuts_.shortcut(name_);
    finish(shortcuts_.record(name_, chord), previous);
}

void ShortcutRecorderModel::clearPressed() {
    if (state_ != State::recording) return;
    const auto previous = shortcuts_.shortcut(name_);
    // An empty chord asks the component to remove the shortcut; the outcome then goes through
    // finish() like a recorded one.
    finish(shortcuts_.record(name_, std::nullopt), previous);
}

void ShortcutRecorderModel::reload(std::optional<std::string> refusal) {
    // Also ends a recording in progress, without storing anything from it.
    state_ = State::idle;
    notice_ = std::move(refusal);
    noticeIsRefusal_ = notice_.has_value();
    current_ = shortcuts_.shortcut(name_);
    // Reports unconditionally, unlike finish(), because the change was made outside this recorder.
    report();
    changed();
}

void ShortcutRecorderModel::finish(const KeyboardShortcuts::RecordResult& result,
                                   const std::optional<KeyCombination>& previous) {
    state_ = State::idle;
    notice_ = shortcutRecordingMessage(result, previous);
    noticeIsRefusal_ = !result.changed();
    // The popup warning is added only when the outcome left no text and a shortcut is now set, so
    // it never replaces a refusal or the X11 notice, and a removal gives none.
    if (!notice_ && result.changed() && result.shortcut) notice_ = shortcutPopupKeyWarning(*result.shortcut);
    // Must come before report(), which passes current_ to the owner. It is read from the component
    // even after a refusal, so the display shows what is really stored.
    current_ = shortcuts_.shortcut(name_);
    if (result.changed()) report();
    changed();
}

void ShortcutRecorderModel::report() {
    // An empty value tells the owner that the name has no shortcut.
    if (onChange_) onChange_(current_);
}

void ShortcutRecorderModel::changed() {
    if (observer_) observer_();
}

} // namespace velmora
