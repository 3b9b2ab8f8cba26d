/*
 * Runs whole passes of the sync engine for two devices that share one in-memory remote, and checks
 * what a pass changed, reported and asked for. The tests write or delete in a device's store, run
 * passes in a chosen order, and compare the outcome with the stores, the remote's records and its
 * recorded calls. Stores, remote, pass clock and ledger outlive a pass, so the order of the passes
 * is part of each scenario. Waiting is played through by moving the world's clock, not by
 * sleeping.
 */
#include "SyncTestHarness.hpp"

#include "platform/runtime/SerialQueue.hpp"
#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::errorOf;
using testing::syncText;
using testing::TwoDevicesOneServer;
using Operation = InMemorySyncRemote::Operation;
using Kind = SyncItemIssue::Reason::Kind;

// Joins the ids of the calls in order and keeps repeats, but loses where one call ended and the
// next began; tests about batches look at the calls themselves.
std::vector<std::string> callIDs(const std::vector<InMemorySyncRemote::Call>& calls) {
    std::vector<std::string> ids;
    for (const auto& call : calls) ids.insert(ids.end(), call.ids.begin(), call.ids.end());
    return ids;
}

TEST(SyncEnginePass, AnEmptyPassWritesNothingAndRecordsItsCompletion) {
    TwoDevicesOneServer world;
    // The clock is not moved in this test, so the completion recorded by the pass must equal this
    // moment.
    const Date started = world.now();
    const SyncOutcome outcome = world.pass(world.a);

    EXPECT_EQ(outcome, SyncOutcome{});
    // Listing pages is left out on purpose: a pass has to ask the remote before it can know that
    // there is nothing to do.
    for (auto op :
         {Operation::push, Operation::deleteIDs, Operation::relay, Operation::acknowledge, Operation::hydrate}) {
        EXPECT_TRUE(world.remote->calls(op).empty());
    }
    const auto storeCalls = world.a.store->calls();
    // The store records its calls by name. Just the two that write are ruled out; reads are free.
    EXPECT_EQ(std::count(storeCalls.begin(), storeCalls.end(), "apply"), 0);
    EXPECT_EQ(std::count(storeCalls.begin(), storeCalls.end(), "applyRemoteDeletions"), 0);
    EXPECT_EQ(world.a.passClock->lastCompletedPass(), started);
    EXPECT_TRUE(world.a.passClock->recordedHolds().empty());
}

TEST(SyncEnginePass, AClipCreatedOnOneComputerReachesTheOtherAndThenRestsUnchanged) {
    TwoDevicesOneServer world;
    world.a.store->write("clip-1", syncText("hello"));

    const SyncOutcome first = world.pass(world.a);
    EXPECT_EQ(first.pushed, 1);
    ASSERT_TRUE(world.remote->record("clip-1"));

    world.advance(5);
    const SyncOutcome arrival = world.pass(world.b);
    EXPECT_EQ(arrival.pulled, 1);
    EXPECT_EQ(arrival.pushed, 0);
    // Only conflicts the remote copy won are listed; a new item is no conflict.
    EXPECT_TRUE(arrival.appliedFromRemoteIDs.empty());
    ASSERT_TRUE(world.b.store->item("clip-1"));
    EXPECT_EQ(world.b.store->item("clip-1")->content, syncText("hello"));

    // Without clearing, the first push and the first fetch would still be on record and the checks
    // for empty lists below would fail.
    world.remote->clearCalls();
    const SyncOutcome again = world.pass(world.a);
    const SyncOutcome againB = world.pass(world.b);
    EXPECT_EQ(again, SyncOutcome{});
    EXPECT_EQ(againB, SyncOutcome{});
    EXPECT_TRUE(world.remote->calls(Operation::push).empty());
    EXPECT_TRUE(world.remote->calls(Operation::hydrate).empty());
}

TEST(SyncEnginePass, EditsOnBothComputersSettleOnTheHigherVersionThenTheLaterTime) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("v1"));
    world.pass(world.a);
    world.pass(world.b);

    // Two edits on A against one on B: A's version 3 wins although B's edit is later.
    world.a.store->write("clip", syncText("A second"));
    // Each write raises the version by one, so A goes from 1 to 3 while B's single edit makes 2.
    world.a.store->write("clip", syncText("A third"));
    world.advance(10);
    world.b.store->write("clip", syncText("B second"));
    // A goes first, so B meets version 3 on the remote while holding its own version 2.
    world.pass(world.a);
    const SyncOutcome onB = world.pass(world.b);
    EXPECT_EQ(onB.conflicts, 1);
    EXPECT_EQ(onB.appliedFromRemoteIDs, std::vector<std::string>{"clip"});
    EXPECT_EQ(world.b.store->item("clip")->content, syncText("A third"));
    EXPECT_EQ(world.b.store->item("clip")->version, 3);

    // Equal versions: the later modification wins, whichever side syncs first.
    world.advance(10);
    // Both devices hold version 3 here, so both edits make version 4 and only the 3 seconds
    // between them can decide.
    world.b.store->write("clip", syncText("B fourth, earlier"));
    world.advance(3);
    world.a.store->write("clip", syncText("A fourth, later"));
    // B goes first, so the remote holds the earlier edit when A arrives. A must count the conflict
    // and push its own copy over it.
    world.pass(world.b);
    const SyncOutcome onA = world.pass(world.a);
    EXPECT_EQ(onA.conflicts, 1);
    EXPECT_EQ(onA.pushed, 1);
    world.pass(world.b);
    EXPECT_EQ(world.b.store->item("clip")->content, syncText("A fourth, later"));
    EXPECT_EQ(world.remote->record("clip")->ciphertext, syncText("A fourth, later"));
}

