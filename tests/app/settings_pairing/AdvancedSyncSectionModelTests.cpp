/*
 * Checks what the advanced sync settings section shows and how it reacts to the user. The first
 * tests are pure: they build a Model::Inputs value by hand and compare the item list that
 * Model::items derives from it. The later ones drive a live model over the harness's fakes: a test
 * performs an action or reports a session state, drains the main queue where work may be pending,
 * then reads the items again. The fakes keep links, sessions and runtimes in order of creation, so
 * index 0 belongs to the first attempt and index 1 to the second.
 */
#include "app/sync/peer/AdvancedSyncSectionModel.hpp"
#include "app/sync/LocalPairingStrings.hpp"
#include "tests/app/settings_pairing/PairingSectionFakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Model = AdvancedSyncSectionModel;
using ItemID = Model::ItemID;
using Style = Model::TextStyle;
using Action = Model::Action;
using Phase = LocalPeerPairingController::Phase;
using PairingState = MultipeerPairingSession::State;
using testing::PairingControllerHarness;
using testing::SyncLogCapture;

// Keeps order and duplicates, so comparing its result checks the sequence of rows as well as which
// ones are present.
std::vector<ItemID> idsOf(const std::vector<Model::Item>& items) {
    std::vector<ItemID> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// Returns a reference into the vector passed in. With a temporary such as model->items(), the
// result may be used within the same full expression, but binding it to a named reference would
// leave it dangling.
const Model::Item& itemOf(const std::vector<Model::Item>& items, ItemID id) {
    const auto found =
        std::find_if(items.begin(), items.end(), [id](const Model::Item& item) { return item.id == id; });
    // Throwing makes a missing row fail the test, where dereferencing end() would be undefined
    // behaviour. Tests therefore also use this lookup as a check that the row exists.
    if (found == items.end()) throw std::runtime_error("item not shown");
    return *found;
}

// Turns on local pairing and leaves the other inputs at their defaults. The expected lists in the
// phase table hold no webDAV row, so they depend on that switch being off by default.
Model::Inputs pairingInputs(Phase phase) {
    Model::Inputs inputs;
    inputs.switches.localPairing = true;
    inputs.phase = std::move(phase);
    return inputs;
}

TEST(AdvancedSyncSectionItemsTest, EachSwitchBringsItsOwnPart) {
    // One row per combination of the two switches. With both on, the WebDAV row comes after the
    // pairing rows.
    struct Case {
        bool localPairing{false};
        bool webDAV{false};
        bool shown{false};
        std::vector<ItemID> ids{};
    };
    const std::vector<Case> cases{
        {false, false, false, {}},
        {false, true, true, {ItemID::webDAV}},
        {true, false, true, {ItemID::intro, ItemID::showCode, ItemID::joinPrompt, ItemID::joinCode, ItemID::join}},
        {true,
         true,
         true,
         {ItemID::intro, ItemID::showCode, ItemID::joinPrompt, ItemID::joinCode, ItemID::join, ItemID::webDAV}},
    };
    for (const auto& c : cases) {
        Model::Inputs inputs = pairingInputs(Phase::idle());
        // Replaces both switches, including the localPairing that pairingInputs has just turned
        // on, so the first two rows really run with pairing off.
        inputs.switches = {c.localPairing, c.webDAV};
        EXPECT_EQ(Model::isShown(inputs.switches), c.shown) << c.localPairing << c.webDAV;
        EXPECT_EQ(idsOf(Model::items(inputs)), c.ids) << c.localPairing << c.webDAV;
    }

    Model::Inputs webDAVOnly;
    webDAVOnly.switches.webDAV = true;
    // front() needs a non-empty list. The table's second case has shown that these switches give
    // one item, the WebDAV row.
    const auto row = Model::items(webDAVOnly).front();
    EXPECT_EQ(row.kind, Model::ItemKind::settingsRow);
    EXPECT_EQ(row.text, "WebDAV / Nextcloud");
    EXPECT_EQ(row.subtitle, "Self-hosted end-to-end sync for teams running their own server.");
    EXPECT_EQ(row.controlTitle, "Configure\u2026");
    EXPECT_EQ(row.identifier, "settings.sync.webdav-configure-button");
    EXPECT_EQ(row.action, Action::configureWebDAV);
}

TEST(AdvancedSyncSectionItemsTest, WhatEachPhaseShows) {
    struct Case {
        const char* name{nullptr};
        Model::Inputs inputs{};
        std::vector<ItemID> ids{};
    };
    // These inputs share the advertising phase and differ in their data. With a code and no sasHex
    // the waiting row shows; adding sasHex puts verification and codesMatch in its place; without
    // a code the code row is left out.
    Model::Inputs waiting = pairingInputs(Phase::advertising());
    waiting.pairingCode = "004217";
    Model::Inputs verifying = waiting;
    verifying.sasHex = "0a1b2c3d4e5f";
    Model::Inputs withoutCode = pairingInputs(Phase::advertising());
    // Leaves the phase unset, which stands for having no controller. It shares the linkUnavailable
    // row with Phase::linkUnavailable() but gets no tryAgain.
    Model::Inputs noController;
    noController.switches.localPairing = true;
    // Checks below pick rows by position: 3 is paired, 4 is failed and 5 is link unavailable.
    // Inserting a row before these means changing those indices.
    const std::vector<Case> cases{
        {"waiting", waiting, {ItemID::intro, ItemID::code, ItemID::waiting, ItemID::stop}},
        {"verifying", verifying, {ItemID::intro, ItemID::code, ItemID::verification, ItemID::codesMatch, ItemID::stop}},
        {"no code", withoutCode, {ItemID::intro, ItemID::waiting, ItemID::stop}},
        {"paired",
         pairingInputs(Phase::paired("studio-computer", "0a1b2c3d4e5f")),
         {ItemID::intro, ItemID::pairedWith, ItemID::pairedVerification, ItemID::pairAnother}},
        {"failed",
         pairingInputs(Phase::failed("Too many failed pairing attempts. Wait a minute and try again.")),
         {ItemID::intro, ItemID::failed, ItemID::tryAgain}},
        {"link unavailable",
         pairingInputs(Phase::linkUnavailable()),
         {ItemID::intro, ItemID::linkUnavailable, ItemID::tryAgain}},
        // Without a controller nothing can be started from the section.
        {"no controller", noController, {ItemID::intro, ItemID::linkUnavailable}},
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(Model::items(c.inputs)), c.ids) << c.name;

    const auto shown = Model::items(verifying);
    // The code has to travel as text: read as a number, 004217 would come out as 4217 and no
    // longer match what the other computer expects.
    EXPECT_EQ(itemOf(shown, ItemID::code).text, "004217") << "the code keeps its leading zeros";
    EXPECT_EQ(itemOf(shown, ItemID::code).style, Style::pairingCode);
    EXPECT_TRUE(itemOf(shown, ItemID::code).selectable);
    EXPECT_EQ(itemOf(shown, ItemID::code).identifier, "settings.sync.local-pairing-code");
    EXPECT_EQ(itemOf(shown, ItemID::verification).text, "Verification code: 0a1b2c3d4e5f");
    EXPECT_EQ(itemOf(shown, ItemID::verification).style, Style::monospaced);
    EXPECT_TRUE(itemOf(shown, ItemID::verification).selectable);
    EXPECT_EQ(itemOf(shown, ItemID::verification).identifier, "settings.sync.local-pairing-sas");
    // The ampersand is part of the compared text, so moving it to another letter or dropping it
    // fails here.
    EXPECT_EQ(itemOf(shown, ItemID::codesMatch).text, "Codes &Match");
    EXPECT_EQ(itemOf(shown, ItemID::codesMatch).identifier, "settings.sync.local-pairing-confirm");
    EXPECT_EQ(itemOf(shown, ItemID::stop).text, "S&top");
    EXPECT_EQ(itemOf(shown, ItemID::stop).identifier, "settings.sync.local-pairing-stop");

    const auto paired = Model::items(cases[3].inputs);
    EXPECT_EQ(itemOf(paired, ItemID::pairedWith).text, "Paired with studio-computer.");
    EXPECT_EQ(itemOf(paired, ItemID::pairedVerification).text, "Verification code: 0a1b2c3d4e5f");
    // The wording equals that of the verification row shown while comparing, but this row has no
    // identifier, so a search for settings.sync.local-pairing-sas does not find it once paired.
    EXPECT_EQ(itemOf(paired, ItemID::pairedVerification).identifier, "");
    EXPECT_EQ(itemOf(paired, ItemID::pairAnother).action, Action::pairAnother);
    EXPECT_EQ(itemOf(paired, ItemID::pairAnother).identifier, "");

    const auto failed = Model::items(cases[4].inputs);
    EXPECT_EQ(itemOf(failed, ItemID::failed).text, "Too many failed pairing attempts. Wait a minute and try again.");
    EXPECT_EQ(itemOf(failed, ItemID::failed).style, Style::critical);
    EXPECT_EQ(itemOf(failed, ItemID::failed).identifier, "settings.sync.local-pairing-failed");
    EXPECT_EQ(itemOf(failed, ItemID::tryAgain).action, Action::tryAgain);
    EXPECT_EQ(itemOf(Model::items(cases[5].inputs), ItemID::linkUnavailable).identifier,
              "settings.sync.local-pairing-link-unavailable");

    const auto idle = Model::items(pairingInputs(Phase::idle()));
    EXPECT_EQ(itemOf(idle, ItemID::intro).style, Style::helpSecondary);
    EXPECT_EQ(itemOf(idle, ItemID::showCode).text, "&Show Code");
    EXPECT_EQ(itemOf(idle, ItemID::showCode).identifier, "settings.sync.local-pairing-start");
    EXPECT_EQ(itemOf(idle, ItemID::joinCode).identifier, "settings.sync.local-pairing-join-code");
    // The text field carries the join action itself, so joining does not depend on the separate
    // join row alone.
    EXPECT_EQ(itemOf(idle, ItemID::joinCode).action, Action::join);
}

TEST(AdvancedSyncSectionItemsTest, PeersNeedingRepairFollowTheRepairText) {
    // Three phases with quite different rows, to show that the repair warning stays directly below
    // the intro whatever follows it.
    for (const Phase& phase : {Phase::idle(), Phase::advertising(), Phase::failed("x")}) {
        Model::Inputs inputs = pairingInputs(phase);
        inputs.peersNeedingRepair = {"desk", "laptop", "studio"};
        const auto items = Model::items(inputs);
        // Must be an ASSERT: items[1] below would read past the end of a shorter list, and an
        // EXPECT would let the test go on to it.
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[1].id, ItemID::needsRepair);
        // The names are joined with a comma and a space, in the order in which they were given.
        EXPECT_EQ(items[1].text, "These computers must be paired again: desk, laptop, studio");
        EXPECT_EQ(items[1].style, Style::critical);
        EXPECT_EQ(items[1].identifier, "settings.sync.local-pairing-needs-repair");
    }
}

