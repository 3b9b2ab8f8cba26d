/*
 * Checks the model behind the pinboard browser window: its sidebar sections, status line,
 * selection, sheets and notices. The model reads the lists of a collaboration manager and an
 * invitation manager and keeps the window's own state, such as search text, filter and selected
 * pinboard. Setup runs a sync, which can select the initial pinboard or open the introduction, and
 * edits in the detail view travel back through a binding. Sections and the status line are also
 * tested on their own through their static make functions, without any manager.
 */
#include "app/collaboration/SharedPinboardModel.hpp"

#include "app/collaboration/CollaborationViewModel.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "tests/app/collaboration_browser/BrowserFixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace shared_pinboard_model_tests {

using testing::collaboration_browser::BrowserFixture;

class SharedPinboardModelTest : public BrowserFixture {
protected:
    // Gives the model a plain pointer to the fixture's invitation manager; the tests keep their
    // models in local variables, so these are gone before the fixture. The view model dependencies
    // stay unset, which leaves the model without a view model.
    std::unique_ptr<SharedPinboardModel> makeModel(std::optional<Uuid> initial = std::nullopt) {
        SharedPinboardModel::Sources sources;
        sources.main = &main;
        sources.collaborationManager = manager;
        sources.invitationManager = invitations.get();
        sources.clock = &clock;
        // A fixed locale and time zone make the last sync text independent of the machine that
        // runs the tests.
        sources.locale = "de";
        sources.timeZone = "UTC";
        return std::make_unique<SharedPinboardModel>(std::move(sources), initial);
    }

    static std::vector<std::string> titles(const std::vector<PinboardSidebarSection>& sections) {
        std::vector<std::string> result;
        for (const auto& section : sections) result.push_back(section.title);
        return result;
    }

    std::unique_ptr<InvitationManager> invitations = makeInvitations(false);
};

TEST_F(SharedPinboardModelTest, ANewWindowShowsNoSectionsAndTheWelcome) {
    auto model = makeModel();
    EXPECT_EQ(model->filterOption(), PinboardFilter::all);
    EXPECT_EQ(model->sortOption(), PinboardSortOption::lastModified);
    EXPECT_TRUE(model->searchText().empty());
    EXPECT_FALSE(model->selectedPinboard());
    for (auto sheet : {PinboardBrowserSheet::createPinboard, PinboardBrowserSheet::joinPinboard,
                       PinboardBrowserSheet::collaborationSettings, PinboardBrowserSheet::collaborationOnboarding}) {
        EXPECT_FALSE(model->isShowing(sheet));
    }
    EXPECT_TRUE(model->sidebarSections().empty());
    EXPECT_FALSE(model->detailBinding());
    EXPECT_FALSE(model->viewModel());
}

TEST_F(SharedPinboardModelTest, SectionsFollowTheirManagerListsNotWhatIsLeftOfThem) {
    signIn(ada);
    seed({pinboardBy(ada, "Mine"), sharedWithAda("Theirs")});
    // Ended one second ago, so the invitation is in the manager's list but can no longer be
    // offered.
    auto lapsed = invitationFor(ada, pinboardBy(bo), -1);
    invitations->setReceivedInvitations({lapsed});
    auto model = makeModel();

    EXPECT_EQ(titles(model->sidebarSections()),
              (std::vector<std::string>{"My Pinboards", "Shared with Me", "Pending Invitations"}));
    // The search empties both pinboard sections, while the invitation section is empty because its
    // one entry has lapsed. All three titles remain, since a section depends on the manager's list
    // before anything is filtered out.
    model->setSearchText("nothing matches");
    const auto sections = model->sidebarSections();
    EXPECT_EQ(titles(sections), (std::vector<std::string>{"My Pinboards", "Shared with Me", "Pending Invitations"}));
    for (const auto& section : sections) {
        EXPECT_TRUE(section.pinboards.empty()) << section.title;
        EXPECT_TRUE(section.invitations.empty()) << section.title;
    }
}

