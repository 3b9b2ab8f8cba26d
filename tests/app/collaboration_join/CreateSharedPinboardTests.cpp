/*
 * Checks the create sheet's model alone, with a creator that records requests in place of the real
 * view model. The tests type into the sheet, start create() and look at three things: the request
 * that was sent, the state while it is under way, and whether the sheet closed or shows a message.
 * A failure is not thrown but read from the creator's errorMessage(), so the recorder can stage
 * one by setting a text.
 */
#include "app/collaboration/CreateSharedPinboardModel.hpp"
#include "app/collaboration/SharedPinboardCreator.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace create_shared_pinboard_tests {

// The view model's side of the sheet: records each request and, when told,
// fails it the way the view model does, through its error message.
class RecordingCreator final : public SharedPinboardCreator {
public:
    // Compared as a whole, so a test notices a wrong privacy flag as well as a wrong name or
    // description.
    struct Request {
        std::string name;
        std::optional<std::string> description;
        bool isPrivate;
        bool operator==(const Request&) const = default;
    };
    // The request is recorded whether or not it is going to fail, and the task ends normally in
    // both cases. A failure shows solely in the message, which the sheet has to read afterwards.
    Task<void> createPinboard(std::string name, std::optional<std::string> description, bool isPrivate) override {
        requests.push_back({std::move(name), std::move(description), isPrivate});
        if (failWith) message = failWith;
        co_return;
    }
    std::optional<std::string> errorMessage() const override { return message; }
    void clearErrorMessage() override { message.reset(); }

    std::vector<Request> requests;
    // Stays in force for later requests until a test resets it, whereas message is emptied by
    // clearErrorMessage().
    std::optional<std::string> failWith;
    std::optional<std::string> message;
};

class CreateSheet : public ::testing::Test {
protected:
    ManualClock clock;
    ManualExecutor main{clock};
    std::shared_ptr<RecordingCreator> creator = std::make_shared<RecordingCreator>();
    int creatorsMade = 0;
    int dismissals = 0;
    // The two callbacks are given by position: first the factory for the creator, then the
    // dismissal. The factory returns the same recorder at each call, so creatorsMade counts how
    // often the sheet asked, not how many objects exist.
    std::shared_ptr<CreateSharedPinboardModel> sheet = CreateSharedPinboardModel::make({
        [this] {
            ++creatorsMade;
            return std::static_pointer_cast<SharedPinboardCreator>(creator);
        },
        [this] { ++dismissals; },
    });

    // Runs one creation from start to end. Tests that look at the state in between spawn the task
    // themselves.
    void create() {
        auto handle = spawn(main, sheet->create());
        main.runUntilIdle();
        handle.result();
    }
};

TEST_F(CreateSheet, StartsFromTheDefaults) {
    EXPECT_EQ(sheet->name(), "");
    EXPECT_EQ(sheet->description(), "");
    EXPECT_EQ(sheet->selectedIcon(), "folder.badge.person.crop");
    EXPECT_EQ(sheet->selectedColor(), FolderColor::blue);
    EXPECT_EQ(sheet->shareSettings(), ShareSettings{});
    EXPECT_FALSE(sheet->isCreating());
    EXPECT_FALSE(sheet->errorMessage());
    // The name starts empty, and without a name there is nothing to create.
    EXPECT_FALSE(sheet->createEnabled());
    EXPECT_EQ(creatorsMade, 0) << "the view model is made when first needed";
}