TEST(AdvancedSyncSectionItemsTest, EveryKeyHasItsOwnWords) {
    for (const char* key :
         {LocalPairingStrings::introKey, LocalPairingStrings::needsRepairKey, LocalPairingStrings::showCodeKey,
          LocalPairingStrings::verificationCodeKey, LocalPairingStrings::codesMatchKey, LocalPairingStrings::waitingKey,
          LocalPairingStrings::stopKey, LocalPairingStrings::pairedWithKey, LocalPairingStrings::pairAnotherKey,
          LocalPairingStrings::tryAgainKey, LocalPairingStrings::linkUnavailableKey, LocalPairingStrings::joinPromptKey,
          LocalPairingStrings::joinPlaceholderKey, LocalPairingStrings::joinKey, LocalPairingStrings::forgetKey}) {
        // A key without words comes back unchanged, as the last check of this test shows. Text
        // equal to its key therefore means that the entry is missing.
        const std::string text = LocalPairingStrings::localized(key);
        EXPECT_NE(text, key);
        EXPECT_EQ(text.find("Mac"), std::string::npos) << text;
    }
    EXPECT_EQ(LocalPairingStrings::localized("settings.sync.local_pairing.unknown"),
              "settings.sync.local_pairing.unknown");
}

// Joins the pairing harness to a model whose switches and controller the test can reach. The
// model's callbacks capture the fixture, so a test changes what the model sees by assigning to
// switches.
class AdvancedSyncSectionModelTest : public ::testing::Test, protected PairingControllerHarness {
protected:
    // Hands the model a factory rather than a controller. The fixture's controller pointer stays
    // null until the model calls that factory, so a test must draw or act before it looks at
    // controller->phase. The pointer is shared, so the test and the model see the same object.
    std::unique_ptr<Model> makeModel() {
        return std::make_unique<Model>(
            main, [this] { return switches; },
            [this] {
                controller = makeController();
                return controller;
            });
    }
    // Drains the main queue before reading, so the list reflects work that earlier calls had
    // queued. Plain idsOf(model->items()) shows the state without that step.
    std::vector<ItemID> shownBy(Model& model) {
        main.runUntilIdle();
        return idsOf(model.items());
    }

