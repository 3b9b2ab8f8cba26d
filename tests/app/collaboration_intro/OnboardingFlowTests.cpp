/*
 * Exercises the collaboration onboarding sheet at three levels: pure functions called with literal
 * inputs, a live model driven through its pages and setup task, and the fixed texts of its pages.
 * Live tests share a fixture whose executor advances only when a test tells it to, so the state
 * between two turns of the setup task can be inspected. The model gets that executor, an in-memory
 * store and a dismissal callback, and is judged by what reaches the store and how often the
 * callback fires. The completion tests page to the form, fill it, spawn the task and then run the
 * executor.
 */
#include "app/collaboration/CollaborationOnboardingModel.hpp"
#include "app/collaboration/CollaborationOnboardingPages.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace collaboration_onboarding_tests {

using Model = CollaborationOnboardingModel;
using Row = Model::NavigationRow;

class CollaborationOnboardingTest : public ::testing::Test {
protected:
    // The model receives the address of main, the raw pointer of whatever store defaults holds
    // right now, and a callback that captures this. It must therefore be gone before the fixture
    // is, and a test that replaces defaults has to build its model afterwards.
    std::unique_ptr<Model> makeModel() {
        return std::make_unique<Model>(Model::Environment{&main, defaults.get(), [this] { ++dismissals; }});
    }
    // Meets all three completion conditions. The notifications toggle plays no part in them, so a
    // test that cares about it sets it separately.
    void fillValidForm(Model& model) {
        model.setUserName("Ada");
        model.setUserEmail("ada@example.org");
        model.setAgreeToTerms(true);
    }
    // Takes three steps from a fresh model. The loop ends only because next() moves forward on
    // each page before the form.
    void goToForm(Model& model) {
        while (model.page() != Model::Page::setup) model.next();
    }

    ManualClock clock;
    // Built on clock, which has to be declared first: members are constructed in declaration order
    // and destroyed in reverse.
    ManualExecutor main{clock};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // A count, not a flag, so closing a sheet twice can be told from closing it once.
    int dismissals = 0;
};