TEST_F(CreateSheet, NameAndDescriptionAreTrimmedBeforeTheyAreSent) {
    struct Case {
        const char* name;
        std::string typedName;
        std::string typedDescription;
        bool createEnabled;
        std::optional<RecordingCreator::Request> sent;
    };
    // A case without an expected request is refused by the sheet itself, before the creator is
    // involved. For " \n Recipes\t " the creator must get "Recipes", while breaks inside the
    // description stay.
    const std::vector<Case> cases = {
        {"plain", "Recipes", "", true, RecordingCreator::Request{"Recipes", std::nullopt, true}},
        {"spaces and breaks around", " \n Recipes\t ", "  Our food \n", true,
         RecordingCreator::Request{"Recipes", "Our food", true}},
        {"blank description", "Recipes", "   \n", true, RecordingCreator::Request{"Recipes", std::nullopt, true}},
        {"inner line breaks kept", "Re cipes", "line one\nline two", true,
         RecordingCreator::Request{"Re cipes", "line one\nline two", true}},
        {"empty name", "", "desc", false, std::nullopt},
        {"blank name", " \n\t ", "desc", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One sheet and one recorder serve every case, so requests from the case before must go
        // first.
        creator->requests.clear();
        sheet->setName(c.typedName);
        sheet->setDescription(c.typedDescription);
        EXPECT_EQ(sheet->createEnabled(), c.createEnabled);
        create();
        if (c.sent) {
            ASSERT_EQ(creator->requests.size(), 1u);
            EXPECT_EQ(creator->requests[0], *c.sent);
            EXPECT_FALSE(sheet->errorMessage());
        } else {
            EXPECT_TRUE(creator->requests.empty());
            EXPECT_EQ(sheet->errorMessage(), std::optional<std::string>("Please enter a pinboard name"));
            EXPECT_FALSE(sheet->isCreating());
            // Without this the message would still be there when a following case checks that it
            // has none.
            sheet->dismissError();
        }
    }
    // Six attempts, four of them sent, share the one creator: the sheet keeps it after its first
    // use.
    EXPECT_EQ(creatorsMade, 1);
}

TEST_F(CreateSheet, SuccessDismissesAndFailureKeepsEverythingAndClearsTheViewModel) {
    sheet->setName("Recipes");
    sheet->selectIcon("leaf");
    sheet->selectColor(FolderColor::green);
    sheet->setAllowComments(false);
    creator->failWith = "No user available to create pinboard";

    // Spawned but not yet drained, so the checks below see the sheet in the middle of a creation.
    // Busy state and overlay must be in place before the executor has run anything.
    auto handle = spawn(main, sheet->create());
    EXPECT_TRUE(sheet->isCreating());
    EXPECT_FALSE(sheet->createEnabled());
    EXPECT_EQ(sheet->overlayMessage(), std::optional<std::string>("Creating pinboard..."));
    main.runUntilIdle();
    handle.result();
    EXPECT_FALSE(sheet->isCreating());
    EXPECT_EQ(sheet->errorMessage(), std::optional<std::string>("No user available to create pinboard"));
    EXPECT_FALSE(creator->message) << "the view model's message is cleared for the next attempt";
    // A failed creation must leave the sheet open with every choice intact, so the user can try
    // again without starting over.
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(sheet->name(), "Recipes");
    EXPECT_EQ(sheet->selectedIcon(), "leaf");
    EXPECT_EQ(sheet->selectedColor(), FolderColor::green);
    EXPECT_FALSE(sheet->shareSettings().allowComments);

    sheet->dismissError();
    // The recorder would otherwise fail the second attempt as well.
    creator->failWith.reset();
    create();
    EXPECT_FALSE(sheet->errorMessage()) << "the earlier message does not come back";
    // The failed attempt counts too, since the recorder notes a request before it fails it.
    EXPECT_EQ(creator->requests.size(), 2u);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(CreateSheet, CancelClosesAtOnceAndALateOutcomeIsNotShown) {
    sheet->setName("Recipes");
    // The creation is under way but unfinished when the sheet is cancelled.
    auto handle = spawn(main, sheet->create());
    sheet->cancel();
    EXPECT_EQ(dismissals, 1);
    main.runUntilIdle();
    handle.result();
    EXPECT_EQ(creator->requests.size(), 1u) << "the creation already started is not cancelled";
    // Still one: the creation succeeds after the cancel, and a success normally closes the sheet,
    // but it must not close it a second time.
    EXPECT_EQ(dismissals, 1);
}

TEST_F(CreateSheet, SettingsRowsAndTheirBindings) {
    // A fixed moment passed in as the present, so the suggested expiry can be compared exactly.
    const Date now(800000000);
    auto rows = sheet->settingsRows(now);
    EXPECT_FALSE(rows.showsReadOnlyLink);
    EXPECT_FALSE(rows.showsSharePassword);
    // With no date chosen the row suggests 30 days from now: 30 * 86400 = 2592000 seconds.
    EXPECT_EQ(rows.expirationShown, now.addingTimeInterval(2592000));
    EXPECT_EQ(rows.maxMembersField, "");

    // The read-only link row needs link sharing as well. Further down, switching link sharing off
    // hides the row although this setting stays on.
    sheet->setReadOnlyLinkEnabled(true);
    sheet->setLinkSharingEnabled(true);
    sheet->setPasswordProtected(true);
    sheet->setSharePassword("secret");
    sheet->setMaxMembers(12);
    sheet->setExpirationDate(Date(700000000)); // the past may be picked
    // The rows are a snapshot of the sheet, so they are taken again after the changes.
    rows = sheet->settingsRows(now);
    EXPECT_TRUE(rows.showsReadOnlyLink);
    EXPECT_TRUE(rows.showsSharePassword);
    EXPECT_EQ(rows.sharePasswordField, "secret");
    EXPECT_EQ(rows.maxMembersField, "12");
    EXPECT_EQ(rows.expirationShown, Date(700000000));

    // Hidden rows keep their values; an emptied field stores nothing.
    sheet->setLinkSharingEnabled(false);
    sheet->setPasswordProtected(false);
    EXPECT_FALSE(sheet->settingsRows(now).showsReadOnlyLink);
    EXPECT_TRUE(sheet->shareSettings().readOnlyLinkEnabled);
    EXPECT_EQ(sheet->sharePassword(), std::optional<std::string>("secret"));
    // An emptied field means no password, which is different from hiding the row, where "secret"
    // was kept.
    sheet->setSharePassword("");
    EXPECT_FALSE(sheet->sharePassword());
    sheet->setMaxMembers(std::nullopt);
    EXPECT_FALSE(sheet->shareSettings().maxMembers);
    EXPECT_EQ(sheet->settingsRows(now).maxMembersField, "");
    EXPECT_FALSE(sheet->shareSettings().sharePassword) << "the typed password never enters the settings";
}

TEST_F(CreateSheet, PreviewAndChoices) {
    struct Case {
        const char* name;
        std::string typedName;
        std::string typedDescription;
        CreateSharedPinboardModel::PreviewContent expected;
    };
    // The preview shows text as typed, unlike create(), which trims. Just a truly empty name
    // brings up the placeholder and sets the flag next to it: two spaces stay two spaces. An empty
    // description becomes none, while "Some " keeps its trailing space.
    for (const Case& c : std::vector<Case>{
             {"empty", "", "", {"Pinboard Name", true, std::nullopt, "star", FolderColor::red}},
             {"blank name shows as typed", "  ", "", {"  ", false, std::nullopt, "star", FolderColor::red}},
             {"name and description", " Ideas", "Some ", {" Ideas", false, "Some ", "star", FolderColor::red}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateSharedPinboardModel::preview(c.typedName, c.typedDescription, "star", FolderColor::red),
                  c.expected);
    }

    sheet->selectIcon("house");
    sheet->selectColor(FolderColor::gray);
    EXPECT_TRUE(sheet->iconChoice("house").selected);
    // This icon was selected at the start, so choosing another one must take the mark away from
    // it.
    EXPECT_FALSE(sheet->iconChoice("folder.badge.person.crop").selected);
    EXPECT_EQ(sheet->iconChoice("house").accessibilityLabel, "house");
    EXPECT_TRUE(sheet->colorChoice(FolderColor::gray).selected);
    EXPECT_FALSE(sheet->colorChoice(FolderColor::blue).selected);
    // The form without arguments draws on the sheet's current choices, where the one above was
    // given its values.
    EXPECT_EQ(sheet->preview().icon, "house");
    EXPECT_EQ(sheet->preview().color, FolderColor::gray);
    EXPECT_EQ(CreateSharedPinboardModel::colorLabel(FolderColor::red), "Red");
    EXPECT_EQ(CreateSharedPinboardModel::colorLabel(FolderColor::indigo), "Indigo");
    // The first icon offered is also the one a new sheet starts with.
    EXPECT_EQ(CreateSharedPinboardModel::availableIcons.front(), std::string("folder.badge.person.crop"));
    EXPECT_EQ(CreateSharedPinboardModel::availableIcons.back(), std::string("car"));
}

} // namespace create_shared_pinboard_tests
} // namespace velmora