TEST_F(SharedPinboardModelTest, EachSectionIsFilteredOnItsOwn) {
    signIn(ada);
    seed({pinboardBy(ada, "Mine"), sharedWithAda("Theirs")});
    auto model = makeModel();
    struct Case {
        PinboardFilter filter;
        std::vector<std::string> mine;
        std::vector<std::string> shared;
    };
    for (const auto& c : {Case{PinboardFilter::all, {"Mine"}, {"Theirs"}},
                          Case{PinboardFilter::myPinboards, {"Mine"}, {}},
                          Case{PinboardFilter::sharedWithMe, {}, {"Theirs"}}}) {
        model->setFilterOption(c.filter);
        const auto sections = model->sidebarSections();
        // Stops the test before the indexing below. The count stays at 2 even when the filter
        // leaves one of the sections without rows.
        ASSERT_EQ(sections.size(), 2u);
        std::vector<std::string> mine;
        std::vector<std::string> shared;
        for (const auto& row : sections[0].pinboards) mine.push_back(row.name);
        for (const auto& row : sections[1].pinboards) shared.push_back(row.name);
        EXPECT_EQ(mine, c.mine) << label(c.filter);
        EXPECT_EQ(shared, c.shared) << label(c.filter);
    }
}

TEST(PinboardSidebarSectionTest, EachSectionShowsWhileItsListHoldsAnything) {
    SharedPinboard pinboard;
    pinboard.name = "Board";
    PinboardInvitation answered;
    // Already answered, so it will not be offered, yet it still makes its section appear.
    answered.status = InvitationStatus::declined;
    struct Case {
        bool owned;
        bool shared;
        bool received;
        std::vector<PinboardSidebarSection::Kind> expected;
    };
    using K = PinboardSidebarSection::Kind;
    const std::vector<Case> cases{
        {false, false, false, {}},
        {true, false, false, {K::myPinboards}},
        {false, true, false, {K::sharedWithMe}},
        {false, false, true, {K::pendingInvitations}},
        {true, false, true, {K::myPinboards, K::pendingInvitations}},
        {true, true, true, {K::myPinboards, K::sharedWithMe, K::pendingInvitations}},
    };
    for (const auto& c : cases) {
        // Each flag puts one entry in its list or none, so the expected kinds follow directly from
        // the flags, in the fixed order own, shared, invitations.
        const auto sections = PinboardSidebarSection::make(
            c.owned ? std::vector<SharedPinboard>{pinboard} : std::vector<SharedPinboard>{},
            c.shared ? std::vector<SharedPinboard>{pinboard} : std::vector<SharedPinboard>{},
            c.received ? std::vector<PinboardInvitation>{answered} : std::vector<PinboardInvitation>{}, {});
        std::vector<K> kinds;
        for (const auto& section : sections) kinds.push_back(section.kind);
        EXPECT_EQ(kinds, c.expected) << c.owned << c.shared << c.received;
    }
}

TEST(PinboardSidebarSectionTest, OffersOnlyPendingUnexpiredInvitationsInTheManagersOrder) {
    const Date now(800000000);
    auto invitation = [&](InvitationStatus status, double endsIn, const char* message) {
        PinboardInvitation value;
        value.id = Uuid::random();
        value.status = status;
        value.expiresAt = now.addingTimeInterval(endsIn);
        value.message = message;
        return value;
    };
    // Only the first and the last qualify: the second ends exactly now and the third is answered.
    // The order stays as received, although the one ending in 1 second would come before the one
    // ending in 60 if they were sorted by their end.
    const std::vector<PinboardInvitation> received{
        invitation(InvitationStatus::pending, 60, "later"), invitation(InvitationStatus::pending, 0, "ends now"),
        invitation(InvitationStatus::accepted, 60, "answered"), invitation(InvitationStatus::pending, 1, "first")};
    PinboardListQuery query;
    query.now = now;
    // Search text narrows pinboards only; if it applied to invitations too, both messages would
    // vanish from the result.
    query.searchText = "does not apply";
    const auto sections = PinboardSidebarSection::make({}, {}, received, query);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].kind, PinboardSidebarSection::Kind::pendingInvitations);
    std::vector<std::optional<std::string>> messages;
    for (const auto& offered : sections[0].invitations) messages.push_back(offered.message);
    EXPECT_EQ(messages, (std::vector<std::optional<std::string>>{"later", "first"}));
}