TEST(CollaborationOnboardingPresenters, TheNavigationRowFollowsThePageAndTheForm) {
    struct Case {
        int page;
        bool canComplete;
        Row expected;
    };
    const Row next{false, Row::Primary::next, "Next", true, 1.0};
    Row nextWithBack = next;
    nextWithBack.showsBack = true;
    // Whether the form can be completed makes no difference before the last page: page 0 gives the
    // same row either way. On page 3 it drives both the enabled state and the opacity, 0.45 or
    // 1.0.
    const std::vector<Case> cases{
        {0, false, next},
        {0, true, next},
        {1, false, nextWithBack},
        {2, true, nextWithBack},
        {3, false, {true, Row::Primary::completeSetup, "Complete Setup", false, 0.45}},
        {3, true, {true, Row::Primary::completeSetup, "Complete Setup", true, 1.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Model::navigationRow(c.page, c.canComplete), c.expected) << "page " << c.page;
    }
}

TEST(CollaborationOnboardingPresenters, EveryIndexOutsideTheIntroductionShowsTheForm) {
    // Out-of-range indexes fall forward to the form, negative ones too, so -1 gives setup and not
    // welcome.
    const std::vector<std::pair<int, Model::Page>> cases{
        {0, Model::Page::welcome}, {1, Model::Page::features}, {2, Model::Page::security},
        {3, Model::Page::setup},   {7, Model::Page::setup},    {-1, Model::Page::setup},
    };
    for (const auto& [index, page] : cases) EXPECT_EQ(Model::pageFor(index), page) << index;
}

TEST(CollaborationOnboardingPresenters, ReduceMotionChangesPagesWithAPlainFadeAndNoAnimation) {
    // Reduced motion yields no animation at all, not one of zero length, so callers have to check
    // the optional before reading it.
    const Model::PageChange reduced = Model::pageChange(true);
    EXPECT_FALSE(reduced.animation.has_value());
    EXPECT_EQ(reduced.transition, Model::PageChange::Transition::fade);

    const Model::PageChange full = Model::pageChange(false);
    ASSERT_TRUE(full.animation.has_value());
    EXPECT_EQ(*full.animation, OnboardingMotion::pageSlide());
    // Pins the number itself; the comparison with pageSlide() would still hold if both sides
    // changed together.
    EXPECT_EQ(full.animation->duration, 0.3);
    EXPECT_EQ(full.transition, Model::PageChange::Transition::slideFromTrailing);
}

TEST(CollaborationOnboardingPresenters, TheFormCompletesOnlyWithANameAnAddressAndTheTermsAgreed) {
    struct Case {
        std::string name;
        std::string email;
        bool agree;
        bool expected;
    };
    // Each rejected row breaks exactly one of the three conditions while the other two hold, so a
    // failure points at one rule. The address ending in a line break matters because some pattern
    // syntaxes let an end anchor match just before a final newline.
    const std::vector<Case> cases{
        {"Ada", "ada@example.org", true, true},
        {"Ada", "ada@example.org", false, false},
        {"", "ada@example.org", true, false},
        {"   ", "ada@example.org", true, false},
        {"\t\n", "ada@example.org", true, false},
        {"\u00a0\u3000", "ada@example.org", true, false}, // Unicode spaces are blank too
        {" Ada ", "ada@example.org", true, true},         // the name is only checked for blankness
        {std::string(5000, 'x'), "ada@example.org", true, true},
        {"Ada", "", true, false},
        {"Ada", "   ", true, false},
        // The address is matched as typed, not trimmed.
        {"Ada", " ada@example.org", true, false},
        {"Ada", "ada@example.org ", true, false},
        {"Ada", "ada@example.org\n", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Model::canCompleteSetup(c.name, c.email, c.agree), c.expected)
            << "'" << c.name << "' / '" << c.email << "' / " << c.agree;
    }
}

TEST(CollaborationOnboardingPresenters, TheAddressRuleIsLocalAtDomainDotLetters) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"ada@example.org", true},
        {"a.b_c%d+e-f@sub.example.co", true},
        {"ADA@EXAMPLE.ORG", true},
        {"ada@example.o", false},    // a one-letter final label
        {"ada@example.io", true},    // two letters are enough
        {"ada@example..org", true},  // two dots in a row pass in the domain
        {"ada@.org", false},         // nothing before the last dot
        {"ada@..org", true},         // but a dot is something
        {"ada@example.org1", false}, // digits in the final label
        {"ada@example", false},      // no dot after the at sign
        {"ada@org.", false},
        {"@example.org", false},
        {"ada@@example.org", false},
        {"ada@exa@mple.org", false},
        {"ad a@example.org", false},
        {"ad\u00e9@example.org", false}, // letters outside A to Z, anywhere
        {"ada@ex\u00e4mple.org", false},
        {"ada@example.\u00f6rg", false},
        {"ada@exam_ple.org", false}, // "_" only in the local part
        {"ada", false},
        {"", false},
    };
    for (const auto& [email, expected] : cases) EXPECT_EQ(Model::isEmailAddress(email), expected) << email;
}

TEST_F(CollaborationOnboardingTest, APresentationStartsOnTheWelcomePageWithTheFormEmpty) {
    // Stored as the opposite of the expected toggle, so the true read further down cannot have
    // come from the store.
    defaults->set(Model::notificationsEnabledKey, false);
    auto model = makeModel();

    EXPECT_EQ(model->currentPage(), 0);
    EXPECT_EQ(model->page(), Model::Page::welcome);
    EXPECT_FALSE(model->navigationRow().showsBack);
    EXPECT_EQ(model->navigationRow().primaryTitle, "Next");
    EXPECT_TRUE(model->userName().empty());
    EXPECT_TRUE(model->userEmail().empty());
    EXPECT_FALSE(model->agreeToTerms());
    EXPECT_TRUE(model->enableNotifications()); // not read from the store
    EXPECT_FALSE(model->isSettingUp());
    EXPECT_FALSE(model->errorMessage().has_value());
}

