#pragma once

#include "app/collaboration/CollaborationStatusLine.hpp"
#include "app/collaboration/PinboardBinding.hpp"
#include "app/collaboration/PinboardBrowserSheet.hpp"
#include "app/collaboration/PinboardFilter.hpp"
#include "app/collaboration/PinboardListOrdering.hpp"
#include "app/collaboration/PinboardSidebarSection.hpp"
#include "app/collaboration/PinboardSortOption.hpp"
#include "app/collaboration/PinboardToolbarEntry.hpp"
#include "app/collaboration/PinboardWelcomeContent.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class CollaborationManager;
class CollaborationViewModel;
class DateFormatter;
class Executor;
class InvitationManager;

// The shared pinboards browser without its widgets: the sidebar's search,
// filter, sort and selection, the sheet flags, the sections and the status
// line built from the two managers, the detail column's choice between the
// selected pinboard and the welcome view, and the appearance and on-joined
// actions. It announces its own changes and every change of either manager,
// so a widget observing it redraws from the managers' current state.
//
// Main executor only. The managers outlive the model; a task it hands out
// that is still running when the model goes does nothing more after its
// await.
class SharedPinboardModel {
public:
    struct Sources {
        Executor* main = nullptr;                                     // required
        std::shared_ptr<CollaborationManager> collaborationManager{}; // required
        InvitationManager* invitationManager = nullptr;               // required
        // The bundle the window's collaboration view model is made from;
        // none: the window runs without one.
        std::optional<ViewModelDependencies> viewModelDependencies{};
        // None: the system clock.
        const Clock* clock = nullptr;
        // For the status line's time and the name order; empty: the process default.
        std::string locale{};
        std::string timeZone{};
    };

    // A two-way binding to the browser's selection.
    struct SelectionBinding {
        std::function<std::optional<SharedPinboard>()> get;
        std::function<void(std::optional<SharedPinboard>)> set;
    };
    // The binding the detail view edits its pinboard through.
    using PinboardBinding = velmora::PinboardBinding;

    // Throws std::invalid_argument naming a missing source.
    SharedPinboardModel(Sources sources, std::optional<Uuid> initialPinboardID);
    ~SharedPinboardModel();
    SharedPinboardModel(const SharedPinboardModel&) = delete;
    SharedPinboardModel& operator=(const SharedPinboardModel&) = delete;

    // --- View state --------------------------------------------------------------------
    const std::optional<Uuid>& initialPinboardID() const { return initialPinboardID_; }
    const std::optional<SharedPinboard>& selectedPinboard() const { return selectedPinboard_; }
    const std::string& searchText() const { return searchText_; }
    PinboardFilter filterOption() const { return filterOption_; }
    PinboardSortOption sortOption() const { return sortOption_; }
    bool isShowing(PinboardBrowserSheet sheet) const;
    const std::shared_ptr<CollaborationViewModel>& viewModel() const { return viewModel_; }

    // The list's selection (the whole record of the chosen row).
    void setSelectedPinboard(std::optional<SharedPinboard> pinboard);
    void setSearchText(std::string text);
    void setFilterOption(PinboardFilter filter);
    void setSortOption(PinboardSortOption sort);
    // Opening and closing a sheet.
    void setShowing(PinboardBrowserSheet sheet, bool showing);
    void choose(const PinboardToolbarEntry& entry);
    void choose(const PinboardWelcomeContent::Button& button);

    // --- What the window shows ----------------------------------------------------------
    std::vector<PinboardSidebarSection> sidebarSections() const;
    PinboardListQuery listQuery() const;
    CollaborationStatusLine statusLine() const;
    // The selected pinboard's binding; none: the welcome view.
    std::optional<PinboardBinding> detailBinding();
    static PinboardWelcomeContent welcome() { return PinboardWelcomeContent::make(); }
    static std::vector<PinboardToolbarEntry> toolbarMenu() { return PinboardToolbarEntry::menu(); }

    // What a control shows when the window it opens is not part of this build: the feature and
    // " isn't available in this build.".
    static std::string unavailableNotice(std::string_view feature);
    // "Creating a pinboard", "Joining a pinboard", "The collaboration settings window", "The collaboration
    // introduction".
    static std::string_view feature(PinboardBrowserSheet sheet);
    static constexpr const char* detailFeature = "The pinboard's detail view";
    static constexpr const char* shareFeature = "Sharing a pinboard";
    static constexpr const char* membersFeature = "Managing members";

    // None while the selection holds nothing. Reading gives the selection's
    // pinboard, or the one selected when the binding was made once the
    // selection has emptied; writing stores the selection, then hands the
    // pinboard to the manager's local edit (whether it found it is not used).
    static std::optional<PinboardBinding> selectionBinding(SelectionBinding selection,
                                                           std::weak_ptr<CollaborationManager> manager);

    // --- Actions -------------------------------------------------------------------------
    // Each time the content comes on screen: one sync, then the initial
    // pinboard (shared list first) and, with collaboration off, the
    // introduction.
    Task<void> setupCollaboration();
    // The join sheet's report: closes it and selects the joined pinboard
    // when the manager lists it.
    void pinboardJoined(const Uuid& pinboardId);

    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

private:
    static Task<void> setupWork(std::weak_ptr<bool> alive, SharedPinboardModel* model,
                                std::shared_ptr<CollaborationManager> manager);
    // Shared list first, then owned; first match in list order.
    std::optional<SharedPinboard> findPinboard(const Uuid& id) const;
    Date now() const;

    Sources sources_;
    const Clock* clock_;
    std::unique_ptr<DateFormatter> timeFormatter_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ChangeAnnouncer changes_;
    ObservationToken collaborationChanges_;
    ObservationToken invitationChanges_;
    std::shared_ptr<CollaborationViewModel> viewModel_;

    std::optional<Uuid> initialPinboardID_;
    std::optional<SharedPinboard> selectedPinboard_;
    bool showingCreatePinboard_ = false;
    bool showingInviteModal_ = false;
    bool showingSettingsModal_ = false;
    std::string searchText_;
    PinboardFilter filterOption_ = PinboardFilter::all;
    PinboardSortOption sortOption_ = PinboardSortOption::lastModified;
    bool showingCollaborationOnboarding_ = false;
};

} // namespace velmora
