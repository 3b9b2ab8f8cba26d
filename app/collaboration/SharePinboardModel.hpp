#pragma once

#include "app/collaboration/CollaborationAlert.hpp"
#include "app/collaboration/CollaborationShare.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class CollaborationManager;

// The share sheet of one shared pinboard without its widgets: the options of
// the next share link (editing, expiry day), its creation, the six-digit share
// code, and the pinboard's active links with their revocation.
//
// A new link is copied at once. A link lets whoever holds it into the
// pinboard, so it is copied concealed and cleared later, as the app copies
// every secret, and never logged; the share code is copied as it is.
//
// Main executor only. The widget starts the tasks with spawn(main, …) and
// re-reads on each announced change, the manager's included.
class SharePinboardModel : public std::enable_shared_from_this<SharePinboardModel> {
public:
    // Puts a text on the clipboard as the app's own write; the flag asks for
    // a concealed copy (the clipboard manager's copyToClipboard). Answers
    // whether the text was written.
    using CopyText = std::function<bool(const std::string& text, bool forceConceal)>;
    // A uniform whole number from 0 up to, not including, the bound.
    using DrawBelow = std::function<std::uint32_t(std::uint32_t bound)>;

    struct Sources {
        // None: no live collaboration service; no links are listed and
        // creating one fails as without a cloud container.
        CollaborationManager* collaborationManager = nullptr;
        const Clock* clock = nullptr; // required: the default expiry
        CopyText copy{};              // none: nothing is copied, and the sheet says so
        DrawBelow draw{};             // none: the system's random source
    };

    struct State {
        bool isSharing = false;
        // The last link made in this sheet; never shown.
        std::optional<std::string> shareURL;
        std::string shareCode;
        bool allowEdit = true;
        Date expirationDate; // seven calendar days after the sheet opened
        std::optional<std::string> shareError;
        // An inline line under the buttons: a copy that did not reach the
        // clipboard, or an action this build does not offer.
        std::optional<std::string_view> notice;
    };

    // Throws std::invalid_argument without a clock.
    static std::shared_ptr<SharePinboardModel> make(SharedPinboard pinboard, Sources sources);

    const State& state() const { return state_; }
    const SharedPinboard& pinboard() const { return pinboard_; }
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    void setAllowEdit(bool allow);
    void setExpirationDate(Date date);

    // Each time the sheet is shown: a new share code, then the active links reloaded.
    Task<void> appear();
    Task<void> loadActiveShares();
    // "Share Link": a new link each time, copied once made. Does nothing while one is being made.
    Task<void> shareLink();
    void copyShareCode();
    // "Show QR Code": this build draws no QR codes, so it says so.
    void showQRCode();
    // The notice's close button.
    void dismissNotice();
    Task<void> revokeShare(CollaborationShare share);
    // The alert's "OK".
    void acknowledgeError();

    // --- What the sheet shows -----------------------------------------------------------
    struct PinboardInfo {
        std::string name;
        std::string itemCountText;              // "3 items", never singular
        std::optional<std::string> description; // none when absent or empty
    };
    PinboardInfo pinboardInfo() const;

    struct ShareLinkButton {
        bool isEnabled = true;
        bool showsProgress = false;
    };
    ShareLinkButton shareLinkButton() const;
    // "Copy Share Code: " and the code; none while there is no code.
    std::optional<std::string> copyShareCodeTitle() const;

    struct ShareRow {
        std::string shareID;
        std::string expiresText;     // "Expires: " and the short date
        std::string_view badgeText;  // "Edit" / "View"
        std::string_view badgeColor; // orange / blue
    };
    // Under "Active Shares", in the manager's order; the section is absent while empty.
    std::vector<ShareRow> activeShareRows(const std::string& locale = {}, const std::string& timeZone = {}) const;
    // The manager's share behind a row, for its trash button.
    std::vector<CollaborationShare> activeShares() const;

    using Alert = CollaborationAlert;
    Alert errorAlert() const;

    static constexpr std::string_view navigationTitle = "Share Pinboard";
    static constexpr std::string_view copyFailedNotice = "Could not copy to the clipboard.";
    static constexpr std::string_view qrCodeUnavailableNotice = "QR codes are not available in this build.";

private:
    SharePinboardModel(SharedPinboard pinboard, Sources sources);
    void change(const std::function<void(State&)>& edit);
    std::string drawShareCode() const;
    void copy(const std::string& text, bool conceal);

    SharedPinboard pinboard_;
    Sources sources_;
    State state_;
    ChangeAnnouncer changes_;
    ObservationToken collaborationChanges_;
};

} // namespace velmora