TEST(CollaborationStatusLineTest, SaysWhetherCollaborationIsConnectedOrSyncing) {
    const DateFormatter time(DateFormatter::Style::none, DateFormatter::Style::shortStyle, "de", "UTC");
    // The remainder of 1800000000 divided by the 86400 seconds of a day is 28800, which is 8
    // hours.
    const Date lastSync = Date::fromTimeIntervalSince1970(1'800'000'000); // 08:00 UTC
    struct Case {
        bool syncing;
        bool enabled;
        std::optional<Date> lastSync;
        CollaborationStatusLine expected;
    };
    // Syncing comes before the switch: the second case is switched off and still says Syncing.
    // Only the switch decides between Connected and Offline, and the last sync text appears
    // whenever there is a date, whatever the state.
    const std::vector<Case> cases{
        {true, true, std::nullopt, {true, std::nullopt, PinboardTint::secondary, "Syncing...", std::nullopt}},
        {true, false, lastSync, {true, std::nullopt, PinboardTint::secondary, "Syncing...", "Last sync: 08:00"}},
        {false, true, lastSync,
         {false, "checkmark.circle.fill", PinboardTint::green, "Connected", "Last sync: 08:00"}},
        {false, false, std::nullopt,
         {false, "exclamationmark.triangle.fill", PinboardTint::orange, "Offline", std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollaborationStatusLine::make(c.syncing, c.enabled, c.lastSync, time), c.expected)
            << c.syncing << c.enabled;
    }
}

TEST_F(SharedPinboardModelTest, StatusLineReadsTheLiveManager) {
    auto model = makeModel();
    EXPECT_EQ(model->statusLine().text, "Offline");
    signIn(ada);
    // The sync date comes from this setup, so the line is compared before and after it.
    run(model->setupCollaboration());
    const auto line = model->statusLine();
    EXPECT_EQ(line.text, "Connected");
    ASSERT_TRUE(manager->lastSyncDate());
    EXPECT_EQ(line.lastSyncText, "Last sync: 08:00");
}

TEST_F(SharedPinboardModelTest, TheFirstSyncSelectsTheInitialPinboard) {
    signIn(ada);
    const auto mine = pinboardBy(ada, "Mine");
    const auto theirs = sharedWithAda("Theirs");
    // Saved to the database and not yet in the manager's lists, so the model has nothing to select
    // until its first sync has fetched them.
    for (const auto& pinboard : {mine, theirs}) run(manager->savePinboardToCloudKit(pinboard));

    auto model = makeModel(theirs.id);
    EXPECT_FALSE(model->selectedPinboard());
    run(model->setupCollaboration());
    ASSERT_TRUE(model->selectedPinboard());
    EXPECT_EQ(model->selectedPinboard()->id, theirs.id);
    EXPECT_FALSE(model->isShowing(PinboardBrowserSheet::collaborationOnboarding));

    // The initial id is looked up among the user's own pinboards as well as among the shared ones.
    auto ownModel = makeModel(mine.id);
    run(ownModel->setupCollaboration());
    ASSERT_TRUE(ownModel->selectedPinboard());
    EXPECT_EQ(ownModel->selectedPinboard()->id, mine.id);

    auto unknown = makeModel(Uuid::random());
    // An initial id that matches nothing must leave an existing selection alone instead of
    // clearing it.
    unknown->setSelectedPinboard(mine);
    run(unknown->setupCollaboration());
    ASSERT_TRUE(unknown->selectedPinboard());
    EXPECT_EQ(unknown->selectedPinboard()->id, mine.id);
}

TEST_F(SharedPinboardModelTest, WithCollaborationOffTheIntroductionOpensAfterEverySync) {
    auto model = makeModel();
    // Nobody is signed in here, so collaboration is off when the sync ends.
    run(model->setupCollaboration());
    EXPECT_TRUE(model->isShowing(PinboardBrowserSheet::collaborationOnboarding));
    // Closing the introduction is not remembered: the next setup opens it again as long as
    // collaboration stays off.
    model->setShowing(PinboardBrowserSheet::collaborationOnboarding, false);
    run(model->setupCollaboration());
    EXPECT_TRUE(model->isShowing(PinboardBrowserSheet::collaborationOnboarding));
}

TEST_F(SharedPinboardModelTest, ASetupOutlivingItsWindowChangesNothing) {
    auto model = makeModel();
    auto setup = spawn(main, model->setupCollaboration());
    // The model goes away while its setup is still outstanding. The drain then lets the task
    // finish, which it must do without reaching for the destroyed model.
    model.reset();
    drain();
    EXPECT_TRUE(setup.isDone());
    // Asking for the result brings up an exception the task may have ended with, which isDone
    // alone would not reveal.
    EXPECT_NO_THROW(setup.result());
}

TEST_F(SharedPinboardModelTest, WritesThroughTheDetailBindingReachTheManager) {
    signIn(ada);
    const auto mine = pinboardBy(ada, "Mine");
    seed({mine});
    auto model = makeModel();
    // Selects the manager's own copy, so its id matches when the edit is written back.
    model->setSelectedPinboard(manager->ownedPinboards().front());
    auto binding = model->detailBinding();
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->get().name, "Mine");

    auto edited = binding->get();
    edited.name = "Renamed";
    // One write has two targets: the selection and the entry with the same id in the manager's
    // list.
    binding->set(edited);
    ASSERT_TRUE(model->selectedPinboard());
    EXPECT_EQ(model->selectedPinboard()->name, "Renamed");
    EXPECT_EQ(manager->ownedPinboards().front().name, "Renamed");

    // An edit the manager does not hold is still stored as the selection.
    auto stranger = pinboardBy(bo, "Stranger");
    // The manager has no entry with this id, so the write changes the selection alone and adds
    // nothing to the list.
    binding->set(stranger);
    EXPECT_EQ(model->selectedPinboard()->name, "Stranger");
    EXPECT_EQ(manager->ownedPinboards().front().name, "Renamed");

    model->setSelectedPinboard(std::nullopt);
    // With no selection left, reading falls back to the pinboard captured when the binding was
    // made. That is Mine, not the later Renamed or Stranger, so a view still holding the binding
    // has something to show.
    EXPECT_EQ(binding->get().name, "Mine"); // the pinboard selected when it was made
    EXPECT_FALSE(model->detailBinding());
}

TEST_F(SharedPinboardModelTest, JoiningClosesTheSheetAndSelectsTheJoinedPinboard) {
    signIn(ada);
    const auto theirs = sharedWithAda("Theirs");
    seed({theirs});
    auto model = makeModel();
    model->setShowing(PinboardBrowserSheet::joinPinboard, true);
    // An id that neither list holds still closes the sheet, but there is nothing to select.
    model->pinboardJoined(Uuid::random());
    EXPECT_FALSE(model->isShowing(PinboardBrowserSheet::joinPinboard));
    EXPECT_FALSE(model->selectedPinboard());

    // Opened again, because the first join has closed it and the next check would otherwise prove
    // nothing.
    model->setShowing(PinboardBrowserSheet::joinPinboard, true);
    model->pinboardJoined(theirs.id);
    EXPECT_FALSE(model->isShowing(PinboardBrowserSheet::joinPinboard));
    ASSERT_TRUE(model->selectedPinboard());
    EXPECT_EQ(model->selectedPinboard()->id, theirs.id);
}

TEST_F(SharedPinboardModelTest, MenuAndWelcomeButtonsOpenTheirSheets) {
    const auto menu = SharedPinboardModel::toolbarMenu();
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0], (PinboardToolbarEntry{"Create Pinboard", "plus.rectangle.on.folder",
                                            PinboardBrowserSheet::createPinboard}));
    EXPECT_EQ(menu[1], (PinboardToolbarEntry{"Join by Invitation", "person.badge.plus",
                                            PinboardBrowserSheet::joinPinboard}));
    EXPECT_TRUE(menu[2].isDivider());
    EXPECT_EQ(menu[3], (PinboardToolbarEntry{"Collaboration Settings", "gearshape",
                                            PinboardBrowserSheet::collaborationSettings}));
    for (const auto& entry : menu) {
        // A divider opens no sheet, so its opens must not be dereferenced below.
        if (entry.isDivider()) continue;
        // A new model for each entry, so that a sheet opened by an earlier entry cannot make the
        // check pass.
        auto model = makeModel();
        model->choose(entry);
        EXPECT_TRUE(model->isShowing(*entry.opens)) << entry.title;
        model->setShowing(*entry.opens, false);
        EXPECT_FALSE(model->isShowing(*entry.opens)) << entry.title;
    }

    const auto welcome = SharedPinboardModel::welcome();
    EXPECT_EQ(welcome.buttons[0].opens, PinboardBrowserSheet::createPinboard);
    EXPECT_EQ(welcome.buttons[1].opens, menu[1].opens); // the same join sheet as the menu's
    auto model = makeModel();
    // The welcome buttons go through the same choose call as the menu entries, so both ways lead
    // to the same sheet state.
    model->choose(welcome.buttons[1]);
    EXPECT_TRUE(model->isShowing(PinboardBrowserSheet::joinPinboard));
    EXPECT_EQ(welcome.highlights[0].title, "End-to-End Encrypted");
    EXPECT_EQ(welcome.highlights[2].icon, "icloud.and.arrow.up");
}

