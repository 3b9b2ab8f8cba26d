#pragma once

#include "app/collaboration/CollaborationLabelValueRow.hpp"
#include "app/collaboration/User.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CollaborationManager;
class CollaborationManagerFactory;
class CollaborationManagerProtocol;

// The collaboration account sheet without its widgets: the current collaboration user's profile
// and how many shared pinboards the user owns and has been given. It owns its manager, chosen
// once when it is made (the container's when that is a full manager, else a new one of its own),
// and shows nothing while that manager has no current user.
//
// Main executor only. Observers are told before each change of the manager's state; re-read on
// the next turn of the main executor.
class AccountDetailsModel {
public:
    static constexpr const char* title = "Account Details";
    static constexpr const char* doneTitle = "Done";
    static constexpr const char* profileHeader = "Profile";
    static constexpr const char* statisticsHeader = "Statistics";
    // Without a current user the sheet has no form, title or "Done"; it says why it is empty and
    // how it closes instead of showing a blank pane.
    static constexpr const char* emptySymbol = "person.circle";
    static constexpr const char* emptyHeadline = "No collaboration account";
    static constexpr const char* emptyCaption = "Press Esc or close this window to go back.";

    struct Sources {
        // The application's collaboration manager; required.
        CollaborationManagerProtocol* containerManager = nullptr;
        // Makes the sheet's own manager when the container's is not a full one; required.
        const CollaborationManagerFactory* managers = nullptr;
        // The locale's date and time; a plain ISO 8601 text when none is given.
        std::function<std::string(Date)> formatDateTime{};
        // Closes the sheet; none: nothing to close.
        std::function<void()> dismiss{};
    };

    // The sheet's form; none while there is no current user (no form, title or "Done").
    struct Content {
        std::vector<CollaborationLabelValueRow> profile;    // "Name", "Email", "User ID"
        std::vector<CollaborationLabelValueRow> statistics; // "Member Since", "Owned Pinboards", "Shared With Me"
        bool operator==(const Content&) const = default;
    };
    static std::optional<Content> content(const std::optional<User>& user, std::size_t ownedPinboards,
                                          std::size_t sharedPinboards,
                                          const std::function<std::string(Date)>& formatDateTime);

    // Throws std::invalid_argument naming a missing source.
    explicit AccountDetailsModel(Sources sources);

    const std::shared_ptr<CollaborationManager>& manager() const { return manager_; }
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    std::optional<Content> content() const;
    // "Done".
    void done() const;

private:
    Sources sources_;
    std::shared_ptr<CollaborationManager> manager_;
    ChangeAnnouncer changes_;
    ObservationToken managerWatch_;
};

} // namespace velmora