    // Both parts start switched on, which is why the expected lists in the fixture's tests end
    // with the webDAV row unless a test turns it off.
    Model::Switches switches{true, true};
    std::shared_ptr<LocalPeerPairingController> controller;
};

TEST_F(AdvancedSyncSectionModelTest, TheControllerIsMadeOnceWhenThePairingBlockFirstShows) {
    switches.localPairing = false;
    auto model = makeModel();
    // Drawing with the pairing switch off must not call the factory; the counter on the next line
    // proves it.
    EXPECT_EQ(idsOf(model->items()), std::vector<ItemID>{ItemID::webDAV});
    EXPECT_EQ(controllersMade, 0);
    model->perform(Action::showCode); // not offered while the switch is off
    EXPECT_EQ(controllersMade, 0);

    switches.localPairing = true; // read again at every drawing
    EXPECT_EQ(model->items().front().id, ItemID::intro);
    // A second drawing with the switch on, to show that the controller is reused and the count
    // stays at 1.
    model->items();
    EXPECT_EQ(controllersMade, 1);
    EXPECT_EQ(model->initialFocus(), ItemID::joinCode);
}

TEST_F(AdvancedSyncSectionModelTest, ShowingACodeThroughToPaired) {
    needRepair({"old-desk"});
    auto model = makeModel();
    SyncLogCapture log;
    // The counter is compared with "greater than" further down, so an action may announce more
    // than one change without breaking the test.
    const auto before = model->changes.get();
    EXPECT_EQ(shownBy(*model)[1], ItemID::needsRepair);

    model->perform(Action::showCode);
    main.runUntilIdle();
    EXPECT_GT(model->changes.get(), before) << "the view hears of every change";
    auto items = model->items();
    // No pairing is saved in this test, yet pairedComputers is listed beside needsRepair: the
    // computer named in needRepair is enough to bring both rows.
    EXPECT_EQ(idsOf(items), (std::vector<ItemID>{ItemID::intro, ItemID::needsRepair, ItemID::pairedComputers,
                                                 ItemID::code, ItemID::waiting, ItemID::stop, ItemID::webDAV}));
    // The code is not known in advance, so it is read from its row, then used to check that the
    // row stays the same and that the code never reaches the log.
    const std::string code = itemOf(items, ItemID::code).text;
    EXPECT_TRUE(MultipeerPairingCoordinator::isValidPairingCode(code)) << code;
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].role, MultipeerPairingSession::Role::advertiser);
    // While a code is showing there is no join field to type in, so nothing takes the focus.
    EXPECT_EQ(model->initialFocus(), std::nullopt);

    // The runtime has a verification code to compare.
    runtimes[0]->shownSAS = Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    // This state carries no verification code; the report makes the section pick it up from the
    // runtime. The six bytes become twelve lowercase hex digits, each byte padded to two, so 0x0a
    // gives "0a".
    report(PairingState{PairingState::AwaitingRemoteSalt{}});
    items = model->items();
    EXPECT_EQ(itemOf(items, ItemID::verification).text, "Verification code: 0a1b2c3d4e5f");
    EXPECT_EQ(itemOf(items, ItemID::code).text, code);

    // Has to be set before codesMatch is performed, because this is what the fake runtime answers
    // when the confirmation reaches it.
    runtimes[0]->confirmResult = pairedWith("studio-computer", Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f});
    model->perform(Action::codesMatch);
    main.runUntilIdle();
    EXPECT_EQ(runtimes[0]->confirmations, 1);
    items = model->items();
    EXPECT_EQ(itemOf(items, ItemID::pairedWith).text, "Paired with studio-computer.");
    // Reaching the paired phase stops the link that served the attempt, and does so once.
    EXPECT_EQ(links[0]->stops, 1);

    // One line for the pairing, naming the peer and no code.
    const auto pairedLines = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line == "Paired with nearby computer studio-computer";
    });
    EXPECT_EQ(pairedLines, 1);
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find(code), std::string::npos) << line;
        EXPECT_EQ(line.find("0a1b2c3d4e5f"), std::string::npos) << line;
    }
    // A later non-final state changes nothing and logs nothing more.
    report(PairingState{PairingState::AwaitingRemoteSalt{}});
    // pairedLines is 1, so this also proves that nothing besides the pairing line was logged since
    // the capture began, not just after the late state.
    EXPECT_EQ(log.lines.size(), static_cast<std::size_t>(pairedLines));

    // Pairing another computer starts afresh.
    model->perform(Action::pairAnother);
    main.runUntilIdle();
    // The next attempt gets a link of its own instead of restarting the stopped one.
    EXPECT_EQ(links.size(), 2u);
    EXPECT_NE(itemOf(model->items(), ItemID::code).text, "");
}

