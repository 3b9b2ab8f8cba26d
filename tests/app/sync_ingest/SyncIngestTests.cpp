/*
 * Drives arrivals from another computer through the sync ingest and checks what the history, the
 * payload folder and the store hold afterwards. Most tests set up a local clip or row, call the
 * fixture's `ingest` and read the result back from the loaded items, while others go through
 * `bridge()`, where a failure is thrown instead of being left in `lastError`. Both routes share
 * the ingest's record of the pass: its last error, its declined and refused arrivals, and whether
 * a change still has to be announced. Work queued for the store lands when the executors run, so
 * checks on stored rows come after `runAll()` or a finished pass. Later tests cover admission at
 * the item limit, the sync index and its log lines.
 */
#include "tests/app/sync_ingest/SyncIngestFixture.hpp"

#include "app/history/HistoryStoreAttention.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/SyncIndexGapLog.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "core/sync/SyncBlob.hpp"
#include "tests/support/LogCapture.hpp"

#include <algorithm>

#include <string>

namespace velmora {
namespace {

using testing::SyncIngestFixture;
using testing::clip;

class SyncIngestTest : public SyncIngestFixture {};

// --- one arrival against the history ----------------------------------------------------

enum class Local { none, loadedCaptured, loadedAuthored, unloadedRow };
// An arrival can carry state that was opened bound to its id, state that was not, or no state at
// all. The last two are handled differently: against an unloaded row, unbound state is refused
// while a missing state lets the arrival in with the row's own fields.
enum class Arriving { boundState, unboundState, noState };

// One row of the table. The fields down to `arrivingPinned` describe the local side and the
// arrival, and the rest are expectations. Rows are filled by position, so a field added in the
// middle shifts the meaning of the values after it.
struct IngestCase {
    // Used as the test's name suffix, which GoogleTest requires to be unique within the suite and
    // made of ASCII letters, digits or underscores.
    const char* name = "";
    Local local = Local::none;
    Arriving arriving = Arriving::boundState;
    std::int64_t version = 0;
    double modifiedAt = 0;
    bool arrivingPinned = false;
    // What the history then holds for the id.
    bool loaded = false;
    // Compared only when `loaded` is true. The refused row leaves this and the date empty because
    // no loaded clip exists to compare them with.
    std::optional<std::int64_t> revision{};
    std::optional<double> contentModifiedAt{};
    bool pinned = false;
    bool refusedUnverified = false;
    bool payloadFromArrival = false;
    // A change is announced in one of two ways. An arrival that becomes a new clip sets this flag
    // and posts nothing yet, while one applied to a loaded clip posts its reason at once, listed
    // in `notified`, and leaves the flag unset.
    bool announcesAtPassEnd = false;
    std::vector<std::string> notified{};
};

// The local clip, where there is one: revision 3, captured at 100, changed at 200.
constexpr double localCapture = 100;
// Lies between the dates the table uses: an arrival at 150 is earlier than the local change and
// one at 600 is later, which is what separates keeping the date from stamping a new one.
constexpr double localChange = 200;

class SyncIngestTable : public SyncIngestFixture, public ::testing::WithParamInterface<IngestCase> {};

// Builds the local side, hands over one arrival for the same id and compares every outcome the row
// names. A refusal or an ignored arrival is not a failure, so `lastError` must stay empty in all
// the cases.
TEST_P(SyncIngestTable, AppliesTheArrival) {
    const IngestCase& c = GetParam();
    VelmoraItem local = clip("X", localCapture);
    local.contentModifiedAt = Date(localChange);
    if (c.local == Local::loadedAuthored) local.kind = ClipboardItemKind::authored;
    if (c.local == Local::loadedCaptured || c.local == Local::loadedAuthored) loadClip(local, 3);
    if (c.local == Local::unloadedRow) {
        local.syncRevision = 3;
        // The row goes in without a payload file, unlike `loadClip`, which stores one. In the
        // refused case there is therefore nothing on disk to compare, and the last branch below
        // does the check.
        manager->setUnloadedHistoryRows({testing::rowOf(local)});
    }
    std::optional<SyncItemMutableState> mutableState;
    if (c.arriving != Arriving::noState) mutableState = state(c.arriving == Arriving::boundState, c.arrivingPinned);
    const EncryptedData arrival = textPayload("arriving text");
    // Cleared after the local side is in place, so that what setting it up may have posted is not
    // counted against the arrival.
    posted_.clear();

    ingest("X", arrival, c.version, c.modifiedAt, mutableState);

    EXPECT_FALSE(parts->syncIngest().lastError);
    const auto held = loaded("X");
    ASSERT_EQ(held.has_value(), c.loaded);
    if (held) {
        EXPECT_EQ(held->syncRevision, c.revision);
        // An empty expectation stands for a clip without a change date, not for a check to skip,
        // so it is turned into an empty optional and compared like any other value.
        EXPECT_EQ(held->contentModifiedAt,
                  c.contentModifiedAt ? std::optional<Date>(Date(*c.contentModifiedAt)) : std::nullopt);
        EXPECT_EQ(held->isPinned, c.pinned);
    }
    EXPECT_EQ(parts->syncIngest().refusedUnverifiedThisLaunch().contains("X"), c.refusedUnverified);
    // An arrival that is let in takes the row's place, so the id must not be held both as a loaded
    // clip and as an unloaded row. A refused one leaves the row where it was.
    EXPECT_EQ(unloadedHolds("X"), c.local == Local::unloadedRow && !c.loaded);
    if (hasPayload("X")) {
        // The sealed bytes tell whose file is on disk. A loaded clip that was merely stamped, or
        // even had its pin applied, keeps its own payload, because a copied clip's content changes
        // only with an edit record.
        const EncryptedData stored = storage.readStoredPayload("X");
        EXPECT_EQ(stored.ciphertext == arrival.ciphertext, c.payloadFromArrival);
    } else {
        EXPECT_FALSE(c.payloadFromArrival);
    }
    EXPECT_EQ(parts->syncIngest().passChangedHistory, c.announcesAtPassEnd);
    EXPECT_EQ(historyChangeReasons(), c.notified);
}

const std::vector<std::string> none{};
const std::vector<std::string> peerSync{"peerSync"};

// Versions are clamped to the range from 1 to 1,000,000,000, so 0 becomes 1 and 5,000,000,000
// becomes the upper end. Against a loaded clip at revision 3, bound state at 5 applies its pin,
// date and revision. At 3 it can move the date but not the pin, so the clip stays unpinned, and at
// 2 it changes nothing even with a later date. Without state, version 5 does not move the clip
// past 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncIngestTable,
    ::testing::Values(
        // Nothing held: every arrival becomes a clip, at its clamped revision.
        IngestCase{"NewBound", Local::none, Arriving::boundState, 7, 500, true, true, 7, 500, true, false, true, true,
                   none},
        IngestCase{"NewUnboundIsStillCreated", Local::none, Arriving::unboundState, 7, 500, false, true, 7, 500, false,
                   false, true, true, none},
        IngestCase{"NewWithoutState", Local::none, Arriving::noState, 0, 500, false, true, 1, 500, false, false, true,
                   true, none},
        IngestCase{"NewVersionAboveTheRange", Local::none, Arriving::noState, 5'000'000'000, 500, false, true,
                   1'000'000'000, 500, false, false, true, true, none},
        // Held as an unloaded row: unbound state never takes its place.
        IngestCase{"RowUnboundIsRefused",
                   Local::unloadedRow,
                   Arriving::unboundState,
                   9,
                   500,
                   true,
                   false,
                   {},
                   {},
                   false,
                   true,
                   false,
                   false,
                   none},
        IngestCase{"RowWithoutStateKeepsItsFields", Local::unloadedRow, Arriving::noState, 9, 500, false, true, 9, 500,
                   false, false, true, true, none},
        // A loaded copied clip at revision 3.
        IngestCase{"LoadedNewerBoundApplies", Local::loadedCaptured, Arriving::boundState, 5, 600, true, true, 5, 600,
                   true, false, false, false, peerSync},
        IngestCase{"LoadedNewerUnboundIsRefused", Local::loadedCaptured, Arriving::unboundState, 5, 600, true, true, 3,
                   localChange, false, true, false, false, none},
        IngestCase{"LoadedNewerWithoutStateKeepsItsRevision", Local::loadedCaptured, Arriving::noState, 5, 600, false,
                   true, 3, localChange, false, false, false, false, none},
        IngestCase{"LoadedSameWithoutStateLaterTimeStamps", Local::loadedCaptured, Arriving::noState, 3, 600, false,
                   true, 3, 600, false, false, false, false, none},
        IngestCase{"LoadedSameWithoutStateEarlierTimeKeeps", Local::loadedCaptured, Arriving::noState, 3, 150, false,
                   true, 3, localChange, false, false, false, false, none},
        IngestCase{"LoadedSameBoundDifferentPinStamps", Local::loadedCaptured, Arriving::boundState, 3, localChange,
                   true, true, 3, localChange, false, false, false, false, none},
        IngestCase{"LoadedOlderBoundKeeps", Local::loadedCaptured, Arriving::boundState, 2, 900, true, true, 3,
                   localChange, false, false, false, false, none},
        // A loaded snippet: same revision without an edit record only stamps.
        IngestCase{"SnippetSameBoundStamps", Local::loadedAuthored, Arriving::boundState, 3, 650, true, true, 3, 650,
                   false, false, false, false, none},
        IngestCase{"SnippetOlderWithoutStateKeeps", Local::loadedAuthored, Arriving::noState, 1, 900, false, true, 3,
                   localChange, false, false, false, false, none}),
    [](const ::testing::TestParamInfo<IngestCase>& info) { return std::string(info.param.name); });

// A new clip needs fields the sealed content does not hold. The first half takes them from the
// arriving state, the second from the unloaded row the clip replaces when no state arrives.
TEST_F(SyncIngestTest, ANewClipTakesItsFieldsFromTheStateOrTheDisplacedRow) {
    // From the state: capture time, favourite counted as a pin, kind, category.
    SyncItemMutableState favourite = state(true, false, ClipboardItemKind::authored);
    // The state is built with `isPinned` false, so the pin expected below can come only from the
    // favourite mark. It brings no pin date, and the clip is dated by the fixture's clock instead.
    favourite.isFavorite = true;
    favourite.capturedAt = Date(42);
    // Arrives in lower case and is expected as "Work". The fixture's writer records the name
    // exactly as it receives it, so the capital is put on before the writer is called.
    favourite.category = "work";
    ingest("S", textPayload("snippet body"), 4, 500, favourite);
    auto created = loaded("S");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->timestamp, Date(42));
    EXPECT_TRUE(created->isPinned);
    EXPECT_EQ(created->pinnedAt, Date::fromTimePoint(clock.wallNow()));
    EXPECT_EQ(created->kind, ClipboardItemKind::authored);
    EXPECT_EQ(created->content, "snippet body");
    // The category went through the writer, and the revision it advanced was put back.
    EXPECT_EQ(categoryWrites, std::vector<std::string>{"Work S"});
    ASSERT_TRUE(created->metadata);
    EXPECT_EQ(created->metadata->category, "Work");
    EXPECT_EQ(created->syncRevision, 4);
    EXPECT_EQ(created->contentModifiedAt, Date(500));

