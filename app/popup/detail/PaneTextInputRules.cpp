/*
 * Decides, from plain values alone, what a key press means to the editor, what a paste would
 * insert and whether a text view may lose the keyboard. The three questions share no state: each
 * answer follows from its arguments, with the current time passed in as `now`. A paste is judged
 * by preference, plain text first, then the words of the rich text, then media by themselves. Both
 * keyboard rules lean on PopupKeyboardOwnership to tell a fresh user event from an old one.
 */
#include "app/popup/detail/PaneTextInputRules.hpp"

#include <cmath>

namespace velmora {

namespace {

using PaneTextPaste = PaneTextInputRules::PasteClassification;

constexpr const char* paneTextObjectReplacement = "\xEF\xBF\xBC"; // U+FFFC in UTF-8

bool paneTextFormatIsImage(const std::string& format) {
    return format.rfind("image/", 0) == 0 || format == "application/x-qt-image";
}

bool paneTextIsFileURL(const std::string& url) { return url.rfind("file:", 0) == 0; }

// Copies the stretches between markers, so "a", marker, "b" becomes "ab". `hadAttachments` is set
// to true but never back to false, so the caller has to start it at false.
std::string paneTextWithoutAttachments(const std::string& text, bool& hadAttachments) {
    std::string result;
    result.reserve(text.size());
    const std::string marker = paneTextObjectReplacement;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto found = text.find(marker, position);
        if (found == std::string::npos) {
            result.append(text, position, std::string::npos);
            break;
        }
        result.append(text, position, found - position);
        hadAttachments = true;
        position = found + marker.size();
    }
    return result;
}

PaneTextPaste paneTextPasteOf(std::string text, bool withMedia) {
    return {withMedia ? PaneTextPaste::Kind::textWithMedia : PaneTextPaste::Kind::text, std::move(text)};
}

// The absolute difference also accepts a timestamp ahead of `now`, within the same limit.
bool paneTextIsRecent(const PopupUserEvent& event, double now) {
    return std::abs(now - event.timestamp) <= PopupKeyboardOwnership::userEventMaxAge;
}

} // namespace

std::optional<PaneTextInputRules::KeyCommand> PaneTextInputRules::keyCommand(const KeyPress& press) {
    if (!press.control || press.alt || press.meta) return std::nullopt;
    // Shift is settled before the plain commands, so Ctrl+Shift+S or Ctrl+Shift+Enter cannot fall
    // through to save or save-and-paste.
    if (press.shift) {
        if (press.key == KeyPress::Key::character && press.character == 'z') return KeyCommand::redo;
        return std::nullopt;
    }
    if (press.key == KeyPress::Key::returnKey || press.key == KeyPress::Key::enter) return KeyCommand::saveAndPaste;
    if (press.key != KeyPress::Key::character) return std::nullopt;
    switch (press.character) {
    case 's': return KeyCommand::save;
    case 'z': return KeyCommand::undo;
    case 'x': return KeyCommand::cut;
    case 'c': return KeyCommand::copy;
    case 'v': return KeyCommand::paste;
    case 'a': return KeyCommand::selectAll;
    default: return std::nullopt;
    }
}

std::optional<PaneTextPaste> PaneTextInputRules::classify(const ClipboardFormats& clipboard) {
    bool hasImages = false;
    for (const auto& format : clipboard.formats) hasImages = hasImages || paneTextFormatIsImage(format);
    bool hasFiles = false;
    for (const auto& url : clipboard.urls) hasFiles = hasFiles || paneTextIsFileURL(url);
    const bool hasMedia = hasImages || hasFiles;

    // An empty plain text does not end the search: with "" here and "hi" as rich text, "hi" is
    // pasted.
    if (clipboard.plainText && !clipboard.plainText->empty()) return paneTextPasteOf(*clipboard.plainText, hasMedia);
    if (clipboard.richText) {
        bool hasAttachments = false;
        auto words = paneTextWithoutAttachments(*clipboard.richText, hasAttachments);
        // Rich text made only of pictures has no words left and becomes mediaOnly below. A single
        // space still counts as words, since only the empty string is refused.
        if (!words.empty()) return paneTextPasteOf(std::move(words), hasMedia || hasAttachments);
        if (hasMedia || hasAttachments) return PaneTextPaste{PaneTextPaste::Kind::mediaOnly, {}};
        return std::nullopt;
    }
    if (hasMedia) return PaneTextPaste{PaneTextPaste::Kind::mediaOnly, {}};
    return std::nullopt;
}

bool PaneTextInputRules::editorAllowsKeyboardToLeave(bool isEditCurrent, const std::optional<PopupUserEvent>& event,
                                                     double now) {
    if (!isEditCurrent) return true;
    return PopupKeyboardOwnership::isRecentMouseDown(event, now);
}

bool PaneTextInputRules::paneTextAllowsTransition(const PaneTextTransition& transition) {
    if (transition.intentionalSearchTakeover || transition.isHandingKeyboardHome) return true;
    if (transition.to == PopupResponderKind::paneEditor || transition.to == PopupResponderKind::renameField ||
        transition.to == PopupResponderKind::paneText) {
        return true;
    }
    const auto& event = transition.event;
    // The age check keeps an old Tab press from excusing a later, unrelated move of the keyboard.
    if (event && event->kind == PopupUserEvent::Kind::keyDown && paneTextIsRecent(*event, transition.now) &&
        (event->key == PopupUserEvent::Key::tab || event->key == PopupUserEvent::Key::backtab)) {
        return true;
    }
    if (!transition.isHolding) return true;
    // A fresh click lets the keyboard go only when it landed elsewhere; a click on the view itself
    // keeps it here.
    if (PopupKeyboardOwnership::isRecentMouseDown(event, transition.now)) return !transition.eventHitsSelf;
    return false;
}

} // namespace velmora