// Pairings stored before this run (the keyring outlives a restart) are listed at once, each with
// its Forget button; forgetting one removes its key and index entry, tells the link, and leaves
// the others listed.
TEST_F(AdvancedSyncSectionModelTest, ComputersPairedBeforeARestartAreListedAndEachCanBeForgotten) {
    // Saved before the model exists, which is how pairings from an earlier run look to it.
    store->save(Bytes(32, 1), "Bravo-laptop");
    store->save(Bytes(32, 2), "Charlie-desk");
    auto model = makeModel();
    auto items = model->items();
    EXPECT_EQ(idsOf(items), (std::vector<ItemID>{ItemID::intro, ItemID::pairedComputers, ItemID::showCode,
                                                 ItemID::joinPrompt, ItemID::joinCode, ItemID::join, ItemID::webDAV}));
    const auto& list = itemOf(items, ItemID::pairedComputers);
    EXPECT_EQ(list.kind, Model::ItemKind::peerList);
    EXPECT_EQ(list.peers, (std::vector<std::string>{"Bravo-laptop", "Charlie-desk"}));
    EXPECT_EQ(list.text, "Paired with");
    EXPECT_EQ(list.controlTitle, "&Forget");

    SyncLogCapture log;
    model->forget("Bravo-laptop");
    main.runUntilIdle();
    EXPECT_EQ(store->record("Bravo-laptop"), std::nullopt) << "its key is gone";
    EXPECT_EQ(store->pairedPeers(), std::vector<std::string>{"Charlie-desk"});
    // Checks the secret as well as the index, since removing one peer could leave another one
    // listed but without its key.
    EXPECT_TRUE(store->secret("Charlie-desk").has_value());
    EXPECT_EQ(forgotten, std::vector<std::string>{"Bravo-laptop"}) << "the link hears of it at once";
    EXPECT_EQ(itemOf(model->items(), ItemID::pairedComputers).peers, std::vector<std::string>{"Charlie-desk"});
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Forgot nearby computer Bravo-laptop"), log.lines.end());

    model->forget("Charlie-desk");
    main.runUntilIdle();
    // With the last pairing gone, the whole pairedComputers row disappears instead of staying as
    // an empty list.
    EXPECT_FALSE(store->hasPairedPeers());
    EXPECT_EQ(idsOf(model->items()), (std::vector<ItemID>{ItemID::intro, ItemID::showCode, ItemID::joinPrompt,
                                                          ItemID::joinCode, ItemID::join, ItemID::webDAV}));
}

