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

    // What the list must do for new inputs.
    enum class Change {
        none,
        // Only the reference time moved on (the popup shows again): the list keeps its model
        // and tells its rows' times against the new one.
        referenceTime,
        // Built again: the first time, and whenever any other input differs.
        everything,
    };

    // Takes the root's newest hover callback every time, and the inputs; says
    // how they differ from those the list was last built with.
    Change update(Inputs inputs, HoverCallback onHoverPreviewChange);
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
