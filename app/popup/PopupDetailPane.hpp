#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupActionRoutes.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupListRoles.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class PopupDisplayList;
class PopupRowCaches;
class PopupClipActions;
class PopupHistory;
class PopupListPane;
class PopupSecretVerdicts;
struct ClipboardData;
struct HoverCardAction;
struct HoverCardMetadata;
struct PopupItemAction;
struct VelmoraItem;

// The detail pane beside the list and the hover card: whether the pane is open,
// the files behind a clip, where it was copied, the hover card's details and buttons.
// It owns that state and reaches the rest of the popup only through its ports;
// a view that shows this part of the popup is handed it and includes nothing of the rest.
class PopupDetailPane final : public PopupListDetailFiles {
public:
    template <typename T>
    using Observed = OwnedPublished<T, PopupDetailPane>;

    // What the pane reads and asks of the rest of the popup.
    struct Ports {
        Ports(Executor& mainExecutor, PopupHistory& popupHistory, PopupListPane& listPane, PopupSecretVerdicts& verdicts,
              PopupClipActions& actions, PopupActionRoutes& actionRoutes)
            : main(mainExecutor), history(popupHistory), list(listPane), secrets(verdicts), clipActions(actions),
              routes(actionRoutes) {}

        Executor& main;
        // Where a file clip's targets are checked; none: on the main executor.
        Executor* background = nullptr;
        // The loaded clips and their payloads.
        PopupHistory& history;
        // The pane shows the selected row (a hover card's clip is selected through it), the rows
        // shown and their secret verdicts, whether the screen is watched (clips are hidden then).
        PopupListPane& list;
        // The clip's preview is shown redacted; its secret may be shown or hidden.
        PopupSecretVerdicts& secrets;
        // Runs a clip's action (the hover card's pin, edit and copy buttons); opens a web address.
        PopupClipActions& clipActions;
        // Where the pane takes the action that shows a clip's details.
        PopupActionRoutes& routes;
    };

    explicit PopupDetailPane(Ports ports);
    ~PopupDetailPane();
    PopupDetailPane(const PopupDetailPane&) = delete;
    PopupDetailPane& operator=(const PopupDetailPane&) = delete;

    // The clip's category label for the pane: its content-rule category, else its
    // metadata's category, trimmed; none when empty or "Other" in any case.
    static std::optional<std::string> aiLabel(const VelmoraItem& item);

    bool isDetailPaneOpen() const { return isDetailPaneOpen_; }
    // The root showed or hid the detail pane: while shown it draws the selection too.
    void detailPaneVisibilityChanged(bool visible);
    // Opens the pane and tells the window to show it.
    void showDetailPane();
    // The pane's close button: the pane is closed and the window told to hide it.
    void closeDetailPane();
    // A text view of the pane took or let go of the keyboard.
    bool paneTextHoldsKeyboard() const { return paneTextHoldsKeyboard_; }
    void paneTextKeyboardChanged(bool holds) { paneTextHoldsKeyboard_ = holds; }
    // The window listens to show the detail pane.
    ChangeAnnouncer& showInfoRequests() { return showInfoRequests_; }
    // The window listens to close the detail pane.
    ChangeAnnouncer& hideInfoRequests() { return hideInfoRequests_; }
    const std::optional<PopupHoverIdentity>& hoverPreviewIdentity() const { return hoverPreviewIdentity_; }
    // The user dismissed the current hover card with Escape.
    bool hoverPreviewDismissed() const { return hoverPreviewDismissed_; }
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
    std::function<std::optional<std::string>(const std::string& itemID)>& syncIssueCaption() {
        return syncIssueCaption_;
    }
    // The name of the computer a clip was copied on ("This computer" for this one);
    // none set: the pane names none.
    std::function<std::optional<std::string>(const VelmoraItem& item)>& originDeviceLabel() {
        return originDeviceLabel_;
    }
    // The files behind file clips, resolved from the full payload, by clip id.
    Observed<std::map<std::string, std::vector<std::string>>>& cachedDetailFileTargets() {
        return cachedDetailFileTargets_;
    }
    // Forgets the files resolved for every clip.
    void forgetDetailFileTargets() override { cachedDetailFileTargets_.set({}); }
    // Replaces the history's payload read for the pane's file targets when set.
    std::function<Task<std::optional<ClipboardData>>(std::string itemID)>& detailClipboardDataLoader() {
        return detailClipboardDataLoader_;
    }
    // Shows files in the previewer, and in the file manager; the desktop layer sets both.
    std::function<void(const std::vector<std::string>& paths)>& quickLookPresenter() { return quickLookPresenter_; }
    std::function<void(const std::vector<std::string>& paths)>& finderRevealer() { return finderRevealer_; }
    // What a leading "~" in a file clip's text stands for.
    std::filesystem::path& detailHomeFolder() { return detailHomeFolder_; }
    std::vector<std::string> detailFileTargets(const VelmoraItem& item);
    Task<void> refreshDetailFileTargets(VelmoraItem item);
    // Answers where a clip came from (the sync layer's device names); none set: never shown.
    std::function<PopupOriginDeviceResolution(const VelmoraItem& item)>& originDeviceNames() {
        return originDeviceNames_;
    }
    PopupOriginDeviceResolution originDeviceResolution(const VelmoraItem& item) const;
    // The details and buttons under a clip's hover card; none while the screen
    // is watched or for a clip that is secret or shown redacted.
    std::optional<HoverCardMetadata> hoverCardMetadata(const VelmoraItem& item, bool isImage, bool isLink,
                                                       const std::vector<std::string>& resolvedFileURLs,
                                                       std::optional<PopupSize> imagePixelSize);
    // A button of the hover card, pressed for this clip; only the button's kind counts.
    void performHoverCardAction(const HoverCardAction& action, const std::string& itemID);

private:
    bool isScreenObserved() const;
    bool isSecret(const VelmoraItem& item);
    // The clip a hover card stands for: a listed row first, else any loaded clip.
    std::optional<VelmoraItem> hoverCardClip(const std::string& itemID) const;
    // Selects the clip's row when it is listed and not already the selection.
    void selectHoveredClip(const VelmoraItem& item);
    Task<void> presentHoverFileTargets(VelmoraItem item, bool reveal, std::weak_ptr<bool> alive);

    Ports ports_;
    bool isDetailPaneOpen_ = false;
    bool paneTextHoldsKeyboard_ = false;
    ChangeAnnouncer showInfoRequests_;
    ChangeAnnouncer hideInfoRequests_;
    std::optional<PopupHoverIdentity> hoverPreviewIdentity_;
    bool hoverPreviewDismissed_ = false;
    std::function<std::optional<std::string>(const std::string& itemID)> syncIssueCaption_;
    std::function<std::optional<std::string>(const VelmoraItem& item)> originDeviceLabel_;
    Observed<std::map<std::string, std::vector<std::string>>> cachedDetailFileTargets_;
    std::function<Task<std::optional<ClipboardData>>(std::string itemID)> detailClipboardDataLoader_;
    std::function<void(const std::vector<std::string>& paths)> quickLookPresenter_;
    std::function<void(const std::vector<std::string>& paths)> finderRevealer_;
    std::filesystem::path detailHomeFolder_;
    std::function<PopupOriginDeviceResolution(const VelmoraItem& item)> originDeviceNames_;
    const Logger logger_{"PopupDetailPane"};
    // Lets the pane's tasks find out whether it still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Showing a clip's details comes here for as long as the pane lives.
    ObservationToken showInfoRoute_;
    // The list forgets the files resolved here with the revealed secrets, for as long as the pane lives.
    ObservationToken listRole_;
};

} // namespace velmora