// A computer that forgot this one still has its pairing here, but refuses this computer's
// connections: its line says so, in the critical colour, instead of "Paired with" it, whatever the
// sync status says of the computers that are reached. The line follows the link's refusals.
TEST_F(AdvancedSyncSectionModelTest, AComputerThatForgotThisOneIsNotListedAsASyncingPairing) {
    store->save(Bytes(32, 1), "Alpha-desk");
    store->save(Bytes(32, 2), "Charlie-desk");
    // A computer not paired here is not listed, whatever the link says of it.
    refusing = {"Alpha-desk", "Stranger"};
    auto model = makeModel();
    const std::string forgotText = "\u201CAlpha-desk\u201D has forgotten its pairing with this computer and no "
                                   "longer syncs with it. Pair the two computers again to sync with it.";
    // The lambda returns the item by value. itemOf gives a reference into the temporary list,
    // which is destroyed on return, so a reference return type here would dangle.
    const auto list = [&] { return itemOf(model->items(), ItemID::pairedComputers); };
    EXPECT_EQ(list().peers, (std::vector<std::string>{"Alpha-desk", "Charlie-desk"}));
    EXPECT_EQ(list().peerLines, (std::vector<std::string>{forgotText, "Paired with Charlie-desk."}));
    EXPECT_EQ(list().refusingPeers, std::vector<std::string>{"Alpha-desk"});

    // The cases run in order on one model, and each replaces the whole set of refusals:
    // Alpha-desk's refusal from the setup ends first, then Charlie-desk's begins. The last case
    // also leaves the state that the forget below starts from.
    struct Case {
        const char* what;
        std::vector<std::string> refusing;
        std::vector<std::string> lines;
    } cases[] = {
        {"the refusal ended (the two connected, or paired anew)", {},
         {"Paired with Alpha-desk.", "Paired with Charlie-desk."}},
        {"another computer refuses while the section shows", {"Charlie-desk"},
         {"Paired with Alpha-desk.",
          "\u201CCharlie-desk\u201D has forgotten its pairing with this computer and no longer syncs with it. Pair "
          "the two computers again to sync with it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = model->changes.get();
        refusing = c.refusing;
        // Assigning to refusing changes only what the fake will answer; this call is the notice
        // that makes the controller read it again. The controller exists by now because list() has
        // drawn the section.
        controller->noteRefusalsChanged();
        main.runUntilIdle();
        EXPECT_GT(model->changes.get(), before) << "the view hears of it";
        EXPECT_EQ(list().peerLines, c.lines);
        EXPECT_EQ(list().refusingPeers, c.refusing);
    }

    // Forgotten here too, it leaves the list with its refusal.
    model->forget("Charlie-desk");
    main.runUntilIdle();
    EXPECT_EQ(list().peerLines, std::vector<std::string>{"Paired with Alpha-desk."});
    // The test does not clear refusing after the loop, so the controller's list has to become
    // empty through the forgetting itself.
    EXPECT_TRUE(controller->refusingPeers.get().empty());
}

TEST_F(AdvancedSyncSectionModelTest, AJustPairedComputerIsListedOnceAndForgettingItEndsThePairedPhase) {
    auto model = makeModel();
    model->perform(Action::showCode);
    main.runUntilIdle();
    // The runtime stores the pairing before it reports it.
    store->save(Bytes(32, 3), "studio-computer");
    report(pairedWith("studio-computer", Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}));
    auto items = model->items();
    // There is no pairedWith row here, unlike in the test where the runtime's confirmation was not
    // accompanied by a stored pairing. Once the computer is in the store, its line in
    // pairedComputers takes over and only the verification code and pairAnother remain from the
    // paired phase.
    EXPECT_EQ(idsOf(items), (std::vector<ItemID>{ItemID::intro, ItemID::pairedComputers, ItemID::pairedVerification,
                                                 ItemID::pairAnother, ItemID::webDAV}));
    EXPECT_EQ(itemOf(items, ItemID::pairedComputers).peers, std::vector<std::string>{"studio-computer"});

    model->forget("studio-computer");
    main.runUntilIdle();
    // The paired phase describes a pairing that no longer exists, so it has to fall back to idle;
    // the list goes too, which moves showCode up to index 1.
    EXPECT_EQ(controller->phase.get(), Phase::idle());
    EXPECT_EQ(idsOf(model->items()).at(1), ItemID::showCode);
}

TEST_F(AdvancedSyncSectionModelTest, AForgetTheKeyringRefusesIsSaidAndThePairingStays) {
    store->save(Bytes(32, 1), "Bravo-laptop");
    auto model = makeModel();
    // Makes the key's removal fail, so that the error path can be seen with the pairing still in
    // place.
    backend->refuseRemovals = true;
    model->forget("Bravo-laptop");
    main.runUntilIdle();
    auto items = model->items();
    EXPECT_EQ(itemOf(items, ItemID::forgetFailed).text, LocalPeerPairingController::forgetFailedText);
    EXPECT_EQ(itemOf(items, ItemID::forgetFailed).style, Style::critical);
    EXPECT_EQ(itemOf(items, ItemID::pairedComputers).peers, std::vector<std::string>{"Bravo-laptop"});
    // The link must not be told of a forget that failed: it would drop a computer that is still
    // paired and listed.
    EXPECT_TRUE(forgotten.empty());

    backend->refuseRemovals = false;
    model->forget("Bravo-laptop");
    main.runUntilIdle();
    const auto ids = idsOf(model->items());
    // A successful retry also takes away the message left by the failed one.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ItemID::forgetFailed), 0);
    EXPECT_FALSE(store->hasPairedPeers());
}

TEST_F(AdvancedSyncSectionModelTest, EnteringTheOtherComputersCode) {
    auto model = makeModel();
    model->items();
    // Empty, one digit short, one too many, a letter inside, and six full-width digits. The last
    // looks like a code but is not ASCII: each character takes three bytes in UTF-8, 18 in all.
    for (const char* bad : {"", "12345", "1234567", "12a456", "１２３４５６"}) {
        model->setJoinCode(bad);
        model->perform(Action::join);
        main.runUntilIdle();
        const auto items = model->items();
        EXPECT_EQ(itemOf(items, ItemID::joinError).text, "Enter the 6-digit code shown on your computer.") << bad;
        EXPECT_EQ(model->joinCode(), bad) << "the typed text stays to be corrected";
        EXPECT_EQ(model->initialFocus(), ItemID::joinCode);
    }
    EXPECT_TRUE(links.empty()) << "no attempt starts for a code that is not six digits";
    EXPECT_EQ(controller->phase.get(), Phase::idle());

    // Five digits are still no valid code, yet no error shows: the text is judged when join is
    // performed, not while it is typed.
    model->setJoinCode("04217"); // typing again clears the refusal
    main.runUntilIdle();
    const auto shown = shownBy(*model);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ItemID::joinError), 0);

    // The surrounding space and newline are stripped before the check, leaving the six digits
    // 042170 that the session receives.
    model->setJoinCode(" 042170\n"); // as pasted
    model->perform(Action::join);
    main.runUntilIdle();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].role, MultipeerPairingSession::Role::browser);
    EXPECT_EQ(sessions[0].pairingCode, "042170");
    // An accepted code is cleared from the field, whereas a refused one stays there for
    // correction.
    EXPECT_EQ(model->joinCode(), "");
    // The joining side reports the advertising phase too, although its session role is browser.
    // The phase means that an attempt is in progress, whichever side began it.
    EXPECT_EQ(controller->phase.get(), Phase::advertising());
    EXPECT_EQ(itemOf(model->items(), ItemID::stop).action, Action::stop);

    model->perform(Action::stop);
    main.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::idle());
    EXPECT_EQ(links[0]->stops, 1);
    EXPECT_EQ(model->initialFocus(), ItemID::joinCode);
}