TEST(SyncEnginePass, AnEditMadeAfterADeletionElsewhereOutlivesIt) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("shared"));
    world.pass(world.a);
    world.pass(world.b);

    world.a.store->userDelete("clip");
    // The edit makes version 2 on B, while A's deletion concerns version 1.
    world.b.store->write("clip", syncText("edited on B"));
    const SyncOutcome deleting = world.pass(world.a);
    EXPECT_EQ(deleting.deleted, 1);
    // A deletion leaves a marked record behind instead of removing it; this is how B learns of it.
    ASSERT_TRUE(world.remote->record("clip")->isDeleted);

    const SyncOutcome onB = world.pass(world.b);
    EXPECT_TRUE(onB.appliedRemoteDeletionIDs.empty());
    // Not applying the deletion is no refusal. The deletion is valid, but it names version 1 and B
    // holds version 2.
    EXPECT_EQ(onB.refusedRemoteDeletions, 0);
    EXPECT_EQ(onB.pushed, 1);
    ASSERT_TRUE(world.b.store->item("clip"));
    EXPECT_EQ(world.b.store->item("clip")->content, syncText("edited on B"));
    EXPECT_FALSE(world.remote->record("clip")->isDeleted);
    // The deletion was seen, so it is acknowledged, but it was not honoured here.
    EXPECT_EQ(callIDs(world.remote->calls(Operation::acknowledge)), std::vector<std::string>{"clip"});
    EXPECT_TRUE(world.remote->calls(Operation::relay).empty());

    // A, where the user deleted version 1, takes back the edit made since.
    const SyncOutcome backOnA = world.pass(world.a);
    // A's own earlier deletion must not block the item for good: version 2 is newer than what was
    // deleted.
    EXPECT_EQ(backOnA.pulled, 1);
    ASSERT_TRUE(world.a.store->item("clip"));
    EXPECT_EQ(world.a.store->item("clip")->content, syncText("edited on B"));
    EXPECT_EQ(world.pass(world.a), SyncOutcome{});
    EXPECT_EQ(world.pass(world.b), SyncOutcome{});
}

TEST(SyncEnginePass, AnEditThatReachedTheRemoteBeforeTheDeletionOutlivesIt) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("shared"));
    world.pass(world.a);
    world.pass(world.b);

    // A deletes version 1; B's edit, made after, reaches the remote first.
    world.a.store->userDelete("clip");
    world.b.store->write("clip", syncText("edited on B"));
    // The remote now holds version 2, newer than the version that A deleted.
    EXPECT_EQ(world.pass(world.b).pushed, 1);
    testing::LogCapture log("Sync");
    const SyncOutcome onA = world.pass(world.a);
    // A sees version 2 on the remote before sending its deletion of version 1, so it drops the
    // deletion and takes the item in. Sending it blindly would destroy an edit that A never saw.
    EXPECT_EQ(onA.deleted, 0);
    EXPECT_EQ(onA.pulled, 1);
    EXPECT_TRUE(world.remote->calls(Operation::deleteIDs).empty());
    ASSERT_TRUE(world.a.store->item("clip"));
    EXPECT_EQ(world.a.store->item("clip")->content, syncText("edited on B"));
    EXPECT_FALSE(world.remote->record("clip")->isDeleted);
    const auto lines = log.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "sync takes back 1 item(s) changed elsewhere after their deletion here"),
        lines.end());
    // The deletion was dropped, not kept for a later pass.
    EXPECT_EQ(world.pass(world.a), SyncOutcome{});
    // Calls were not cleared, so this covers both of A's passes since the deletion.
    EXPECT_TRUE(world.remote->calls(Operation::deleteIDs).empty());

    // A deletion of the version the remote holds still goes out.
    world.a.store->userDelete("clip");
    // A holds version 2 by now, the same as the remote, so this time nothing newer stands against
    // the deletion.
    EXPECT_EQ(world.pass(world.a).deleted, 1);
    world.pass(world.b);
    EXPECT_FALSE(world.b.store->item("clip"));
    EXPECT_FALSE(world.a.store->item("clip"));
}

TEST(SyncEnginePass, ADeletionOfTheVersionHeldHereRemovesItRelaysAndRemembersIt) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("shared"));
    world.pass(world.a);
    world.pass(world.b);
    // The edit goes through B and then A, so that both hold version 2 and the deletion below names
    // that version and not the first.
    world.b.store->write("clip", syncText("edited on B"));
    world.pass(world.b);
    world.pass(world.a);
    ASSERT_EQ(world.a.store->item("clip")->version, 2);

    world.a.store->userDelete("clip");
    world.pass(world.a);
    const SyncOutcome onB = world.pass(world.b);
    EXPECT_EQ(onB.appliedRemoteDeletionIDs, std::vector<std::string>{"clip"});
    EXPECT_FALSE(world.b.store->item("clip"));
    // B must not push its copy back over a deletion it has just accepted.
    EXPECT_EQ(onB.pushed, 0);
    EXPECT_EQ(callIDs(world.remote->calls(Operation::relay)), std::vector<std::string>{"clip"});

    // Seen again in the next pass: acknowledged again, no longer relayed.
    world.remote->clearCalls();
    // The deletion record stays on the remote and is listed again. Acknowledging it twice does no
    // harm, but B must remember that it already relayed it.
    world.pass(world.b);
    EXPECT_TRUE(world.remote->calls(Operation::relay).empty());
    EXPECT_EQ(callIDs(world.remote->calls(Operation::acknowledge)), std::vector<std::string>{"clip"});
}