TEST(SharedPinboardModelNoticeTest, NamesWhatIsMissingFromTheBuild) {
    const std::vector<std::pair<PinboardBrowserSheet, std::string>> sheets{
        {PinboardBrowserSheet::createPinboard, "Creating a pinboard isn't available in this build."},
        {PinboardBrowserSheet::joinPinboard, "Joining a pinboard isn't available in this build."},
        {PinboardBrowserSheet::collaborationSettings, "The collaboration settings window isn't available in this build."},
        {PinboardBrowserSheet::collaborationOnboarding,
         "The collaboration introduction isn't available in this build."}};
    for (const auto& [sheet, text] : sheets) {
        // Each sheet maps to a feature, and the notice is built from that. The detail view is no
        // sheet, so its feature is passed directly after the loop.
        EXPECT_EQ(SharedPinboardModel::unavailableNotice(SharedPinboardModel::feature(sheet)), text);
    }
    EXPECT_EQ(SharedPinboardModel::unavailableNotice(SharedPinboardModel::detailFeature),
              "The pinboard's detail view isn't available in this build.");
}

TEST_F(SharedPinboardModelTest, AnnouncesTheManagersChanges) {
    auto model = makeModel();
    int told = 0;
    // The token is held for the whole test, so the same observer hears both managers.
    auto token = model->observeChanges([&] { ++told; });
    manager->setCollaborationEnabled(true);
    // Checked without a drain: the notice arrives during the manager's call, and one change gives
    // exactly one notice.
    EXPECT_EQ(told, 1);
    invitations->setReceivedInvitations({invitationFor(ada, pinboardBy(bo))});
    EXPECT_EQ(told, 2);
}

TEST_F(SharedPinboardModelTest, MakesTheWindowsViewModelOnce) {
    SharedPinboardModel::Sources sources;
    sources.main = &main;
    sources.collaborationManager = manager;
    sources.invitationManager = invitations.get();
    sources.clock = &clock;
    // Setting this is what gives the window a view model; makeModel leaves it out, which is why
    // the test of a new window finds none.
    sources.viewModelDependencies = ViewModelDependencies{};
    SharedPinboardModel model(std::move(sources), std::nullopt);
    ASSERT_TRUE(model.viewModel());
    // The new view model posts its clearing and its first load, so the loading flag settles only
    // once these have run.
    drain();
    EXPECT_FALSE(model.viewModel()->isLoading());
    EXPECT_FALSE(model.viewModel()->isCollaborationEnabled());
}

TEST_F(SharedPinboardModelTest, RefusesMissingSources) {
    SharedPinboardModel::Sources sources;
    sources.main = &main;
    sources.collaborationManager = manager;
    // The invitation manager was not set, and the constructor itself throws, so no half-built
    // model exists afterwards.
    EXPECT_THROW(SharedPinboardModel(sources, std::nullopt), std::invalid_argument);
}

} // namespace shared_pinboard_model_tests
} // namespace velmora
