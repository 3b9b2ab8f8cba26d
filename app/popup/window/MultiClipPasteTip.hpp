#pragma once

#include "app/popup/MultiClipFeatureUse.hpp"
#include "app/popup/chrome/TipStore.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstdint>
#include <memory>

namespace velmora {

class Clock;
class Executor;
class UserDefaults;

// The tip that suggests the multi-clip features once, on the popup's paste-stack
// chip, after the user copied several different things in quick succession. It
// may show while a burst was seen and no multi-clip feature was ever used; it is
// shown at most once, and using any multi-clip feature puts it away for good.
// Its state lives in the tip store, so a recorded burst or use outlives the
// process. One per process, built by the composition root. Main thread only.
class MultiClipPasteTip final : public MultiClipFeatureUse {
public:
    static constexpr const char* identifier = "MultiClipPasteTip";
    static constexpr const char* title = "Paste Multiple Clips";
    static constexpr const char* message =
        "Shift-click clips and press Shift+Enter to paste them together, or start Stack Recording here to copy "
        "several items and paste one by one.";
    static constexpr const char* symbolName = "square.stack.3d.up";
    static constexpr std::int64_t maxDisplayCount = 1;
    static constexpr const char* hasRapidMultiCopyBurst = "+hasRapidMultiCopyBurst";
    static constexpr const char* hasUsedMultiClipFeature = "+hasUsedMultiClipFeature";
    static constexpr const char* rapidMultiCopyEvent = "com.velmora.tip.rapidMultiCopy";

    // `testingMode`: the event donation and the invalidation are skipped, as in
    // the keychain's testing mode. `store`, `main` and `clock` outlive the tip.
    MultiClipPasteTip(UserDefaults& store, Executor& main, const Clock& clock, bool testingMode);
    ~MultiClipPasteTip();
    MultiClipPasteTip(const MultiClipPasteTip&) = delete;
    MultiClipPasteTip& operator=(const MultiClipPasteTip&) = delete;

    // Capture saw a burst: the tip becomes eligible (and the search-syntax tip
    // stands back), unless the feature was used already. The event is donated
    // on a later turn of the main executor.
    void recordRapidBurst();
    // The user used a multi-clip feature: the tip never shows again and the
    // search-syntax tip may show again.
    void recordFeatureUsed() override;

    // Whether the chip should show the tip now.
    bool shouldDisplay() const;
    // The chip put the tip on screen.
    void recordDisplayed();
    // The user closed the tip with its close button.
    void close();

    const TipStore& store() const { return tips_; }

private:
    UserDefaults& defaults_;
    TipStore tips_;
    Executor& main_;
    const Clock& clock_;
    bool testingMode_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    const Logger logger_{"MultiClipPasteTip"};
};

} // namespace velmora