// After a pass the transport hears what this computer holds: its copies as the pass left them,
// with what arrived and without what a deletion from elsewhere removed.
TEST(SyncEnginePass, ThePassTellsTheTransportWhatThisComputerHoldsOnceItIsDone) {
    TwoDevicesOneServer world;
    world.a.store->write("kept", syncText("kept"));
    world.a.store->write("gone", syncText("deleted on A"));
    world.pass(world.a);
    world.pass(world.b);
    // B enters its last pass with "kept", "gone" and "local". That pass adds "new" and removes
    // "gone", so holdings noted too early would show the wrong set.
    world.b.store->write("local", syncText("copied on B"));
    world.a.store->userDelete("gone");
    world.a.store->write("new", syncText("copied on A later"));
    world.pass(world.a);

    world.pass(world.b);
    std::vector<std::pair<std::string, std::int64_t>> held;
    // Pairs are compared in order, so the holdings have to arrive as kept, local, new.
    for (const auto& row : world.b.transport->notedHoldings()) held.emplace_back(row.id, row.version);
    using Held = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(held, (Held{{"kept", world.b.store->item("kept")->version},
                          {"local", world.b.store->item("local")->version},
                          {"new", world.b.store->item("new")->version}}));
    EXPECT_FALSE(world.b.store->item("gone"));
}

