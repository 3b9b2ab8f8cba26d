#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/popup/PasteStackOrdinals.hpp"
#include "app/popup/list/PopupRowHoverPreview.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct PopupHoverPreviewPayload;

// What puts the clip list into the popup: it decides when the list is built
// afresh and hands hover reports on to the popup root. The list is rebuilt
// only when one of its inputs changes (the view model or manager object, the
// paste-stack numbers, the reference time, light or dark, reduce motion);
// everything else the list follows by itself. Main thread only.
class ClipboardItemsListHost {
public:
    using HoverCallback = std::function<void(const std::optional<PopupHoverPreviewPayload>&)>;

    struct Inputs {
        const void* viewModelID = nullptr;
        const void* managerID = nullptr;
        PasteStackOrdinals pasteStackOrdinals;
        Date now;
        ColorScheme colorScheme = ColorScheme::light;
        bool reduceMotion = false;

        bool operator==(const Inputs&) const = default;
    };

    ClipboardItemsListHost();

    // Takes the root's newest hover callback every time, and the inputs; true
    // when the list must be built again (the first time, and whenever the
    // inputs differ from those it was last built with).
    bool update(Inputs inputs, HoverCallback onHoverPreviewChange);
    const std::optional<Inputs>& lastInputs() const { return lastInputs_; }

    // The callback the list is built with: it always calls the root's newest
    // callback, and nothing once this host is gone.
    HoverCallback hoverForwarder() const;

    // The builder of hover-card details the rows use; none is installed until
    // the view model can make them, so the rows use their default details.
    const PopupHoverMetadataBuilder& hoverMetadataBuilder() const { return metadataBuilder_; }
    void installHoverMetadataBuilder(PopupHoverMetadataBuilder builder) { metadataBuilder_ = std::move(builder); }

private:
    struct Coordinator {
        HoverCallback onHoverPreviewChange;
    };
    std::shared_ptr<Coordinator> coordinator_;
    std::optional<Inputs> lastInputs_;
    PopupHoverMetadataBuilder metadataBuilder_;
};

} // namespace velmora