    // From the displaced row, without state: its capture time, pin, kind and origin.
    VelmoraItem held = testing::pinnedClip("R", 77, 80);
    held.kind = ClipboardItemKind::authored;
    auto row = ClipboardHistoryMetadata::fromItem(held);
    // Built field by field so that it can carry an origin device id. The arrival below has no
    // state, so the capture time 77, the pin date 80 and this id can reach the clip only through
    // the row.
    ClipboardHistoryMetadata withOrigin(row.id, {ClipboardContentType::text}, row.timestamp, row.size, 0, std::nullopt,
                                        row.checksum, true, Date(80), std::nullopt, std::nullopt, 1, std::nullopt,
                                        ClipboardItemKind::authored, std::nullopt, std::nullopt, std::nullopt,
                                        "5D1B4C3A-2F10-4B7E-9C1D-0A1B2C3D4E5F");
    manager->setUnloadedHistoryRows({withOrigin});
    ingest("R", textPayload("row body"), 2, 600, std::nullopt);
    created = loaded("R");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->timestamp, Date(77));
    EXPECT_TRUE(created->isPinned);
    EXPECT_EQ(created->pinnedAt, Date(80));
    EXPECT_EQ(created->kind, ClipboardItemKind::authored);
    EXPECT_EQ(created->metadata->originDeviceID, "5D1B4C3A-2F10-4B7E-9C1D-0A1B2C3D4E5F");
    EXPECT_FALSE(unloadedHolds("R"));
    // Written to the store once each, with the row the clip now has.
    runAll();
    // The row is read back from the store once the queues are empty, which shows that the
    // inherited pin was written and not just held in memory.
    EXPECT_TRUE(storedRow("R").isPinned);
    EXPECT_EQ(storedRow("S").syncRevision, 4);
}