TEST(SyncEnginePass, RemoteDeletionsNeedAWitnessForTheirVersion) {
    struct Case {
        const char* name;
        // The version the deletion record claims for itself, which can differ from the version its
        // witness was minted for.
        std::int64_t recordVersion;
        std::int64_t witnessVersion; // 0: the id-only form
        bool witnessed;
        bool deletesLocalVersion2;
        // Counts only deletions without a valid witness. A valid one for an older version leaves
        // the copy in place and still counts 0.
        int refused;
    };
    // B holds version 2 throughout. A witness for version 1 does not prove a record that claims
    // version 5, so that one is refused; on a record of version 1 it is valid but too old to
    // delete version 2. The id-only form proves no version, so the record's own number decides: 2
    // deletes, 1 does not, and 0 gives nothing to compare and deletes.
    const Case cases[] = {
        {"bound witness of the held version", 2, 2, true, true, 0},
        {"bound witness replayed from an older version", 1, 1, true, false, 0},
        {"old witness put on a newer record", 5, 1, true, false, 1},
        {"id-only witness naming the held version", 2, 0, true, true, 0},
        {"id-only witness naming an older version", 1, 0, true, false, 0},
        // The account service lists deletions without their version.
        {"id-only witness on a record without a version", 0, 0, true, true, 0},
        {"no witness", 2, 0, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDevicesOneServer world;
        world.b.store->write("clip", syncText("one"));
        world.b.store->write("clip", syncText("two"));
        // B's copy is pushed first, so the deletion record placed below replaces a live one, as a
        // deletion made elsewhere would.
        world.pass(world.b);

        // Minted by hand with the world's vault key, so that a case can pair a witness with a
        // record of another version.
        const SyncDeletionWitness witness(world.vaultKey);
        SyncBlob tombstone;
        tombstone.id = "clip";
        tombstone.version = c.recordVersion;
        tombstone.modifiedAt = world.now();
        tombstone.deviceID = "device-A";
        tombstone.isDeleted = true;
        if (c.witnessed) {
            tombstone.deletionWitness =
                c.witnessVersion > 0 ? witness.mint("clip", c.witnessVersion) : witness.mintIDOnly("clip");
        }
        world.remote->put(tombstone);

        // Capturing starts just before the pass under test, and in the cases with no refusal the
        // log must stay empty.
        testing::LogCapture log("SyncSecurity");
        const SyncOutcome outcome = world.pass(world.b);
        EXPECT_EQ(outcome.refusedRemoteDeletions, c.refused);
        EXPECT_EQ(world.b.store->item("clip").has_value(), !c.deletesLocalVersion2);
        if (c.deletesLocalVersion2) {
            EXPECT_EQ(outcome.appliedRemoteDeletionIDs, std::vector<std::string>{"clip"});
        } else {
            // The copy kept here goes back over the deletion record.
            EXPECT_EQ(outcome.pushed, 1);
            // The record is live again, so other devices will not go on reading the item as
            // deleted.
            EXPECT_FALSE(world.remote->record("clip")->isDeleted);
        }
        if (c.refused > 0) {
            EXPECT_EQ(log.lines(), std::vector<std::string>{"refused 1 remote deletion(s): no valid deletion witness"});
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

TEST(SyncEnginePass, UnderUnverifiableTrustEveryRemoteDeletionIsRefused) {
    TwoDevicesOneServer world;
    for (const char* id : {"x", "y", "z"}) world.a.store->write(id, syncText(id));
    world.pass(world.a);
    world.pass(world.b);
    for (const char* id : {"x", "y", "z"}) world.a.store->userDelete(id);
    world.pass(world.a);

    // The deletion records come from an ordinary pass of A, like those B accepts in other tests.
    // Only the trust given to this pass differs.
    const SyncOutcome outcome = world.pass(world.b, SyncRemoteDeletionTrust::unverifiable());
    EXPECT_EQ(outcome.refusedRemoteDeletions, 3);
    EXPECT_TRUE(outcome.appliedRemoteDeletionIDs.empty());
    EXPECT_EQ(world.b.store->items().size(), 3u);
    // The three copies that were kept go back over their deletion records.
    EXPECT_EQ(outcome.pushed, 3);
}

TEST(SyncEnginePass, LocalDeletionsTravelInBatchesEachConfirmedAfterItsCall) {
    // The second value is the most ids one delete call may carry, so five deletions travel as 2,
    // 2, 1.
    TwoDevicesOneServer world({false, 2});
    for (const char* id : {"a", "b", "c", "d", "e"}) world.a.store->write(id, syncText(id));
    world.pass(world.a);
    for (const char* id : {"a", "b", "c", "d", "e"}) world.a.store->userDelete(id);

    const SyncOutcome outcome = world.pass(world.a);
    EXPECT_EQ(outcome.deleted, 5);
    const auto deletes = world.remote->calls(Operation::deleteIDs);
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(deletes[1].ids, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(deletes[2].ids, (std::vector<std::string>{"e"}));
    const auto storeCalls = world.a.store->calls();
    // One confirmation for each call. Confirming once at the end would lose track of finished
    // batches when a later call fails.
    EXPECT_EQ(std::count(storeCalls.begin(), storeCalls.end(), "confirmTombstonesPropagated"), 3);
    // Confirmed deletions are no longer waiting in the store, so they do not go out twice.
    EXPECT_EQ(world.pass(world.a).deleted, 0);
}

TEST(SyncEnginePass, AFailingDeleteBatchLeavesEarlierBatchesConfirmedAndLaterOnesWaiting) {
    TwoDevicesOneServer world({false, 2});
    for (const char* id : {"a", "b", "c"}) world.a.store->write(id, syncText(id));
    world.pass(world.a);
    for (const char* id : {"a", "b", "c"}) world.a.store->userDelete(id);

    // The last argument lets one delete call through first: "a" and "b" succeed and the call with
    // "c" fails.
    world.remote->failNext(Operation::deleteIDs, SyncTransportError::unreachable(""), 1);
    world.failingPass(world.a);
    EXPECT_TRUE(world.remote->record("a")->isDeleted);
    EXPECT_TRUE(world.remote->record("b")->isDeleted);
    EXPECT_FALSE(world.remote->record("c")->isDeleted);
    // Only the unconfirmed deletion is left, and it is all that the next pass sends.
    EXPECT_EQ(syncWait(world.a.store->tombstones()), std::vector<std::string>{"c"});

    const SyncOutcome next = world.pass(world.a);
    EXPECT_EQ(next.deleted, 1);
    EXPECT_TRUE(world.remote->record("c")->isDeleted);
}

TEST(SyncEnginePass, OversizedItemsStayHomeAndTheirOldRemoteRecordIsPurged) {
    TwoDevicesOneServer world;
    world.a.store->write("big", Bytes(100, 'x'));
    world.a.store->write("small", syncText("fine"));
    world.pass(world.a);
    ASSERT_TRUE(world.remote->record("big"));

    // The limit drops after the item was uploaded, so a copy that is now too large already has a
    // remote record.
    world.a.store->setMaxPayloadBytes(50);
    const SyncOutcome outcome = world.pass(world.a);
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0], (SyncItemIssue{"big", SyncItemIssue::Reason::oversized(100, 50)}));
    EXPECT_EQ(outcome.purgedFromRemoteIDs, std::vector<std::string>{"big"});
    EXPECT_TRUE(world.remote->record("big")->isDeleted);
    // The purge touches only the remote; the user's own copy stays.
    EXPECT_TRUE(world.a.store->item("big"));

    // Nothing left to purge; the issue stays.
    const SyncOutcome next = world.pass(world.a);
    // The remote record is already marked deleted, so purging again would be a needless call.
    EXPECT_TRUE(next.purgedFromRemoteIDs.empty());
    EXPECT_EQ(next.issues.size(), 1u);
}

TEST(SyncEnginePass, AnItemTheTransportRefusesIsSkippedUntilItChanges) {
    TwoDevicesOneServer world;
    // The limit is the remote's, not the store's, so the refusal comes from the transport and has
    // its own reason.
    world.remote->setMaxBlobBytes(10);
    world.a.store->write("big", Bytes(20, 'x'));
    world.a.store->write("small", syncText("fine"));

    const SyncOutcome first = world.pass(world.a);
    EXPECT_EQ(first.pushed, 1);
    EXPECT_EQ(first.issues, (std::vector<SyncItemIssue>{{"big", SyncItemIssue::Reason::rejectedByTransport(10)}}));

    world.remote->clearCalls();
    const SyncOutcome second = world.pass(world.a);
    // No push goes out, so the issue reported by this pass cannot be the answer to a new attempt.
    EXPECT_TRUE(world.remote->calls(Operation::push).empty());
    EXPECT_EQ(second.issues, first.issues);

    // A new version under the same id ends the skipping; its shorter body then fits.
    world.a.store->write("big", syncText("now small"));
    const SyncOutcome third = world.pass(world.a);
    EXPECT_EQ(third.pushed, 1);
    EXPECT_TRUE(third.issues.empty());
}

TEST(SyncEnginePass, CopiesThatMayHaveBeenDeletedDuringALongAbsenceAreHeldBack) {
    constexpr double day = 86400;
    TwoDevicesOneServer world;
    world.a.store->write("old", syncText("kept here"));
    world.pass(world.a);
    world.pass(world.b);
    // Day 0. B deletes on day 1, the deletion record is gone by day 40, and A returns on day 50. A
    // last looked before the horizon of day 40, so it may have missed a deletion that can no
    // longer be seen.
    const Date lastPassOfA = world.now();

    // B deletes it; much later the server forgets the deletion record.
    world.advance(day);
    world.b.store->userDelete("old");
    world.pass(world.b);
    world.advance(39 * day);
    // This removes the deletion record itself, so A finds no record at all, just as if the item
    // had never been uploaded.
    world.remote->erase("old");
    world.remote->setTombstoneHorizon(world.now());
    world.advance(10 * day);

    const SyncOutcome back = world.pass(world.a);
    // Pushing the copy would bring back on B what B's user deleted, so A reports it and leaves it
    // alone.
    EXPECT_EQ(back.pushed, 0);
    EXPECT_EQ(back.issues, (std::vector<SyncItemIssue>{{"old", SyncItemIssue::Reason::heldBackAfterLongAbsence()}}));
    EXPECT_FALSE(world.remote->record("old"));
    const auto holds = world.a.passClock->recordedHolds();
    ASSERT_EQ(holds.size(), 1u);
    // The hold is dated no later than A's last pass, so any edit made after the absence is newer
    // than the hold.
    EXPECT_LE(holds.at("old"), lastPassOfA);

    // Still held next pass (the cutoff is now past, the carried hold stays).
    EXPECT_EQ(world.pass(world.a).issues.size(), 1u);

    // Edited here: it is news, and goes out.
    world.a.store->write("old", syncText("edited after the absence"));
    // The edit is later than the date of the hold, which lets the copy go out and removes the hold
    // from the record.
    const SyncOutcome edited = world.pass(world.a);
    EXPECT_EQ(edited.pushed, 1);
    EXPECT_TRUE(edited.issues.empty());
    EXPECT_TRUE(world.a.passClock->recordedHolds().empty());
}

TEST(SyncEnginePass, WithoutAHorizonOrAfterARecentPassNothingIsHeldBack) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("x"));
    world.pass(world.a);
    world.remote->erase("clip");
    world.advance(50 * 86400.0);
    // Fifty days have passed, but no horizon is set, so a missing record is no sign of a forgotten
    // deletion and the copy is uploaded again.
    EXPECT_EQ(world.pass(world.a).pushed, 1);

    world.remote->erase("clip");
    // The horizon lies a day back while A's last pass was just now. A deletion made since that
    // pass would still be listed, so the copy may go out.
    world.remote->setTombstoneHorizon(world.now().addingTimeInterval(-86400));
    EXPECT_EQ(world.pass(world.a).pushed, 1);
}

TEST(SyncEnginePass, AnUnreadableHeldBackRecordFailsClosed) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("x"));
    world.pass(world.a);
    // Both values are read before the pass so that the end of the test can show they did not move.
    const auto lastPass = world.a.passClock->lastCompletedPass();
    const int recorded = world.a.passClock->completedPassRecords();
    // With a readable record this copy would simply be uploaded again, as in the test above. Here
    // the engine cannot tell whether it was on hold.
    world.remote->erase("clip");
    world.advance(60);
    // Written 60 seconds after the last pass, so no earlier pass can have uploaded it and no
    // deletion elsewhere can concern it.
    world.a.store->write("fresh", syncText("new since"));
    world.a.passClock->setHeldBackRecordUnreadable(true);

    const SyncOutcome outcome = world.pass(world.a);
    EXPECT_EQ(outcome.pushed, 1); // "fresh" only
    EXPECT_EQ(outcome.issues,
              (std::vector<SyncItemIssue>{{"clip", SyncItemIssue::Reason::heldBackAfterLongAbsence()}}));
    // The pass is not recorded as completed, so the next one still judges copies against the same
    // last pass.
    EXPECT_EQ(world.a.passClock->lastCompletedPass(), lastPass);
    EXPECT_EQ(world.a.passClock->completedPassRecords(), recorded);
}

