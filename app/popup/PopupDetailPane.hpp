#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ChangeAnnouncer;
class ClipboardPopupViewModel;
struct ClipboardData;
struct HoverCardAction;
struct HoverCardMetadata;
struct VelmoraItem;

// The detail pane beside the list and the hover card: whether the pane is open,
// the files behind a clip, where it was copied, the hover card's details and buttons.
// The popup's model owns it (ClipboardPopupViewModel::detailPane()); a view that shows this part
// of the popup is handed it and includes nothing of the rest.
class PopupDetailPane {
public:
    explicit PopupDetailPane(ClipboardPopupViewModel& owner) : owner_(owner) {}
    PopupDetailPane(const PopupDetailPane&) = delete;
    PopupDetailPane& operator=(const PopupDetailPane&) = delete;

    bool isDetailPaneOpen() const;
    // The root showed or hid the detail pane: while shown it draws the selection too.
    void detailPaneVisibilityChanged(bool visible);
    // The pane's close button: the pane is closed and the window told to hide it.
    void closeDetailPane();
    // A text view of the pane took or let go of the keyboard.
    bool paneTextHoldsKeyboard() const;
    void paneTextKeyboardChanged(bool holds);
    // The window listens to show the detail pane.
    ChangeAnnouncer& showInfoRequests() const;
    // The window listens to close the detail pane.
    ChangeAnnouncer& hideInfoRequests() const;
    const std::optional<PopupHoverIdentity>& hoverPreviewIdentity() const;
    // The user dismissed the current hover card with Escape.
    bool hoverPreviewDismissed() const;
    // The card now shown; a new identity, or none, ends a dismissal.
    void hoverPreviewChanged(std::optional<PopupHoverIdentity> identity);
    // Dismisses the card on screen; false when none shows or it is already dismissed.
    bool dismissHoverPreviewIfShowing();
    // Selects the clip and opens the detail pane for it; nothing while the screen is watched.
    void showDetailsFromHover(const std::string& itemID);
    // `item` is asked for only when the answer needs it.
    PopupDetailActionPresence detailActionPresence(const std::function<std::optional<VelmoraItem>()>& item,
                                                   bool isDetailVisible);
    // The one-line caption of a clip's sync problem; none set: no clip has one.
    std::function<std::optional<std::string>(const std::string& itemID)>& syncIssueCaption() const;
    // The name of the computer a clip was copied on ("This computer" for this one);
    // none set: the pane names none.
    std::function<std::optional<std::string>(const VelmoraItem& item)>& originDeviceLabel() const;
    // The files behind file clips, resolved from the full payload, by clip id.
    OwnedPublished<std::map<std::string, std::vector<std::string>>, ClipboardPopupViewModel>& cachedDetailFileTargets()
        const;
    // Replaces the history's payload read for the pane's file targets when set.
    std::function<Task<std::optional<ClipboardData>>(std::string itemID)>& detailClipboardDataLoader() const;
    // Shows files in the previewer, and in the file manager; the desktop layer sets both.
    std::function<void(const std::vector<std::string>& paths)>& quickLookPresenter() const;
    std::function<void(const std::vector<std::string>& paths)>& finderRevealer() const;
    // What a leading "~" in a file clip's text stands for.
    std::filesystem::path& detailHomeFolder() const;
    std::vector<std::string> detailFileTargets(const VelmoraItem& item);
    Task<void> refreshDetailFileTargets(VelmoraItem item);
    // Answers where a clip came from (the sync layer's device names); none set: never shown.
    std::function<PopupOriginDeviceResolution(const VelmoraItem& item)>& originDeviceNames() const;
    PopupOriginDeviceResolution originDeviceResolution(const VelmoraItem& item) const;
    // The details and buttons under a clip's hover card; none while the screen
    // is watched or for a clip that is secret or shown redacted.
    std::optional<HoverCardMetadata> hoverCardMetadata(const VelmoraItem& item, bool isImage, bool isLink,
                                                       const std::vector<std::string>& resolvedFileURLs,
                                                       std::optional<PopupSize> imagePixelSize);
    // A button of the hover card, pressed for this clip; only the button's kind counts.
    void performHoverCardAction(const HoverCardAction& action, const std::string& itemID);

private:
    ClipboardPopupViewModel& owner_;
};

} // namespace velmora