TEST_F(SyncIngestTest, SecretArrivalsAreMarkedAndRegistered) {
    // The payload says so: not scanned, marked, registered.
    const std::string flagged = "flagged-by-peer-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    // The sensitive mark travels inside the sealed content, not in the state beside it, so the
    // ingest learns of it only after opening the payload.
    ingest("F", seal(textData(flagged, true)), 1, 500, state(true));
    ASSERT_TRUE(loaded("F"));
    EXPECT_EQ(loaded("F")->metadata->hasSensitiveData, true);
    EXPECT_TRUE(SecretScanner::registryFinding(flagged));

    // Found by the scanner in a text the peer did not flag.
    const std::string credential = "db password: Hq7#Lm2$Xv9!Rt4Z";
    // Guards the sample itself: if the scanner did not recognise this text, the check on the clip
    // below would say nothing about the ingest.
    ASSERT_TRUE(SecretScanner::firstContentFinding(credential));
    ingest("K", textPayload(credential), 1, 500, state(true));
    ASSERT_TRUE(loaded("K"));
    EXPECT_EQ(loaded("K")->metadata->hasSensitiveData, true);

    ingest("P", textPayload("just a grocery list"), 1, 500, state(true));
    // The mark must be an explicit false. An empty optional would fail here, so a text that was
    // looked at and found plain stays distinct from one with no answer.
    EXPECT_EQ(loaded("P")->metadata->hasSensitiveData, false);
}

TEST_F(SyncIngestTest, ASecretPastTheBoundIsFoundOffTheMainExecutor) {
    std::vector<Executor*> scannedOn;
    // Notes which executor was current at each reported scan. The scope must stay alive through
    // both arrivals, and the list it writes to is declared first so that it outlives the callback.
    SecretScanner::ObserverScope observing([&](bool) { scannedOn.push_back(Executor::current()); }, true);

    // Fills the bound completely, so in the second text the credential starts behind it and a scan
    // that stops at the bound cannot see it.
    const std::string padding(SecretScanner::scanBound, 'a');
    ingest("short", textPayload(padding), 1, 500, state(true));
    EXPECT_TRUE(scannedOn.empty()); // exactly at the bound: nothing to scan past it
    EXPECT_EQ(loaded("short")->metadata->hasSensitiveData, false);

    ingest("long", textPayload(padding + "\ndb password: Hq7#Lm2$Xv9!Rt4Z\n"), 1, 500, state(true));
    // One scan is reported, on the background executor, and its finding has reached the clip by
    // the time `ingest` returns, because the fixture waits for the whole task.
    ASSERT_EQ(scannedOn.size(), 1u);
    EXPECT_EQ(scannedOn[0], &background);
    EXPECT_EQ(loaded("long")->metadata->hasSensitiveData, true);
}