TEST(SyncEnginePass, ABodyThatDoesNotArriveIsRetriedWithBackOffThenReported) {
    TwoDevicesOneServer world;
    world.a.store->write("stuck", syncText("body"));
    world.pass(world.a);
    // The remote goes on listing the item but does not hand over its body.
    world.remote->withholdBodies({"stuck"});

    // Counts the ids asked for, not the calls, so an id added to another request would be noticed.
    const auto hydrateRequests = [&] { return callIDs(world.remote->calls(Operation::hydrate)).size(); };
    const SyncOutcome first = world.pass(world.b);
    EXPECT_EQ(first.unhydratedIDs, std::vector<std::string>{"stuck"});
    EXPECT_TRUE(first.issues.empty());
    EXPECT_EQ(hydrateRequests(), 1u);

    // One second short of the wait, then exactly on it: the wait ends at 60 seconds, not after.
    world.advance(59);
    world.pass(world.b);
    EXPECT_EQ(hydrateRequests(), 1u) << "held back for 60 s after the first failure";
    world.advance(1);
    world.pass(world.b);
    EXPECT_EQ(hydrateRequests(), 2u);

    // The wait doubles and runs from the second attempt, so a further 120 seconds have to pass.
    world.advance(119);
    world.pass(world.b);
    EXPECT_EQ(hydrateRequests(), 2u) << "held back for 120 s after the second failure";
    world.advance(1);
    // The third failure uses up the attempts, and the issue appears in that same pass.
    const SyncOutcome third = world.pass(world.b);
    EXPECT_EQ(hydrateRequests(), 3u);
    const SyncItemIssue capped{"stuck", SyncItemIssue::Reason::remoteUnreadable("UnhydratedAfterMaxRetries")};
    EXPECT_EQ(third.issues, std::vector<SyncItemIssue>{capped});

    // Exhausted: no longer asked for, still reported.
    world.advance(3600);
    const SyncOutcome later = world.pass(world.b);
    EXPECT_EQ(hydrateRequests(), 3u);
    EXPECT_EQ(later.issues, std::vector<SyncItemIssue>{capped});

    // A new version starts afresh and arrives.
    world.remote->withholdBodies({});
    // The failures were counted against the old version. The edit makes a new one, so it is
    // fetched at once without any wait.
    world.a.store->write("stuck", syncText("body, edited"));
    world.pass(world.a);
    const SyncOutcome arrived = world.pass(world.b);
    EXPECT_EQ(arrived.pulled, 1);
    EXPECT_TRUE(arrived.issues.empty());
    // The entry goes away once a body arrives, so old failures do not count against later ones.
    EXPECT_FALSE(world.b.ledger->inboundEntry("stuck"));
}

