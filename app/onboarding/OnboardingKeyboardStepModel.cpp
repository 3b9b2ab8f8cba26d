#include "app/onboarding/OnboardingKeyboardStepModel.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/onboarding/ChordMonitor.hpp"
#include "app/onboarding/OnboardingCopy.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/settings/ShortcutRecorderModel.hpp"

namespace velmora {

namespace {

constexpr const char* keyboardStepShortcutUnavailable =
    "The shortcut can't be changed here; change it later in Settings.";

} // namespace

OnboardingKeyboardStepModel::OnboardingKeyboardStepModel(KeyboardShortcuts* shortcuts, ChordKeySource* chordKeys,
                                                         Flow flow)
    : shortcuts_(shortcuts), chordKeys_(chordKeys), flow_(std::move(flow)) {}

OnboardingKeyboardStepModel::~OnboardingKeyboardStepModel() {
    *alive_ = false;
    stopChordMonitor();
}

std::optional<std::string> OnboardingKeyboardStepModel::shortcutGlyphs() const {
    if (!shortcuts_) return std::nullopt;
    std::string text = shortcuts_->displayText(GlobalHotkeys::showClipboard);
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<std::string> OnboardingKeyboardStepModel::keycaps() const {
    return OnboardingKeyboardStep::keycapSymbolsFor(shortcutGlyphs());
}

std::string OnboardingKeyboardStepModel::keyboardHeadline() const {
    return OnboardingShortcutCopy::keyboardHeadline(chordDetected_, shortcutGlyphs());
}

std::string OnboardingKeyboardStepModel::keyboardSubhead() const {
    return OnboardingKeyboardStep::subhead(chordDetected_);
}

void OnboardingKeyboardStepModel::triggerChordDetected() {
    if (chordDetected_ || (flow_.isCompleted && flow_.isCompleted())) return;
    chordDetected_ = true;
    if (flow_.announce) flow_.announce(chordAnnouncement);
    changed();
}

bool OnboardingKeyboardStepModel::isChordMonitorRunning() const {
    return chordMonitor_ && chordMonitor_->isRunning();
}

void OnboardingKeyboardStepModel::startChordMonitor() {
    if (!chordKeys_) return;
    ChordMonitor::ShortcutReader reader;
    if (KeyboardShortcuts* shortcuts = shortcuts_) {
        reader = [shortcuts] { return shortcuts->shortcut(GlobalHotkeys::showClipboard); };
    }
    std::weak_ptr<bool> alive = alive_;
    chordMonitor_ = std::make_unique<ChordMonitor>(*chordKeys_, std::move(reader), [this, alive] {
        if (alive.lock()) triggerChordDetected();
    });
    chordMonitor_->start();
}

void OnboardingKeyboardStepModel::stopChordMonitor() {
    if (!chordMonitor_) return;
    chordMonitor_->stop();
    chordMonitor_.reset();
}

void OnboardingKeyboardStepModel::shortcutRecorded() {
    shortcutNotice_.reset();
    ++shortcutRevision_;
    changed();
}

void OnboardingKeyboardStepModel::clearShortcut() {
    if (!shortcuts_) {
        shortcutNotice_ = keyboardStepShortcutUnavailable;
        changed();
        return;
    }
    const auto previous = shortcuts_->shortcut(GlobalHotkeys::showClipboard);
    const auto result = shortcuts_->record(GlobalHotkeys::showClipboard, std::nullopt);
    shortcutNotice_ = shortcutRecordingMessage(result, previous);
    ++shortcutRevision_;
    changed();
}

void OnboardingKeyboardStepModel::resetShortcutToDefault() {
    if (!shortcuts_) {
        shortcutNotice_ = keyboardStepShortcutUnavailable;
        changed();
        return;
    }
    const auto previous = shortcuts_->shortcut(GlobalHotkeys::showClipboard);
    const auto results = shortcuts_->resetToDefaults({GlobalHotkeys::showClipboard});
    shortcutNotice_.reset();
    if (!results.empty()) shortcutNotice_ = shortcutRecordingMessage(results.front(), previous);
    ++shortcutRevision_;
    changed();
}

void OnboardingKeyboardStepModel::changed() {
    if (flow_.changed) flow_.changed();
}

} // namespace velmora
