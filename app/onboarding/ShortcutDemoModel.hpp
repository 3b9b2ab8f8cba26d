#pragma once

#include "app/onboarding/OnboardingIllustrationTween.hpp"

#include <string>
#include <vector>

namespace velmora {

class Executor;

// The pose of the miniature history popup: shown, or faded out a little smaller and lower.
struct ShortcutDemoPose {
    double opacity = 1;
    double scale = 1;    // about the centre
    double offsetY = 0;  // points down

    // The pose a fraction of the way from hidden (0) to shown (1); opacity stays within 0 and 1.
    static ShortcutDemoPose at(double shownFraction);
    bool operator==(const ShortcutDemoPose&) const = default;
};

// The keyboard step's miniature of the history popup: three clips, the first selected. It is
// hidden until the popup shortcut is pressed and then rises into view on the feedback spring;
// with reduce motion it is shown from the first frame, whatever it is told, and never moves.
class ShortcutDemoModel {
public:
    struct MockRow {
        int id = 0;
        std::string text;
        // The row's quick-paste key, as the popup's own rows show it ("Ctrl+1").
        std::string keyHint;
        bool isSelected = false;
    };

    ShortcutDemoModel(Executor& main, bool reduceMotion, bool isOpen = false);

    // Opens or closes the demo; animated on the feedback spring unless reduce motion is on.
    void setOpen(bool isOpen);
    bool isOpen() const { return isOpen_; }
    // Shown to the eye and to assistive technology: open, or reduce motion.
    bool isShown() const { return isOpen_ || reduceMotion_; }

    ShortcutDemoPose pose() const;
    bool isMoving() const;

    static const std::vector<MockRow>& rows();
    // The label of the whole demo while it is shown.
    static std::string accessibilityLabel();

    static constexpr double width = 250;
    static constexpr double inset = 4;
    static constexpr double rowSpacing = 4;
    static constexpr double cornerRadius = 16;
    static constexpr double rowPadding = 8;
    static constexpr double rowSpacingInside = 8;
    static constexpr double selectedRowRadius = 12;
    static constexpr double hiddenScale = 0.97;
    static constexpr double hiddenOffsetY = 8;

private:
    Executor& main_;
    bool reduceMotion_;
    bool isOpen_;
    OnboardingIllustrationTween shown_;
};

} // namespace velmora