TEST_F(SyncIngestTest, AFailedNewArrivalIsReportedAndPutsTheRowBack) {
    VelmoraItem held = clip("R", 77);
    manager->setUnloadedHistoryRows({testing::rowOf(held)});
    // Gives the row a real payload, so that there are earlier sealed bytes to compare with after
    // the failed arrival.
    storePayload("R");
    const EncryptedData before = storage.readStoredPayload("R");

    ingest("R", garbagePayload(), 2, 600, std::nullopt);

    EXPECT_TRUE(parts->syncIngest().lastError);
    EXPECT_FALSE(loaded("R"));
    EXPECT_TRUE(unloadedHolds("R"));
    // The arrival that does not open never replaced the payload held for the row.
    EXPECT_EQ(storage.readStoredPayload("R").ciphertext, before.ciphertext);
    // A failed arrival changed nothing, so it must not make the end of the pass announce a change.
    EXPECT_FALSE(parts->syncIngest().passChangedHistory);
}

TEST_F(SyncIngestTest, ALoadedClipsMissingPayloadIsRestoredWhateverTheCase) {
    VelmoraItem local = loadClip(clip("X", localCapture), 4);
    std::filesystem::remove(storage.encryptedDataDirectory() / "X.enc");
    const EncryptedData older = textPayload("older copy");

    // By revision this arrival loses, 2 against the clip's 4, and its date is older too. Its
    // payload is still taken because the loaded clip has no file, and nothing but the file is
    // repaired.
    ingest("X", older, 2, 50, state(true));

    ASSERT_TRUE(hasPayload("X"));
    EXPECT_EQ(storage.readStoredPayload("X").ciphertext, older.ciphertext);
    EXPECT_EQ(loaded("X")->syncRevision, 4); // the clip keeps its own revision

    // An arrival that does not open repairs nothing, and says so.
    std::filesystem::remove(storage.encryptedDataDirectory() / "X.enc");
    std::vector<std::string> logged;
    {
        // Errors have to be let through for the capture to see the line. The lines are copied out
        // before the block ends, because the capture ends with it, and the level goes back to
        // fault for what follows.
        Logger::setMinimumLevel(LogLevel::error);
        testing::LogCapture log("ClipboardManager");
        ingest("X", garbagePayload(), 2, 50, state(true));
        logged = log.lines();
        Logger::setMinimumLevel(LogLevel::fault);
    }
    EXPECT_FALSE(hasPayload("X"));
    // Unlike a new arrival that does not open, a failed repair leaves no error for the pass: the
    // clip itself is still loaded, and the log line is the only report.
    EXPECT_FALSE(parts->syncIngest().lastError);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("loaded clip X is missing") != std::string::npos;
    })) << "the unopened repair left no log line";
}

// Stored clips whose payload files were found gone take their content back from another
// computer's copy, alone or in a pass's batch: they are whole clips again (a copy of the same
// text is the same clip, not one kept anew), and the notice of lost content counts only the
// rows still without it, until none is left.
TEST_F(SyncIngestTest, ClipsWhoseContentWasGoneAreWholeAgainOnceAnArrivalBringsIt) {
    const std::vector<std::string> texts{"Ferry timetable, winter", "Tide tables for the south quay"};
    std::vector<VelmoraItem> lost;
    std::vector<ClipboardHistoryMetadata> rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        VelmoraItem item = clip("L" + std::to_string(i), localCapture + static_cast<double>(i));
        // The row keeps the hash of the text that is gone, so the text brought back by the arrival
        // matches what the row already describes.
        item.checksum = ContentClassifier::calculateContentHash(textData(texts[i]));
        item.syncRevision = 3;
        lost.push_back(item);
        rows.push_back(testing::rowOf(item));
    }
    manager->setUnloadedHistoryRows(HistoryRowList(std::move(rows)));
    for (const VelmoraItem& item : lost) {
        // The road that finds a payload gone: the clip chosen back.
        EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item))) << item.id;
        ASSERT_TRUE(manager->history().lacksContent(item.id)) << item.id;
    }
    // Starts the notice at two, the number of rows just found without content, so that it can be
    // followed from two to one after the first arrival and to none after the batch.
    parts->storeRecovery().raiseClipsWithoutContent(2);

    ingest("L0", textPayload(texts[0]), 3, 600, state(true));

    ASSERT_FALSE(parts->syncIngest().lastError);
    ASSERT_TRUE(loaded("L0"));
    EXPECT_TRUE(hasPayload("L0"));
    EXPECT_FALSE(manager->history().lacksContent("L0"));
    // Looks up a fresh copy of the same text. Getting L0 back means the restored clip takes part
    // in duplicate detection again, under its old id.
    EXPECT_EQ(manager->duplicateItemID(textData(texts[0]), std::nullopt), std::optional<std::string>("L0"));
    auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::clipsWithoutContent);
    EXPECT_EQ(attention->unopenedClips, 1);

    std::vector<SyncArrival> batch;
    batch.push_back(boundTextArrival("L1", texts[1], 3, 600));
    // Takes the second clip through the batch path, so the repair and the countdown are checked
    // there as well. An empty outcome means the clip was taken in without a failure.
    const auto outcomes = await(parts->syncIngest().ingestSyncedBatch(std::move(batch)));

    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_FALSE(outcomes[0]);
    ASSERT_TRUE(loaded("L1"));
    EXPECT_FALSE(manager->history().lacksContent("L1"));
    EXPECT_EQ(manager->duplicateItemID(textData(texts[1]), std::nullopt), std::optional<std::string>("L1"));
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value());
}