TEST(SyncEnginePass, ABodyTheTransportNamesIsCountedWithItsReasonOrRepairedFromHere) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("v1"));
    world.pass(world.a);
    world.pass(world.b);
    // The remote will hold version 2 of "clip" while B still has version 1, the copy used for the
    // repair.
    world.a.store->write("clip", syncText("v2"));
    world.a.store->write("new", syncText("fresh"));
    world.pass(world.a);

    // Unreadable remotely while this computer holds a copy: no failure is
    // counted, and this computer's copy goes over the unreadable one.
    world.remote->withholdBodies({"clip"}, SyncItemIssue::Reason::remoteUnreadable("bad envelope"));
    const SyncOutcome unreadable = world.pass(world.b);
    EXPECT_EQ(unreadable.unhydratedIDs, std::vector<std::string>{"clip"});
    // An entry here would make B wait before asking again, though its own copy already repairs the
    // record.
    EXPECT_FALSE(world.b.ledger->inboundEntry("clip"));
    EXPECT_EQ(unreadable.pushed, 1);
    // The device id shows whose copy is on the remote now.
    EXPECT_EQ(world.remote->record("clip")->deviceID, "device-B");
    EXPECT_EQ(unreadable.issues,
              (std::vector<SyncItemIssue>{{"clip", SyncItemIssue::Reason::remoteUnreadable("bad envelope")}}));

    // Too large for this transport to hand over: the ledger keeps that reason,
    // reported at once and never replaced by the capped issue.
    TwoDevicesOneServer big;
    big.a.store->write("huge", syncText("pretend this is huge"));
    big.pass(big.a);
    const auto tooLarge = SyncItemIssue::Reason::oversized(300, 100);
    big.remote->withholdBodies({"huge"}, tooLarge);
    // The passes are 600 seconds apart, longer than the waits of 60 and 120 seconds, so the
    // back-off cannot be what keeps the reason unchanged through the third pass.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const SyncOutcome outcome = big.pass(big.b);
        EXPECT_EQ(outcome.issues, (std::vector<SyncItemIssue>{{"huge", tooLarge}}));
        big.advance(600);
    }
    EXPECT_EQ(big.b.ledger->inboundEntry("huge")->reason, tooLarge);
}

TEST(SyncEnginePass, AFailedApplyIsAnIssueAndAllFailingIsASystemicFailure) {
    TwoDevicesOneServer world;
    world.a.store->write("one", syncText("1"));
    world.pass(world.a);
    world.b.store->failApplyOf({"one"});
    // One failure out of one is still only an issue. The error below needs more than a lone
    // failing item, or a single bad copy would fail each pass.
    const SyncOutcome single = world.pass(world.b);
    EXPECT_EQ(single.pulled, 0);
    EXPECT_TRUE(single.appliedFromRemoteIDs.empty());
    ASSERT_EQ(single.issues.size(), 1u);
    EXPECT_EQ(single.issues[0].reason.kind, Kind::inboundApplyFailed);

    TwoDevicesOneServer both;
    both.a.store->write("one", syncText("1"));
    both.a.store->write("two", syncText("2"));
    both.pass(both.a);
    both.b.store->failApplyOf({"one", "two"});
    // Written and deleted before any pass, so B has a deletion waiting as well as "local" to push.
    // The failing pass has other work to finish.
    both.b.store->write("mine", syncText("from B"));
    both.b.store->userDelete("mine");
    both.b.store->write("local", syncText("B's own"));
    const auto error = errorOf<SyncTransportError>(both.failingPass(both.b));
    EXPECT_EQ(error, SyncTransportError::inboundApplySystemicFailure(2));
    // Everything else of the pass was done, the push included.
    EXPECT_TRUE(both.remote->record("local"));
    // The error is raised after the rest of the work, and a pass that ends in an error is not
    // recorded as completed.
    EXPECT_EQ(both.b.passClock->completedPassRecords(), 0);
}