TEST_F(CollaborationOnboardingTest, NextAndBackWalkTheFourPagesAndStopAtTheEnds) {
    auto model = makeModel();
    int announced = 0;
    auto watch = model->observeChanges([&] { ++announced; });

    model->back();
    EXPECT_EQ(model->currentPage(), 0);
    // Going back from the first page is a no-op that observers do not hear about.
    EXPECT_EQ(announced, 0);

    // Setup appears twice because the fourth next() stays on the form. That call announces
    // nothing, so four calls give three announcements.
    const std::vector<Model::Page> forward{Model::Page::features, Model::Page::security, Model::Page::setup,
                                           Model::Page::setup};
    for (Model::Page expected : forward) {
        model->next();
        EXPECT_EQ(model->page(), expected);
    }
    EXPECT_EQ(model->currentPage(), 3);
    EXPECT_EQ(announced, 3);

    model->setUserName("Ada");
    model->back();
    model->back();
    EXPECT_EQ(model->page(), Model::Page::features);
    model->next();
    model->next();
    EXPECT_EQ(model->userName(), "Ada"); // the form survives paging
}

TEST_F(CollaborationOnboardingTest, AgreeingToTheTermsEnablesCompleteSetupAtOnce) {
    auto model = makeModel();
    goToForm(*model);
    EXPECT_FALSE(model->navigationRow().primaryEnabled);
    EXPECT_EQ(model->navigationRow().primaryOpacity, 0.45);

    model->setUserName("Ada");
    model->setUserEmail("ada@example.org");
    EXPECT_FALSE(model->canCompleteSetup());
    // The row is read straight after this setter, with the executor never run, so the button state
    // must follow synchronously.
    model->setAgreeToTerms(true);
    EXPECT_TRUE(model->navigationRow().primaryEnabled);
    EXPECT_EQ(model->navigationRow().primaryOpacity, 1.0);
}