TEST_F(AdvancedSyncSectionModelTest, FailuresOfferToTryAgainWithANewCode) {
    auto model = makeModel();
    model->items();
    model->perform(Action::showCode);
    report(PairingState::failed(MultipeerPairingFailure::rateLimited));
    auto items = model->items();
    EXPECT_EQ(itemOf(items, ItemID::failed).text, "Too many failed pairing attempts. Wait a minute and try again.");
    EXPECT_EQ(itemOf(items, ItemID::tryAgain).text, "Try &Again");

    model->perform(Action::tryAgain);
    main.runUntilIdle();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1]->starts, 1);
    EXPECT_EQ(controller->phase.get(), Phase::advertising());
    // Different salts show that the retry built a new session and did not reuse the failed one's
    // values.
    EXPECT_NE(sessions[1].localSalt, sessions[0].localSalt) << "a new attempt from scratch";

    // The nearby link cannot start: the code goes, try again is offered.
    links[1]->startFailure(MultipeerLinkStartFailure::advertiser);
    main.runUntilIdle();
    items = model->items();
    EXPECT_EQ(idsOf(items),
              (std::vector<ItemID>{ItemID::intro, ItemID::linkUnavailable, ItemID::tryAgain, ItemID::webDAV}));
}

TEST_F(AdvancedSyncSectionModelTest, ClosingTheWindowEndsOnlyAnAttemptInProgress) {
    auto model = makeModel();
    model->items();
    model->perform(Action::showCode);
    // Nothing drains the main queue between these calls, so starting the attempt and ending it
    // must both have taken effect by the time each call returns.
    model->windowClosed();
    EXPECT_EQ(controller->phase.get(), Phase::idle());
    EXPECT_EQ(links[0]->stops, 1);

    model->perform(Action::showCode);
    report(pairedWith("desk", Bytes(6, 1)));
    model->windowClosed();
    // Six bytes of value 1 give "010101010101". Closing the window keeps a finished pairing on
    // show, whereas leaving the pane resets it to idle.
    EXPECT_EQ(controller->phase.get(), Phase::paired("desk", "010101010101"));
}