TEST_F(SyncIngestTest, StateWithoutAnEditRecordOverALocallyEditedClipAppliesAndBumps) {
    VelmoraItem edited = clip("E", localCapture);
    edited.edit = ClipEditRecord{1, "device-A", Date(150), std::nullopt, std::nullopt};
    loadClip(edited, 3);
    // Moves the clock on so that the date of the bump can be told from the arriving date, 300, and
    // from the local edit at 150.
    clock.advance(std::chrono::seconds(1000));

    // The revision equals the local one, which for a clip without an edit would at most move its
    // date. The local edit record makes the difference: the arriving pin is applied and the
    // revision goes from 3 to 4.
    ingest("E", textPayload("peer"), 3, 300, state(true, true));

    const auto held = loaded("E");
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isPinned);
    // Applied at 3, then bumped because this computer's edit still has to travel.
    EXPECT_EQ(held->syncRevision, 4);
    EXPECT_EQ(held->contentModifiedAt, Date::fromTimePoint(clock.wallNow()));
    EXPECT_EQ(historyChangeReasons(), std::vector<std::string>{"peerSync"});
}

// Revision and date must not move ahead of the content. If the clip were stamped 5 while its
// payload failed to open, it would count as current and the new text would not be asked for again.
TEST_F(SyncIngestTest, ANewerContentArrivalIsStampedOnlyOnceItsContentLanded) {
    struct Case {
        const char* name;
        bool authored;
        bool readable;
        // What the history then holds for the clip, and what the pass is told.
        std::int64_t revision;
        double contentModifiedAt;
        bool takesArrivingText;
        bool fails;
    };
    const Case cases[] = {
        {"peer edit adopted", false, true, 5, 600, true, false},
        {"peer edit unreadable", false, false, 3, localChange, false, true},
        {"snippet replaced", true, true, 5, 600, true, false},
        {"snippet replacement unreadable", true, false, 3, localChange, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one history, so each gets an id of its own, M0 to M3, and starts from an
        // untouched clip.
        const std::string id = "M" + std::to_string(n++);
        VelmoraItem local = clip(id, localCapture);
        local.contentModifiedAt = Date(localChange);
        if (c.authored) local.kind = ClipboardItemKind::authored;
        loadClip(local, 3);
        clock.advance(std::chrono::seconds(1000));
        SyncItemMutableState arriving = state(true, false, local.kind);
        // A copied clip's new content travels as an edit made on another computer.
        if (!c.authored) arriving.edit = ClipEditRecord{1, "peer-device", Date(550), std::nullopt, std::nullopt};
        const EncryptedData payload = c.readable ? textPayload("arriving text") : garbagePayload();

        auto deps = bridge();
        // Through the bridge a failure comes out as an exception. The checks after it run for both
        // outcomes, because the failed cases must still find the clip at revision 3 and date 200.
        if (c.fails) {
            EXPECT_ANY_THROW(await(deps.ingest(id, payload, 5, Date(600), {"text"}, arriving)))
                << "the engine is told, so the item is fetched again";
        } else {
            EXPECT_NO_THROW(await(deps.ingest(id, payload, 5, Date(600), {"text"}, arriving)));
        }

        const auto held = loaded(id);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->syncRevision, c.revision);
        EXPECT_EQ(held->contentModifiedAt, Date(c.contentModifiedAt));
        // Compares two truths, so a failed case also fails if the arriving text got in.
        EXPECT_EQ(held->content == "arriving text", c.takesArrivingText);
    }
}

TEST_F(SyncIngestTest, AnAppliedCategoryKeepsTheArrivingRevision) {
    loadClip(clip("C", localCapture), 2);
    SyncItemMutableState filed = state(true);
    filed.category = "  ";
    ingest("C", textPayload("x"), 3, 300, filed); // blank: nothing written, nothing changed
    EXPECT_TRUE(categoryWrites.empty());

    filed.category = "recipes";
    ingest("C", textPayload("x"), 4, 400, filed);
    EXPECT_EQ(categoryWrites, std::vector<std::string>{"Recipes C"});
    // The fixture's category writer advances the revision when it files the clip. Finding 4 here
    // shows that the arriving revision was put back afterwards; otherwise this computer would
    // offer the clip as newer than the copy it came from.
    EXPECT_EQ(loaded("C")->syncRevision, 4);
    EXPECT_EQ(loaded("C")->contentModifiedAt, Date(400));
}

// --- admission ------------------------------------------------------------------------

class ArrivalAdmissionTest : public SyncIngestFixture {
protected:
    // Three unpinned clips at 100, 200 and 300 with a limit of three: the floor is the one at 100.
    void fillToTheLimit() {
        settings->set("maxHistoryItems", 3);
        loadClip(clip("c100", 100), 1);
        loadClip(clip("c200", 200), 1);
        loadClip(clip("c300", 300), 1);
    }
    // True when the id is held in either form after the arrival, loaded or as an unloaded row. The
    // version is fixed at 1, so dates, pins and ids decide.
    bool admitted(const std::string& id, double modifiedAt, std::optional<SyncItemMutableState> mutableState) {
        ingest(id, textPayload("arrival " + id), 1, modifiedAt, std::move(mutableState));
        return loaded(id).has_value() || unloadedHolds(id);
    }
};

struct AdmissionCase {
    const char* name = "";
    std::string id{};
    double modifiedAt = 0;
    // Takes the place of `modifiedAt` when the arrival is weighed. It travels in the state, so it
    // has no effect in a case where `hasState` is false.
    std::optional<double> capturedAt{};
    bool pinned = false;
    bool authored = false;
    bool hasState = true;
    bool declined = false;
};

