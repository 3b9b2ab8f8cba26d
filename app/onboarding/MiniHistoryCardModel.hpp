#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/onboarding/OnboardingBeatScheduler.hpp"
#include "app/onboarding/OnboardingIllustrationTween.hpp"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Executor;

// The five demonstration clips of the smart-history step, fixed data.
namespace OnboardingFixtures {
// 1,750,000,000 s after 1970 (15 June 2025, 15:06:40 UTC): every clip's time.
Date referenceDate();
// Text, code, link, colour and a made-up API key, in that order.
const std::vector<VelmoraItem>& historyRows();
inline constexpr const char* secretId = "onboarding-secret";
} // namespace OnboardingFixtures

// How one line of the mini history card reads.
struct MiniHistoryRowLook {
    enum class Tag { plain, secret, color };
    enum class Value { secret, code, color, text };

    Tag tag = Tag::plain;
    std::string tagText;          // "TEXT", "CODE", "LINK", "COLOR" or "SECRET · MASKED"
    RGBAColor swatch;             // the colour tag's swatch: the content as a hex colour, else jade
    Value value = Value::text;
    std::string valueText;        // what the line shows: a secret masked once masked
    bool showsLock = false;       // the secret line's lock, shown once masked
    double valueBlurRadius = 0;   // the secret's blur while it is being caught
    std::string accessibilityLabel;

    static MiniHistoryRowLook of(const VelmoraItem& item, bool isMasked, double blurRadius);
};

// The smart-history step's five-clip miniature of the history. Without reduce motion, once on
// screen the rows drop in one after another (a row every 0.06 s, each on the entrance curve),
// then the key is caught: it blurs from 0.7 s, and at 0.96 s it turns into its masked form with
// a lock while the blur clears, and the change is announced. With reduce motion everything is
// shown and masked from the first frame, no beat is scheduled and nothing is announced.
//
// Leaving the step cancels the beats still pending; nothing resets what was shown, so a card
// shown again starts where it stood (and, without reduce motion, plays its beats once more).
class MiniHistoryCardModel {
public:
    using Announce = std::function<void(const std::string& text)>;

    MiniHistoryCardModel(Executor& main, bool reduceMotion, Announce announce);

    void playEntrance();  // on every appearance
    void disappear();     // cancels every pending beat

    bool isVisible(const std::string& id) const { return visibleRows_.count(id) != 0; }
    bool secretBlurred() const { return secretBlurred_; }
    bool secretMasked() const { return secretMasked_; }

    // The animated state of row `index` (0 to 4) now: opacity, and points below its place.
    double rowOpacity(std::size_t index) const;
    double rowOffsetY(std::size_t index) const;
    // The secret's blur radius now: 2 while blurred, 0 otherwise, eased in between.
    double secretBlurRadius() const;
    bool isMoving() const;
    std::size_t pendingBeats() const { return beats_.pendingCount(); }

    // Row `index` as it reads now.
    MiniHistoryRowLook rowLook(std::size_t index) const;

    static constexpr double rowInterval = 0.06;
    static constexpr double blurStart = 0.7;
    static constexpr double blurSeconds = 0.26;
    static constexpr double blurRadius = 2;
    static constexpr double hiddenRowOffset = 8;
    static constexpr double maxWidth = 340;
    static constexpr const char* header = "CLIPBOARD · 5 ITEMS";
    static constexpr const char* announcement = "Sensitive item detected — now hidden and encrypted";

private:
    static constexpr std::size_t rowCount = 5;

    void blurSecret();
    void maskSecret();

    Executor& main_;
    bool reduceMotion_;
    Announce announce_;
    OnboardingBeatScheduler beats_;
    std::set<std::string> visibleRows_;
    bool secretBlurred_ = false;
    bool secretMasked_;
    std::array<OnboardingIllustrationTween, rowCount> rowShown_;
    OnboardingIllustrationTween blur_;
};

} // namespace velmora
