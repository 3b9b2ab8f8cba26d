/*
 * Holds the browser's view state and derives what the window shows from that state and the two
 * managers. The constructor checks its sources, then subscribes to both managers, so their changes
 * and the model's own go out through one announcer. The list query, sections and status line are
 * computed afresh on each call. Sheets and selection change through two setters, which the
 * toolbar, the welcome buttons, the detail binding, the setup task and the join report share.
 */
#include "app/collaboration/SharedPinboardModel.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationViewModel.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace

SharedPinboardModel::SharedPinboardModel(Sources sources, std::optional<Uuid> initialPinboardID)
    : sources_(std::move(sources)), initialPinboardID_(initialPinboardID) {
    if (!sources_.main) throw std::invalid_argument("The shared pinboards window needs the main executor");
    if (!sources_.collaborationManager)
        throw std::invalid_argument("The shared pinboards window needs the collaboration manager");
    if (!sources_.invitationManager)
        throw std::invalid_argument("The shared pinboards window needs the invitation manager");
    // Resolved before the view model is made below, which is handed the same clock; from here on
    // clock_ is not null.
    clock_ = sources_.clock ? sources_.clock : &systemClock();
    timeFormatter_ = std::make_unique<DateFormatter>(DateFormatter::Style::none, DateFormatter::Style::shortStyle,
                                                     sources_.locale, sources_.timeZone);
    // Both observers capture this, which stays valid because the model can't be copied or moved
    // and keeps the tokens as members.
    collaborationChanges_ = sources_.collaborationManager->observeChanges([this] { changes_.announce(); });
    invitationChanges_ = sources_.invitationManager->observeChanges([this] { changes_.announce(); });
    if (sources_.viewModelDependencies) {
        viewModel_ = CollaborationViewModel::make(*sources_.viewModelDependencies, *sources_.main, clock_);
    }
}

// Defaulted here because the header only forward-declares DateFormatter, and the unique_ptr needs
// the complete type to delete it.
SharedPinboardModel::~SharedPinboardModel() = default;

Date SharedPinboardModel::now() const {
    return Date::fromTimePoint(clock_->wallNow());
}

bool SharedPinboardModel::isShowing(PinboardBrowserSheet sheet) const {
    switch (sheet) {
    case PinboardBrowserSheet::createPinboard:
        return showingCreatePinboard_;
    case PinboardBrowserSheet::joinPinboard:
        return showingInviteModal_;
    case PinboardBrowserSheet::collaborationSettings:
        return showingSettingsModal_;
    case PinboardBrowserSheet::collaborationOnboarding:
        return showingCollaborationOnboarding_;
    }
    return false;
}

// The announcement comes before the store, as in the other setters, so an observer that read the
// model during the announcement would still get the old value. The flags are independent: showing
// one sheet doesn't clear another's.
void SharedPinboardModel::setShowing(PinboardBrowserSheet sheet, bool showing) {
    changes_.announce();
    switch (sheet) {
    case PinboardBrowserSheet::createPinboard:
        showingCreatePinboard_ = showing;
        break;
    case PinboardBrowserSheet::joinPinboard:
        showingInviteModal_ = showing;
        break;
    case PinboardBrowserSheet::collaborationSettings:
        showingSettingsModal_ = showing;
        break;
    case PinboardBrowserSheet::collaborationOnboarding:
        showingCollaborationOnboarding_ = showing;
        break;
    }
}

std::string SharedPinboardModel::unavailableNotice(std::string_view feature) {
    return std::string(feature) + " isn't available in this build.";
}

std::string_view SharedPinboardModel::feature(PinboardBrowserSheet sheet) {
    switch (sheet) {
    case PinboardBrowserSheet::createPinboard:
        return "Creating a pinboard";
    case PinboardBrowserSheet::joinPinboard:
        return "Joining a pinboard";
    case PinboardBrowserSheet::collaborationSettings:
        return "The collaboration settings window";
    case PinboardBrowserSheet::collaborationOnboarding:
        return "The collaboration introduction";
    }
    return "This window";
}

// An entry that opens nothing is accepted and changes nothing, without an announcement.
void SharedPinboardModel::choose(const PinboardToolbarEntry& entry) {
    if (entry.opens) setShowing(*entry.opens, true);
}

void SharedPinboardModel::choose(const PinboardWelcomeContent::Button& button) {
    setShowing(button.opens, true);
}

void SharedPinboardModel::setSelectedPinboard(std::optional<SharedPinboard> pinboard) {
    changes_.announce();
    selectedPinboard_ = std::move(pinboard);
}