class ArrivalAdmissionTable : public ArrivalAdmissionTest, public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(ArrivalAdmissionTable, DeclinesOnlyWhatTheLimitWouldTrim) {
    const AdmissionCase& c = GetParam();
    fillToTheLimit();
    std::optional<SyncItemMutableState> mutableState;
    if (c.hasState) {
        mutableState = state(true, c.pinned, c.authored ? std::optional(ClipboardItemKind::authored) : std::nullopt);
        if (c.capturedAt) mutableState->capturedAt = Date(*c.capturedAt);
    }
    EXPECT_EQ(!admitted(c.id, c.modifiedAt, mutableState), c.declined);
    EXPECT_EQ(parts->syncIngest().declinedOnArrivalThisLaunch().contains(c.id), c.declined);
    EXPECT_FALSE(parts->syncIngest().lastError);
    // A declined arrival must leave no payload file behind, since no row would ever refer to it.
    // For the floor's own id the file was there from the start.
    EXPECT_EQ(hasPayload(c.id), !c.declined);
}

// The floor is c100 at date 100. An unpinned copied clip at 50 is declined and one at 150 is let
// in, while a pin or the authored kind lets in even the one at 50. At an equal date the id
// decides: "d" sorts after "c100" and is declined, "a" sorts before it and is kept. With capture
// time 50, a change at 500 does not help.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrivalAdmissionTable,
    ::testing::Values(AdmissionCase{"Older", "old", 50, {}, false, false, true, true},
                      AdmissionCase{"Newer", "new", 150, {}, false, false, true, false},
                      AdmissionCase{"OlderPinned", "pin", 50, {}, true, false, true, false},
                      AdmissionCase{"OlderAuthored", "snip", 50, {}, false, true, true, false},
                      AdmissionCase{"OlderWithoutState", "bare", 50, {}, false, false, false, true},
                      AdmissionCase{"JudgedByItsCaptureTime", "cap", 500, 50.0, false, false, true, true},
                      AdmissionCase{"EqualDateIdAfterTheFloor", "d", 100, {}, false, false, true, true},
                      AdmissionCase{"EqualDateIdBeforeTheFloor", "a", 100, {}, false, false, true, false},
                      AdmissionCase{"TheFloorsOwnId", "c100", 100, {}, false, false, true, false}),
    [](const ::testing::TestParamInfo<AdmissionCase>& info) { return std::string(info.param.name); });

TEST_F(ArrivalAdmissionTest, NothingIsDeclinedBelowTheLimitOrWithoutOne) {
    // One place is free, so even the oldest arrival fits. That fills the history to four, and the
    // limit of 0 set further down then means no limit, so a clip dated 10 is let in as well.
    settings->set("maxHistoryItems", 4);
    loadClip(clip("c100", 100), 1);
    loadClip(clip("c200", 200), 1);
    loadClip(clip("c300", 300), 1);
    EXPECT_TRUE(admitted("old", 50, std::nullopt));
    settings->set("maxHistoryItems", 0);
    EXPECT_TRUE(admitted("older", 10, std::nullopt));
    EXPECT_TRUE(parts->syncIngest().declinedOnArrivalThisLaunch().empty());
}

TEST_F(ArrivalAdmissionTest, PromotedClipsAreJudgedByTheirLastAccess) {
    settings->set("maxHistoryItems", 1);
    settings->set("PromoteRestoredItems", true);
    VelmoraItem used = clip("used", 100);
    used.lastAccessed = Date(400);
    loadClip(used, 1);
    // With promotion on, the one held clip counts as dated 400, so 300 is too old. With it off,
    // the same clip counts as dated 100 and an arrival at 300 is newer.
    EXPECT_FALSE(admitted("mid", 300, std::nullopt)); // older than the floor's last access
    settings->set("PromoteRestoredItems", false);
    EXPECT_TRUE(admitted("mid2", 300, std::nullopt)); // newer than the floor's capture
}

TEST_F(ArrivalAdmissionTest, ADeclinedSecretIsStillRegistered) {
    fillToTheLimit();
    // The registry is reached through static calls and may hold texts from other tests. Working
    // this fixture's address into the text makes it unlikely that such an entry satisfies the
    // check below.
    const std::string secret = "declined-secret-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    ingest("old", seal(textData(secret, true)), 1, 50, std::nullopt);
    EXPECT_FALSE(loaded("old"));
    EXPECT_TRUE(SecretScanner::registryFinding(secret));
}

