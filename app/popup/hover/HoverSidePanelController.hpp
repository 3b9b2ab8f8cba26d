#pragma once

#include "app/popup/hover/PopupHoverPanels.hpp"
#include "app/popup/hover/PopupHoverSidePanelHost.hpp"
#include "app/popup/linkpreview/LinkPageCheck.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Executor;
class UserDefaults;

// Decides when the hover card beside the popup is shown, moved, kept,
// replaced and dismissed. The popup reports the hovered row's payload (or
// none) and whether cards are held back; the controller places the card,
// keeps it while the pointer travels from the row into the card (140 ms after
// the row is left, 80 ms after the card is left), hides it on a scroll of the
// list or when asked, loads a link's page details on request and publishes
// the identity of the card it shows. Main thread only.
class HoverSidePanelController final : public PopupHoverSidePanelController {
public:
    // Fetches (and caches) a link's page details; `done` on the main thread,
    // with nothing when the fetch gave nothing.
    using DetailsLoader = std::function<void(const std::string& clipID, const std::string& url,
                                             std::function<void(std::optional<LinkFetchedMetadata>)> done)>;
    using Identity = std::optional<PopupHoverIdentity>;

    static constexpr std::chrono::milliseconds rowBridgeDelay{140};
    static constexpr std::chrono::milliseconds cardBridgeDelay{80};
    static constexpr double measuringWidth = 328;
    static constexpr double measuringArrowTip = 48;
    static constexpr double arrowStrip = 10;
    static constexpr double minimumDrawnWidth = 210;

    HoverSidePanelController(Executor& main, PopupHoverSidePanelHost& panel, DetailsLoader loadDetails,
                             const UserDefaults* defaults);
    ~HoverSidePanelController() override;
    HoverSidePanelController(const HoverSidePanelController&) = delete;
    HoverSidePanelController& operator=(const HoverSidePanelController&) = delete;

    void update(const std::optional<PopupHoverPreviewPayload>& payload, bool isSuppressed,
                IdentityChange onActiveIdentityChange) override;
    void hideImmediately() override;
    // The popup's list scrolled.
    void dismissFromScroll();
    void tearDown();
    void loadDetailsForPresentedCard();
    void handleCalloutPointerHover(bool inside);

    const std::optional<PopupHoverPreviewPayload>& presentedPayload() const { return presentedPayload_; }
    bool isBridging() const { return hasBridgeTask_; }
    const Identity& activeIdentity() const { return activeIdentity_; }

private:
    void present(const PopupHoverPreviewPayload& payload);
    void decline();
    void hidePanel();
    void scheduleBridgeDismiss(std::chrono::milliseconds delay);
    void cancelBridge();
    void publishIdentity(const Identity& identity);
    void openCardAddress(const std::string& address);
    void performCardAction(const HoverCardAction& action, const std::string& itemID);
    void showCardDetails(const std::string& itemID);
    // With automatic link previews on, starts loading a link card's details once per link shown.
    void loadDetailsAutomaticallyIfWanted();
    void startDetailsLoad();

    Executor& main_;
    PopupHoverSidePanelHost& panel_;
    DetailsLoader loadDetails_;
    const UserDefaults* defaults_ = nullptr;
    std::optional<PopupHoverPreviewPayload> presentedPayload_;
    bool isPointerInsideCallout_ = false;
    PopupRect presentedParentFrame_{};
    std::optional<PopupHoverPreviewPayload> latestRowPayload_;
    bool latestSuppressed_ = false;
    Identity activeIdentity_;
    IdentityChange identitySink_;
    TimerHandle bridgeTask_;
    bool hasBridgeTask_ = false;
    std::uint64_t bridgeGeneration_ = 0;
    bool tornDown_ = false;
    // The clip and link whose details were last loaded without being asked for.
    std::optional<std::pair<std::string, std::string>> autoLoadedLink_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