TEST_F(CollaborationOnboardingTest, CompletingStoresTheNotificationsChoiceThenClosesTheSheet) {
    struct Case {
        std::optional<bool> storedBefore;
        bool toggle;
    };
    // Covers an empty store, an overwrite in each direction and false over false. In the first
    // case the toggle is set to the value it already starts with, and the key must still be
    // written.
    const std::vector<Case> cases{{std::nullopt, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        // Replaced before makeModel(), which takes the raw pointer. The previous iteration's model
        // is already destroyed here, so nothing is left pointing at the old store.
        defaults = UserDefaults::makeInMemory();
        if (c.storedBefore) defaults->set(Model::notificationsEnabledKey, *c.storedBefore);
        dismissals = 0;
        auto model = makeModel();
        goToForm(*model);
        fillValidForm(*model);
        model->setEnableNotifications(c.toggle);

        auto handle = spawn(main, model->completeSetup());
        // The first turn shows the overlay and stores the choice, then gives up the executor.
        main.runOne();
        EXPECT_TRUE(model->isSettingUp());
        EXPECT_EQ(dismissals, 0);
        // Presence is asserted apart from the value, so a stored false cannot be confused with a
        // key that was never written.
        ASSERT_TRUE(defaults->objectForKey(Model::notificationsEnabledKey).has_value());
        EXPECT_EQ(defaults->boolForKey(Model::notificationsEnabledKey), c.toggle);

        main.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        EXPECT_FALSE(model->isSettingUp());
        EXPECT_EQ(dismissals, 1);
        EXPECT_FALSE(model->errorMessage().has_value());
        // Nothing else is kept: the name and address stay out of the store.
        EXPECT_EQ(defaults->dictionaryRepresentation().size(), 1u);
    }

    // The next presentation starts with the toggle on whatever was stored.
    EXPECT_TRUE(makeModel()->enableNotifications());
}

TEST_F(CollaborationOnboardingTest, AFormThatCannotBeCompletedStoresNothingAndStaysOpen) {
    auto model = makeModel();
    goToForm(*model);
    model->setUserName("Ada");
    model->setUserEmail("ada@example.o");
    model->setAgreeToTerms(true);

    // completeSetup() is called directly, past the disabled button, so it has to check the form
    // itself. Only the one-letter final label is wrong here.
    spawn(main, model->completeSetup());
    main.runUntilIdle();

    EXPECT_FALSE(defaults->objectForKey(Model::notificationsEnabledKey).has_value());
    EXPECT_FALSE(model->isSettingUp());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(CollaborationOnboardingTest, ASetupTaskOutlivingItsSheetTouchesNothing) {
    auto model = makeModel();
    goToForm(*model);
    fillValidForm(*model);
    auto handle = spawn(main, model->completeSetup());
    main.runOne();
    // The task is suspended after its first turn when its model is destroyed. On resuming it has
    // to notice that, finish normally and skip the dismissal.
    model.reset();

    main.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(dismissals, 0);
}

TEST(CollaborationOnboardingPages, TheCardsHoldTheirRowsInOrder) {
    const auto& welcome = CollaborationOnboardingPages::welcomeRows();
    // Fatal on mismatch, because indexing past the end of a shorter list would be undefined
    // behaviour.
    ASSERT_EQ(welcome.size(), 3u);
    EXPECT_EQ(welcome[1], (FeatureRow{"Real-time Collaboration", "Instant sync across all team members"}));

    std::vector<std::string> cardTitles;
    for (const auto& card : CollaborationOnboardingPages::featureCards()) cardTitles.push_back(card.title);
    EXPECT_EQ(cardTitles,
              (std::vector<std::string>{"Shared Pinboards", "Role-Based Access", "Real-time Sync", "Audit Trail"}));

    const auto& security = CollaborationOnboardingPages::securityFeatures();
    ASSERT_EQ(security.size(), 5u);
    EXPECT_EQ(security[3].row(), (FeatureRow{"Retention & Access Controls",
                                             "Configurable age cleanup and password-protected exports shorten how "
                                             "long items are kept and tighten access. This is not a certification."}));
    EXPECT_EQ(security.back().title, "Audit Logging");
}

TEST(CollaborationOnboardingPages, NoTextPromisesHardwareOrCloudServicesThisDesktopLacks) {
    std::vector<std::string> texts{
        CollaborationOnboardingPages::welcomeTitle, CollaborationOnboardingPages::welcomeSubhead,
        CollaborationOnboardingPages::featuresTitle, CollaborationOnboardingPages::securityTitle};
    for (const auto& row : CollaborationOnboardingPages::welcomeRows()) {
        texts.push_back(row.title);
        texts.push_back(row.description);
    }
    for (const auto& card : CollaborationOnboardingPages::featureCards()) {
        texts.push_back(card.title);
        texts.push_back(card.description);
        // Cards carry a list of short feature lines besides title and description, and those are
        // searched as well.
        texts.insert(texts.end(), card.features.begin(), card.features.end());
    }
    for (const auto& feature : CollaborationOnboardingPages::securityFeatures()) {
        texts.push_back(feature.title);
        texts.push_back(feature.description);
    }
    for (const std::string& text : texts) {
        // The search is case-sensitive and matches inside words: "Mac" would also reject
        // "Machine", but not "machine".
        for (const char* word : {"Secure Enclave", "iCloud", "Touch ID", "CloudKit", "Keychain", "Mac"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << text;
        }
    }
}

} // namespace collaboration_onboarding_tests
} // namespace velmora::testing
