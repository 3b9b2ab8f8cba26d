#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

namespace velmora {

class Executor;

// The two short confirmations a row plays, kept per clip id: the pin mark turns for 0.4 s
// after the clip's pin was toggled, and a checkmark shows for 0.8 s after a plain click.
// Each trigger schedules its own reset on the main executor and never cancels an earlier
// one, so a second trigger inside the window ends with the first trigger's reset.
// Main thread only.
class PopupRowConfirmations {
public:
    static constexpr double pinConfirmationSeconds = 0.4;
    static constexpr double copyFeedbackSeconds = 0.8;
    // The checkmark's fade-out when motion is allowed.
    static constexpr double copyFeedbackFadeSeconds = 0.2;

    PopupRowConfirmations(Executor& main, bool reduceMotion);
    ~PopupRowConfirmations();
    PopupRowConfirmations(const PopupRowConfirmations&) = delete;
    PopupRowConfirmations& operator=(const PopupRowConfirmations&) = delete;

    void animatePinConfirmation(const std::string& itemID);
    void triggerCopyFeedback(const std::string& itemID);

    bool isPinAnimating(const std::string& itemID) const;
    bool showsCopyFeedback(const std::string& itemID) const;

    // With reduce motion the confirmations appear and go without animation; they last as long.
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }

    // Called after a clip's confirmation state changed (on and off), to redraw its row.
    std::function<void(const std::string& itemID)> onChange;

private:
    struct Flags {
        std::unordered_set<std::string> pinAnimating;
        std::unordered_set<std::string> copyFeedback;
    };
    void show(std::unordered_set<std::string> Flags::*which, const std::string& itemID, double seconds);

    Executor& main_;
    bool reduceMotion_;
    // Only the ids whose confirmation is showing. The pending resets hold it weakly and find
    // it gone once the confirmations are.
    std::shared_ptr<Flags> flags_;
};

} // namespace velmora
