#pragma once

#include "app/onboarding/FirstHistoryClip.hpp"
#include "app/onboarding/OnboardingBeatScheduler.hpp"
#include "app/onboarding/OnboardingIllustrationTween.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class Executor;

// The finish step's card of the user's first item: the newest clip of the history when the step
// comes on screen, masked when it holds a secret, dropping 14 points into place while it fades in.
// With nothing saved yet it invites a first copy: what merely sits on the desktop clipboard (copied
// before capture started, or refused by it) is not called saved.
//
// Each appearance asks the history again and (without reduce motion) schedules the one drop
// beat 0.3 s later; leaving the step cancels a beat that has not run. Once landed the card stays
// landed. With reduce motion it is in place from the first frame and no beat is scheduled.
class FirstItemCardModel {
public:
    // Told after every look at the history: true when it held a clip with text.
    using OnSnapshot = std::function<void(bool foundText)>;

    // An empty `newest`: no history to ask, the card invites a first copy.
    FirstItemCardModel(Executor& main, NewestHistoryClip newest, bool reduceMotion, OnSnapshot onSnapshot = {});

    // On every appearance: asks the history, tells `onSnapshot`, and schedules the drop.
    void snapshotAndDrop();
    void disappear();

    // The newest clip's text trimmed of spaces and line breaks at both ends; empty when the last
    // look found none.
    const std::string& content() const { return content_; }
    bool hasContent() const { return !content_.empty(); }
    // Whether the clip holds a secret, as the history marked it or the secret scanner finds (kept
    // from the look before when the last one found nothing).
    bool isSensitive() const { return isSensitive_; }
    bool dropped() const { return dropped_; }

    // The one line of the card: the content with its secrets masked when it holds one, else the
    // content as it is.
    std::string shownText() const;
    std::string accessibilityLabel() const;

    double opacity() const;
    double offsetY() const;  // points down; negative while above its place
    bool isMoving() const;
    std::size_t pendingBeats() const { return beats_.pendingCount(); }

    static constexpr double dropDelaySeconds = 0.3;
    static constexpr double dropHeight = 14;
    static constexpr double maxWidth = 300;
    static constexpr const char* secretBadge = "SECRET";
    static constexpr const char* caption = "Your first item — safe.";
    static constexpr const char* emptyText = "Copy anything and it lands here.";

private:
    Executor& main_;
    NewestHistoryClip newest_;
    bool reduceMotion_;
    OnSnapshot onSnapshot_;
    OnboardingBeatScheduler beats_;
    std::string content_;
    bool isSensitive_ = false;
    bool dropped_;
    OnboardingIllustrationTween landing_;
};

} // namespace velmora
