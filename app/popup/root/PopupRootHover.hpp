#pragma once

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class PopupHoverSidePanelController;
class PopupRootContext;
struct PopupPanes;
struct PopupHostLifetime;

// The root's hover cards: the row the pointer rests on, whether its card is
// held back (a dismissal, the action panel, the category picker, a rename,
// screen sharing, an edit of that clip), and the route that hands the list's
// hover reports to the card beside the popup. Main thread only.
class PopupRootHover {
public:
    // `reconcileRoot` looks again at the root's state after a card's report.
    PopupRootHover(PopupRootContext& context, std::function<void()> reconcileRoot);
    PopupRootHover(const PopupRootHover&) = delete;
    PopupRootHover& operator=(const PopupRootHover&) = delete;

    std::optional<PopupHoverPreviewPayload> currentHoverPayload() const;
    const std::shared_ptr<PopupHostLifetime>& hostLifetime() const;
    bool isHoverSideCalloutSuppressed() const;
    static bool isHoverSideCalloutSuppressed(const PopupPanes& panes,
                                             const std::optional<std::string>& hoveredItemID);
    // A row's hover report, as the list's callback hands it on.
    static void routeHoverPreviewPayload(const std::optional<PopupHoverPreviewPayload>& payload,
                                         const std::shared_ptr<PopupHoverSidePanelController>& controller,
                                         const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                                         const PopupPanes& panes);
    // The callback the list reports hovered rows through.
    std::function<void(const std::optional<PopupHoverPreviewPayload>&)> hoverReportRoute();
    // The rows' hover value changed in the widget tree.
    void hoverPreferenceChanged(const std::optional<PopupHoverPreviewPayload>& payload);
    void syncHoverSidePanel(const std::optional<PopupHoverPreviewPayload>& payload);
    // The user started dragging the popup window.
    void dismissOverlaysForDrag();

    // --- the root's steps
    // The card follows a change of what holds it back, or of the clip in an edit.
    void reconcileHoverSuppression();
    // The popup hid: the hovered row is forgotten and the panels beside the popup hide.
    void popupDidHide();

private:
    PopupRootContext& context_;
    std::function<void()> reconcileRoot_;
    std::optional<PopupHoverPreviewPayload> hoveredRowPayload_;
    bool lastSuppressed_ = false;
    std::optional<std::string> lastInlineEditItemID_;
};

} // namespace velmora