void SharedPinboardModel::setSearchText(std::string text) {
    changes_.announce();
    searchText_ = std::move(text);
}

void SharedPinboardModel::setFilterOption(PinboardFilter filter) {
    changes_.announce();
    filterOption_ = filter;
}

void SharedPinboardModel::setSortOption(PinboardSortOption sort) {
    changes_.announce();
    sortOption_ = sort;
}

PinboardListQuery SharedPinboardModel::listQuery() const {
    PinboardListQuery query;
    query.searchText = searchText_;
    query.filter = filterOption_;
    query.sort = sortOption_;
    // With no current user the query keeps its default currentUserId.
    if (auto user = sources_.collaborationManager->currentUser()) query.currentUserId = user->id;
    query.now = now();
    query.locale = sources_.locale;
    return query;
}

std::vector<PinboardSidebarSection> SharedPinboardModel::sidebarSections() const {
    const auto& manager = *sources_.collaborationManager;
    return PinboardSidebarSection::make(manager.ownedPinboards(), manager.sharedPinboards(),
                                        sources_.invitationManager->receivedInvitations(), listQuery());
}

CollaborationStatusLine SharedPinboardModel::statusLine() const {
    const auto& manager = *sources_.collaborationManager;
    return CollaborationStatusLine::make(manager.isSyncing(), manager.isCollaborationEnabled(), manager.lastSyncDate(),
                                         *timeFormatter_);
}

// The binding needs a selection at the start, since that record becomes the fallback for reads. If
// A is selected when it is made, get returns A; after B is selected it returns B; once the
// selection is emptied it returns A again, not B.
std::optional<SharedPinboardModel::PinboardBinding>
SharedPinboardModel::selectionBinding(SelectionBinding selection, std::weak_ptr<CollaborationManager> manager) {
    auto selected = selection.get();
    if (!selected) return std::nullopt;
    PinboardBinding binding;
    binding.get = [selection, remembered = std::move(*selected)] {
        auto current = selection.get();
        return current ? *current : remembered;
    };
    // The manager is held weakly so the binding doesn't keep it alive; if it is gone, the write
    // still reaches the selection.
    binding.set = [selection, manager = std::move(manager)](SharedPinboard pinboard) {
        selection.set(pinboard);
        if (auto live = manager.lock()) (void)live->applyLocalPinboardEdit(pinboard);
    };
    return binding;
}

// Both functions capture this, so the binding may be used only while the model lives. Writing goes
// through setSelectedPinboard and so announces the edit.
std::optional<SharedPinboardModel::PinboardBinding> SharedPinboardModel::detailBinding() {
    SelectionBinding selection{[this] { return selectedPinboard_; },
                               [this](std::optional<SharedPinboard> pinboard) { setSelectedPinboard(std::move(pinboard)); }};
    return selectionBinding(std::move(selection), sources_.collaborationManager);
}

std::optional<SharedPinboard> SharedPinboardModel::findPinboard(const Uuid& id) const {
    const auto& manager = *sources_.collaborationManager;
    for (const auto& pinboard : manager.sharedPinboards()) {
        if (pinboard.id == id) return pinboard;
    }
    for (const auto& pinboard : manager.ownedPinboards()) {
        if (pinboard.id == id) return pinboard;
    }
    return std::nullopt;
}

Task<void> SharedPinboardModel::setupCollaboration() {
    return setupWork(alive_, this, sources_.collaborationManager);
}

// Static, with its state passed in as parameters, so that running it doesn't depend on the model
// still existing. The shared pointer keeps the manager alive across the await, and model may be
// dereferenced only after the alive check.
Task<void> SharedPinboardModel::setupWork(std::weak_ptr<bool> alive, SharedPinboardModel* model,
                                          std::shared_ptr<CollaborationManager> manager) {
    auto sync = manager->syncCollaborationData();
    // If the sync throws, the exception leaves here and neither the initial selection nor the
    // introduction follows.
    co_await std::move(sync);
    // The model holds the only strong reference to the flag, so the weak pointer expires with the
    // model.
    if (alive.expired()) co_return;
    if (model->initialPinboardID_) {
        if (auto found = model->findPinboard(*model->initialPinboardID_)) model->setSelectedPinboard(std::move(found));
    }
    if (!manager->isCollaborationEnabled()) model->setShowing(PinboardBrowserSheet::collaborationOnboarding, true);
}

void SharedPinboardModel::pinboardJoined(const Uuid& pinboardId) {
    setShowing(PinboardBrowserSheet::joinPinboard, false);
    if (auto found = findPinboard(pinboardId)) setSelectedPinboard(std::move(found));
}

} // namespace velmora