TEST_F(AdvancedSyncSectionModelTest, LeavingThePaneEndsEveryAttemptAndWhatWasTyped) {
    auto model = makeModel();
    model->items();
    // A code being typed and its refusal, with the WebDAV sheet up.
    model->setJoinCode("123");
    model->perform(Action::join);
    model->perform(Action::configureWebDAV);
    model->paneLeft();
    main.runUntilIdle();
    EXPECT_EQ(model->joinCode(), "");
    EXPECT_FALSE(model->isWebDAVSheetShowing());
    const auto shown = idsOf(model->items());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ItemID::joinError), 0);

    // Waiting for the other computer, or already paired: the section comes back idle.
    model->perform(Action::showCode);
    model->paneLeft();
    EXPECT_EQ(controller->phase.get(), Phase::idle());
    EXPECT_EQ(controller->pairingCode.get(), "");
    EXPECT_EQ(links[0]->stops, 1);
    model->perform(Action::showCode);
    report(pairedWith("desk", Bytes(6, 1)));
    model->paneLeft();
    // Here even the paired phase is reset, unlike on windowClosed; the stored pairing is a
    // separate matter from this phase.
    EXPECT_EQ(controller->phase.get(), Phase::idle());
    EXPECT_EQ(model->initialFocus(), ItemID::joinCode);
}