TEST(SyncEnginePass, ATransportFailingHalfWayLosesNothingAndTheNextPassCompletes) {
    TwoDevicesOneServer world;
    world.a.store->write("gone", syncText("to delete"));
    world.pass(world.a);
    world.a.store->userDelete("gone");
    world.a.store->write("a-new", syncText("from A"));
    world.b.store->write("b-new", syncText("from B"));
    // B goes first, so A's failing pass has something to pull as well as a deletion and a push.
    world.pass(world.b);

    world.remote->failNext(Operation::push, SyncTransportError::unreachable("connection reset"));
    const auto error = errorOf<SyncTransportError>(world.failingPass(world.a));
    EXPECT_EQ(error.errorDescription(), "The sync server is unavailable (connection reset).");
    // Steps before the push stay done.
    EXPECT_TRUE(world.a.store->item("b-new"));
    // Pulling and deleting come before the push, so both have taken effect when it fails.
    EXPECT_TRUE(world.remote->record("gone")->isDeleted);
    EXPECT_FALSE(world.remote->record("a-new"));
    // This is the first pass of the test; the failed one added nothing.
    EXPECT_EQ(world.a.passClock->completedPassRecords(), 1);

    const SyncOutcome retried = world.pass(world.a);
    EXPECT_EQ(retried.pushed, 1);
    // The deletion was confirmed in the failed pass and is not sent again.
    EXPECT_EQ(retried.deleted, 0);
    world.pass(world.b);
    EXPECT_TRUE(world.b.store->item("a-new"));
    EXPECT_FALSE(world.b.store->item("gone"));
}

TEST(SyncEnginePass, AFailingHydrationEndsThePassAndLeavesTheLedgerAlone) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("x"));
    world.pass(world.a);
    world.remote->failNext(Operation::hydrate, SyncTransportError::rejected(503, ""));
    const auto error = errorOf<SyncTransportError>(world.failingPass(world.b));
    EXPECT_TRUE(error.isRetryable());
    // The whole call failed, which says nothing about this one body, so no failure is counted.
    // That is why the next pass can fetch it at once, without moving the clock.
    EXPECT_FALSE(world.b.ledger->inboundEntry("clip"));
    EXPECT_EQ(world.pass(world.b).pulled, 1);
}

TEST(SyncEnginePass, ATransportThatNeverAnswersTimesOutOnTheEnginesClock) {
    // The setup gives A work for all four operations: a page to list, "from-b" to fetch, "late" to
    // push and "doomed" to delete. Without it the call meant to hang might not be made and the
    // pass would just finish.
    for (auto op : {Operation::pullPage, Operation::hydrate, Operation::push, Operation::deleteIDs}) {
        SCOPED_TRACE(static_cast<int>(op));
        TwoDevicesOneServer world;
        world.a.store->write("from-a", syncText("x"));
        world.a.store->write("doomed", syncText("y"));
        world.pass(world.a);
        world.a.store->userDelete("doomed");
        world.b.store->write("from-b", syncText("z"));
        world.pass(world.b);
        world.a.store->write("late", syncText("w"));

        world.remote->hangNext(op);
        auto handle = world.start(world.a, SyncEngineOptions{std::chrono::seconds(30)});
        world.executor().runUntilIdle();
        // The executor has run dry and the pass is still open, so it is waiting for the answer
        // that never comes.
        EXPECT_FALSE(handle.isDone());
        // Just under the 30 seconds, then exactly on them, which shows that the limit runs on the
        // world's clock.
        world.advance(29.9);
        EXPECT_FALSE(handle.isDone());
        world.advance(0.1);
        ASSERT_TRUE(handle.isDone());
        // Caught by hand because the kind of error matters: a timeout has to look like an
        // unreachable server, which may be tried again.
        try {
            handle.result();
            ADD_FAILURE() << "the pass did not fail";
        } catch (const SyncTransportError& error) {
            EXPECT_EQ(error.errorCase(), SyncTransportError::Case::unreachable);
            EXPECT_TRUE(error.isRetryable());
        }

        const SyncOutcome next = world.pass(world.a);
        (void)next;
        // Whichever step hung, one ordinary pass afterwards reaches the same end state.
        EXPECT_TRUE(world.a.store->item("from-b"));
        EXPECT_TRUE(world.remote->record("doomed")->isDeleted);
        EXPECT_EQ(world.remote->record("from-a")->ciphertext, syncText("x"));
        EXPECT_TRUE(world.remote->record("late"));
    }
}

TEST(SyncEnginePass, APushIsGivenLongerInProportionToTheBytesItCarries) {
    // At 64 KiB/s, 2 MiB take 32 s more than the 30 s bound; a few bytes take none.
    for (const auto& [size, bound] : {std::pair{std::size_t{5}, 30.0}, std::pair{std::size_t{2 << 20}, 62.0}}) {
        SCOPED_TRACE(size);
        TwoDevicesOneServer world;
        world.a.store->write("large", Bytes(size, 0x5a));
        world.remote->hangNext(Operation::push);
        auto handle = world.start(world.a, SyncEngineOptions{std::chrono::seconds(30)});
        world.executor().runUntilIdle();
        // A tenth of a second early the pass must still be waiting, so a bound that ignored the
        // size would fail for the large body.
        world.advance(bound - 0.1);
        EXPECT_FALSE(handle.isDone());
        world.advance(0.1);
        ASSERT_TRUE(handle.isDone());
        EXPECT_THROW(handle.result(), SyncTransportError);
    }
}