TEST_F(ArrivalAdmissionTest, LaterPassesLeaveUnchangedArrivalsUnopened) {
    fillToTheLimit();
    ingest("old", textPayload("old"), 0, 50.4, std::nullopt); // version 0 is revision 1
    // Refused as unverified: held as a row, arriving with unbound state.
    manager->setUnloadedHistoryRows({testing::rowOf(clip("row", 10))});
    ingest("row", textPayload("row"), 5'000'000'000, 60, state(false));
    ASSERT_TRUE(parts->syncIngest().refusedUnverifiedThisLaunch().contains("row"));
    // The refusal is remembered under the clamped version, not the one that arrived, so later
    // listings have to be clamped the same way before they are compared.
    EXPECT_EQ(parts->syncIngest().refusedUnverifiedThisLaunch().at("row").version, 1'000'000'000);

    auto listed = [](std::string id, double modifiedAt, std::int64_t version) {
        return SyncBlobMetadata{std::move(id), Date(modifiedAt), version, "device-B", false, std::nullopt};
    };
    // From here on `ingest` names this object and hides the fixture's method of the same name.
    const HistorySyncIngest& ingest = parts->syncIngest();
    EXPECT_EQ(ingest.declinedArrivals({}), std::set<std::string>{});
    // Dates are compared by whole second and versions after clamping. 50.9 matches the remembered
    // 50.4, and 7,000,000,000 clamps to the same 1,000,000,000 as the refused version. "other" was
    // not seen before, so it is left to be opened.
    EXPECT_EQ(
        ingest.declinedArrivals({listed("old", 50.9, 1), listed("row", 60.2, 7'000'000'000), listed("other", 50, 1)}),
        (std::set<std::string>{"old", "row"}));
    // A changed version or whole second is opened again.
    EXPECT_EQ(ingest.declinedArrivals({listed("old", 51.0, 1), listed("row", 60, 2)}), std::set<std::string>{});
    EXPECT_EQ(ingest.declinedArrivals({listed("old", 50, 2)}), std::set<std::string>{});

    // The refusal holds whatever the history does; the decline only while still trimmed and not held.
    settings->set("maxHistoryItems", 10);
    // With room for ten clips, "old" would now be let in, so it is no longer skipped, while the
    // refused row still is.
    EXPECT_EQ(ingest.declinedArrivals({listed("old", 50, 1), listed("row", 60, 1'000'000'000)}),
              std::set<std::string>{"row"});
    settings->set("maxHistoryItems", 3);
    // Back at the limit, "old" would be trimmed again, but the history now holds a row with that
    // id, so its arrival has to be opened.
    manager->setUnloadedHistoryRows({testing::rowOf(clip("old", 50))});
    EXPECT_EQ(ingest.declinedArrivals({listed("old", 50, 1)}), std::set<std::string>{});
}

// --- the sync index --------------------------------------------------------------------

std::vector<std::string> ids(const std::string& prefix, int count) {
    // Numbering starts at 100, so the ids used here all have three digits and their text order is
    // their counting order.
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(prefix + std::to_string(100 + i));
    return result;
}

// The number in brackets is the full count, even when not all the ids are listed. With 31 unopened
// ids, two lines of fifteen are written, the count still says 31, and u130 is left out. With none
// there is no line.
TEST(SyncIndexGapLog, ListsAtMostThirtyIdsFifteenToALine) {
    struct Case {
        int unopened = 0;
        std::vector<std::string> expected{};
    };
    const std::vector<Case> cases{
        {0, {}},
        {15,
         {"sync index gaps: unopened (15) 1/1: u100,u101,u102,u103,u104,u105,u106,u107,u108,u109,u110,u111,"
          "u112,u113,u114"}},
        {16,
         {"sync index gaps: unopened (16) 1/2: u100,u101,u102,u103,u104,u105,u106,u107,u108,u109,u110,u111,"
          "u112,u113,u114",
          "sync index gaps: unopened (16) 2/2: u115"}},
        {31,
         {"sync index gaps: unopened (31) 1/2: u100,u101,u102,u103,u104,u105,u106,u107,u108,u109,u110,u111,"
          "u112,u113,u114",
          "sync index gaps: unopened (31) 2/2: u115,u116,u117,u118,u119,u120,u121,u122,u123,u124,u125,u126,"
          "u127,u128,u129"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncIndexGapLog::lines(ids("u", c.unopened), {}), c.expected) << c.unopened;
    }
    // Unopened ids keep their order, queued deletions are sorted; unloggable ids are masked.
    EXPECT_EQ(SyncIndexGapLog::lines({"z", "has space", "a"}, {"d-2", "d-1", std::string(65, 'x')}),
              (std::vector<std::string>{"sync index gaps: unopened (3) 1/1: z,<unloggable id>,a",
                                        "sync index gaps: pendingDeletes (3) 1/1: d-1,d-2,<unloggable id>"}));
    EXPECT_EQ(SyncIndexGapLog::rewrittenLine("id-1", 4, Date::fromTimeIntervalSince1970(1'700'000'000.9)),
              "sync index rewritten from this Mac's copy: id-1 v4@1700000000");
}

TEST_F(SyncIngestTest, TheIndexIsRewrittenOnlyWhenThisCopyIsNotBehind) {
    VelmoraItem local = clip("X", localCapture);
    local.contentModifiedAt = Date(200.9);
    local = loadClip(local, 4);
    parts->storeWriter().recordHistoryStoreUpsert(local, false, {}); // the first write moves the history into the store
    runAll();
    struct Case {
        std::int64_t remoteVersion = 0;
        double remoteTime = 0;
        bool rewritten = false;
    };
    // The local copy is at revision 4 and 200.9. At equal revisions whole seconds decide: 200.1
    // falls in the same second, so the row is written again, while 201.0 is later and it is not.
    // Otherwise the revision alone decides: 3 loses even at 900, and 5 wins even at 100.
    for (const Case& c : {Case{4, 200.1, true}, Case{4, 201.0, false}, Case{3, 900, true}, Case{5, 100, false}}) {
        writeLog.clear();
        parts->syncIngest().rewriteSyncIndexIfBehind(0, c.remoteVersion, Date(c.remoteTime));
        runAll();
        EXPECT_EQ(writeLog == std::vector<std::string>{"upsert X"}, c.rewritten)
            << c.remoteVersion << " " << c.remoteTime;
    }
    // No revision counts as 1: the times decide.
    manager->adoptLoadedItems({clip("Y", 300)});
    writeLog.clear();
    parts->syncIngest().rewriteSyncIndexIfBehind(0, 1, Date(300.5));
    runAll();
    // 300.5 falls in the same second as the clip's 300, so this copy is not behind and its row is
    // written.
    EXPECT_EQ(writeLog, std::vector<std::string>{"upsert Y"});
}

// A crash between the payload file and the store row leaves one without the
// other; the next pass brings the clip back into the sync index either way.
TEST_F(SyncIngestTest, TheIndexIsRepairedAfterACrashBetweenPayloadAndRow) {
    auto deps = bridge();
    // The payload landed, the row did not: the clip is not offered.
    const EncryptedData arrival = textPayload("landed payload");
    // Writes the payload file alone, with no clip and no row, which is the state such a crash
    // leaves on disk.
    await(storage.performDirectWrite(arrival, "P"));
    EXPECT_TRUE(testing::idsOf(await(deps.historyMetadata())).empty());
    await(deps.ingest("P", arrival, 3, Date(500), {"text"}, state(true)));
    runAll();
    EXPECT_EQ(testing::idsOf(await(deps.historyMetadata())), std::vector<std::string>{"P"});
    EXPECT_EQ(storedRow("P").syncRevision, 3);

    // The row landed, the payload did not: the clip is offered and its payload comes back.
    loadClip(clip("Q", 100), 2);
    runAll();
    std::filesystem::remove(storage.encryptedDataDirectory() / "Q.enc");
    // Arrives at the clip's own revision and date, so nothing about the clip needs changing and
    // the missing file alone gives the arrival an effect.
    await(deps.ingest("Q", textPayload("q body"), 2, Date(100), {"text"}, state(true)));
    runAll();
    EXPECT_TRUE(deps.hasStoredContent("Q"));
    auto offered = testing::idsOf(await(deps.historyMetadata()));
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"P", "Q"}));
}

// The listing names the clips it leaves out: here a deletion still queued for the store.
TEST_F(SyncIngestTest, TheListingLogsItsGaps) {
    auto deps = bridge();
    manager->insertIntoHistory(capture("gone-1", 10));
    manager->insertIntoHistory(capture("kept-1", 20));
    runAll();
    std::vector<std::string> logged;
    Logger::setMinimumLevel(LogLevel::notice);
    // The sink holds a reference to the local list, so the previous sink must be put back before
    // the test ends.
    const Logger::Sink previous = Logger::setSink(
        [&logged](LogLevel, const std::string&, const std::string& category, const std::string& message) {
            if (category == "Sync") logged.push_back(message);
        });
    // Queued without running the executors afterwards, so the deletion is still waiting when the
    // listing is taken. The clip is left out at once, before its row is gone.
    parts->storeWriter().recordHistoryStoreDelete({"gone-1"}, false);
    const auto offered = testing::idsOf(await(deps.historyMetadata()));
    Logger::setSink(previous);
    Logger::setMinimumLevel(LogLevel::fault);
    EXPECT_EQ(offered, std::vector<std::string>{"kept-1"});
    EXPECT_EQ(logged, std::vector<std::string>{"sync index gaps: pendingDeletes (1) 1/1: gone-1"});
}

// --- the bridge -----------------------------------------------------------------------

TEST_F(SyncIngestTest, TheBridgeRelaysEachItemsFailureAndClearsIt) {
    auto deps = bridge();
    // A failure left from before is cleared before the item, not thrown for it.
    parts->syncIngest().lastError = std::make_exception_ptr(std::runtime_error("earlier"));
    EXPECT_NO_THROW(await(deps.ingest("A", textPayload("a"), 1, Date(500), {"text"}, state(true))));
    EXPECT_FALSE(parts->syncIngest().lastError);

    // The failure is thrown for the item that caused it and cleared in the same step, so the next
    // item, "C", is not blamed for it.
    EXPECT_ANY_THROW(await(deps.ingest("B", garbagePayload(), 1, Date(500), {"text"}, state(true))));
    EXPECT_FALSE(parts->syncIngest().lastError);
    EXPECT_FALSE(loaded("B"));

    EXPECT_NO_THROW(await(deps.ingest("C", textPayload("c"), 1, Date(500), {"text"}, state(true))));
    EXPECT_TRUE(loaded("A") && loaded("C"));
}

TEST_F(SyncIngestTest, FinishingAPassAnnouncesItsChangesOnce) {
    auto deps = bridge();
    await(deps.finishApplying());
    EXPECT_TRUE(historyChangeReasons().empty()); // nothing changed

    await(deps.ingest("A", textPayload("a"), 1, Date(500), {"text"}, state(true)));
    await(deps.ingest("B", textPayload("b"), 1, Date(500), {"text"}, state(true)));
    // New clips only mark the pass as having changed the history. The two arrivals therefore share
    // one notice, posted when the pass finishes.
    EXPECT_TRUE(historyChangeReasons().empty());
    await(deps.finishApplying());
    EXPECT_EQ(historyChangeReasons(), std::vector<std::string>{"peerSync"});
    // Finishing again posts nothing, because the first finish used up the mark. The list of
    // reasons still holds one entry.
    await(deps.finishApplying());
    EXPECT_EQ(historyChangeReasons(), std::vector<std::string>{"peerSync"});
    // The pass's rows have landed by the time it finished.
    EXPECT_TRUE(parts->storeWriter().writes().syncSnapshot().pendingUpserts.empty());
    EXPECT_EQ(storedIDs().size(), 2u);
}

} // namespace
} // namespace velmora