TEST_F(AdvancedSyncSectionModelTest, TheWebDAVSheetOpensFromConfigureUntilDismissed) {
    auto model = makeModel();
    model->perform(Action::configureWebDAV);
    EXPECT_TRUE(model->isWebDAVSheetShowing());
    const auto opened = model->changes.get();
    model->perform(Action::configureWebDAV); // already up
    // Asking for a sheet that is already up is not a change, so the view is not told to redraw.
    EXPECT_EQ(model->changes.get(), opened);
    model->dismissWebDAVSheet();
    EXPECT_FALSE(model->isWebDAVSheetShowing());
    model->perform(Action::configureWebDAV);
    model->windowClosed();
    EXPECT_FALSE(model->isWebDAVSheetShowing());

    switches.webDAV = false;
    // The switch is read when the action is performed, so turning it off takes effect without a
    // new model or a redraw.
    model->perform(Action::configureWebDAV);
    EXPECT_FALSE(model->isWebDAVSheetShowing()) << "not offered while the switch is off";
}

TEST_F(AdvancedSyncSectionModelTest, WithoutAControllerTheSectionSaysTheLinkIsUnavailable) {
    SyncLogCapture log;
    // Built directly because makeModel would supply a working controller. The factory returns
    // null, and the switches leave WebDAV off so that the pairing rows stand alone.
    Model model(
        main,
        [] {
            return Model::Switches{true, false};
        },
        [] { return nullptr; });
    EXPECT_EQ(idsOf(model.items()), (std::vector<ItemID>{ItemID::intro, ItemID::linkUnavailable}));
    model.perform(Action::showCode);
    model.items();
    // Comparing find() with 0 matches lines that begin with this text. The two drawings and the
    // action between them give three occasions to notice the lack of a controller, but it is
    // logged once.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) { return line.find("No nearby pairing controller") == 0; }),
              1);
}

} // namespace
} // namespace velmora