TEST(SyncEnginePass, ACopyTheStoreRefusesIsRepairedFromThisComputersCopy) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("A"));
    world.pass(world.a);
    world.pass(world.b);
    world.a.store->write("clip", syncText("A edited"));
    world.pass(world.a);

    // B's store will now refuse the incoming copy, while B still holds its own version 1.
    world.b.store->markUnverified({"clip"});
    testing::LogCapture log("Sync");
    const SyncOutcome outcome = world.pass(world.b);
    EXPECT_EQ(outcome.pulled, 0);
    EXPECT_TRUE(outcome.appliedFromRemoteIDs.empty());
    EXPECT_EQ(outcome.pushed, 1);
    // The remote goes from version 2 back to 1: B sends its copy with the version it has, and a
    // higher number alone does not protect a copy that B refused.
    EXPECT_EQ(world.remote->record("clip")->version, 1);
    EXPECT_EQ(world.remote->record("clip")->deviceID, "device-B");
    const auto lines = log.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "sync refused a copy not sealed to its record: clip remote=v2; this device's v1 is sent over it"),
        lines.end());
}

TEST(SyncEnginePass, InlineBodiesAreUsedWithoutHydrating) {
    // The first value makes the page carry the bodies, so there is nothing left to fetch.
    TwoDevicesOneServer world({true, std::nullopt});
    world.a.store->write("clip", syncText("x"));
    world.pass(world.a);
    EXPECT_EQ(world.pass(world.b).pulled, 1);
    EXPECT_TRUE(world.remote->calls(Operation::hydrate).empty());
}

TEST(SyncEnginePass, EvictedItemsAreNeitherFetchedNorDeleted) {
    TwoDevicesOneServer world;
    world.a.store->write("old", syncText("x"));
    world.pass(world.a);
    world.pass(world.b);
    // An eviction is not a deletion by the user. The pass must not send one to the remote, nor
    // fetch the body straight back.
    world.b.store->evict("old");
    world.remote->clearCalls();
    const SyncOutcome outcome = world.pass(world.b);
    EXPECT_EQ(outcome.pulled, 0);
    EXPECT_EQ(outcome.deleted, 0);
    EXPECT_TRUE(world.remote->calls(Operation::hydrate).empty());
    EXPECT_FALSE(world.remote->record("old")->isDeleted);
}

TEST(SyncEnginePass, APushTooLargeForTheTransportStillEndsInAnOutcome) {
    TwoDevicesOneServer world;
    world.b.store->write("incoming", syncText("from B"));
    world.pass(world.b);
    world.a.store->write("clip", syncText("x"));
    // This error concerns single items, not the connection, so the pass ends with an outcome,
    // keeps what it pulled and is recorded as completed.
    world.remote->failNext(Operation::push, SyncTransportError::itemsTooLarge(1, 10));
    const SyncOutcome outcome = world.pass(world.a);
    EXPECT_EQ(outcome.pulled, 1);
    EXPECT_TRUE(world.a.store->item("incoming"));
    EXPECT_EQ(world.a.passClock->completedPassRecords(), 1);

    // Any such rejection is different: it ends the pass and reaches the caller unchanged.
    world.remote->failNext(Operation::push, SyncTransportError::rejected(500, ""));
    world.a.store->write("clip", syncText("y"));
    EXPECT_EQ(errorOf<SyncTransportError>(world.failingPass(world.a)), SyncTransportError::rejected(500, ""));
}

TEST(SyncEnginePass, WithoutAPassClockNothingIsHeldOrRecorded) {
    TwoDevicesOneServer world;
    world.a.usesPassClock = false;
    // With this clock the copy would be held back: written before the last
    // pass, which lies before the horizon.
    world.a.store->write("old", syncText("x"));
    // Set one second after the write, so the copy is older than the last pass, and the horizon ten
    // days later is newer than both.
    world.a.passClock->setLastCompletedPass(world.now().addingTimeInterval(1));
    world.advance(10 * 86400.0);
    world.remote->setTombstoneHorizon(world.now());
    const SyncOutcome outcome = world.pass(world.a);
    EXPECT_EQ(outcome.pushed, 1);
    EXPECT_TRUE(outcome.issues.empty());
    // The clock object still exists but takes no part in the pass, so nothing may be written to
    // it.
    EXPECT_EQ(world.a.passClock->completedPassRecords(), 0);
}

TEST(SyncEnginePass, RunsAsAnActorOnItsOwnSerialQueue) {
    TwoDevicesOneServer world;
    world.a.store->write("clip", syncText("x"));
    // Declared before the engine, so it is destroyed after it and outlives the work the engine
    // runs on it.
    SerialQueue queue("sync engine");
    SyncEngine engine(queue, world.a.transport, world.a.store, world.accountTrust(), world.a.passClock, world.a.ledger);
    // Here the pass runs on the queue and not on the world's executor, so the test blocks until it
    // has ended.
    const SyncOutcome outcome = syncWait(engine.sync());
    EXPECT_EQ(outcome.pushed, 1);
    EXPECT_TRUE(world.remote->record("clip"));
}

} // namespace
} // namespace velmora
