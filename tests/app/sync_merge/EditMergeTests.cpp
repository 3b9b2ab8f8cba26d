/*
 * Checks how a peer's edit of a copied clip is merged with the state held here. A merge ends as
 * adopted, unchanged, localNewer or refused, and the tests compare that outcome with the item in
 * the list, its stored payload and the recorded side effects. The first fixture runs one merge at
 * a time and uses a storage hook to slip a deletion into the write. The second rebuilds the
 * history components over a store with its own executor, so that a local edit and a merge can be
 * in flight together. It therefore has to pump more executors before a result may be read.
 */
#include "tests/app/sync_merge/SyncMergeFixture.hpp"

#include "platform/runtime/Executor.hpp"

#include <functional>

namespace velmora {
namespace {

using testing::SyncMergeFixture;

class EditMergeTest : public SyncMergeFixture {
protected:
    // Lies after the Date(10) capture and behind the clock, so that neither limit on edit dates
    // decides the outcome of a test that uses it.
    Date recent() const { return now().addingTimeInterval(-60); }
};

TEST_F(EditMergeTest, DecidesFromTheEditRecordsAndTheShapeOfTheArrival) {
    using Shape = std::function<void(ClipboardData&)>;
    using LocalShape = std::function<void(VelmoraItem&)>;
    // One row of the table. The defaults describe a bound, plain text arrival edited a minute ago,
    // so a row spells out just what differs from that, along with the fields that stand before it.
    struct Case {
        const char* name;
        // The edit record the local item starts with. No value means it was never edited here, and
        // then an acceptable arrival is adopted whatever its count.
        std::optional<ClipEditRecord> local;
        std::int64_t count;
        const char* device;
        Outcome expected;
        bool bound = true;
        // The type tags handed over beside the sealed payload. They are separate from the types
        // inside it, and the merge has to agree with both.
        std::vector<std::string> types = {"text"};
        // Changes the payload before it is sealed, whereas localShape changes the local item
        // before it enters the list.
        Shape shape = nullptr;
        LocalShape localShape = nullptr;
        double editedAtOffset = -60; // from now
    };
    const Date before = Date(5);
    // Records are ordered by count first and by device second. Against this one, (3, "A") wins on
    // count, (2, "C") wins on device, (2, "A") loses on device and (2, "B") is the same edit.
    const auto localB = record(2, "B", Date(15));
    // A row that fails two tests shows which comes first. An arrival that is behind yields
    // localNewer even when it is unbound or also tagged html, so the order of the edits is settled
    // before the binding and the shape. An arrival that is ahead but unbound or rich leaves the
    // clip unchanged.
    const std::vector<Case> cases = {
        {"never edited here", std::nullopt, 1, "B", Outcome::adopted},
        {"incoming count ahead", localB, 3, "A", Outcome::adopted},
        {"same count, later device", localB, 2, "C", Outcome::adopted},
        {"same count, earlier device", localB, 2, "A", Outcome::localNewer},
        {"incoming count behind", localB, 1, "Z", Outcome::localNewer},
        {"the same edit", localB, 2, "B", Outcome::unchanged},
        {"unbound, never edited", std::nullopt, 1, "B", Outcome::unchanged, false},
        {"unbound, incoming ahead", localB, 3, "A", Outcome::unchanged, false},
        {"unbound, incoming behind", localB, 1, "A", Outcome::localNewer, false},
        {"blob also html", std::nullopt, 1, "B", Outcome::unchanged, true, {"text", "html"}},
        {"blob without tags", std::nullopt, 1, "B", Outcome::unchanged, true, {}},
        {"behind and rich", localB, 1, "A", Outcome::localNewer, true, {"text", "html"}},
        {"payload carries html",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) {
             // The tags still say text alone, so this is caught only by looking into the opened
             // payload. Adopting it would turn a rich clip into plain text.
             data.html = Bytes{'<', 'b', '>'};
         }},
        {"payload carries rtf",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) {
             data.rtf = Bytes{'{', '}'};
         }},
        {"payload carries an image",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) {
             data.image = Bytes{'I', 'M', 'G'};
         }},
        {"payload carries a url",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) { data.url = "https://example.com"; }},
        {"payload carries files",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) { data.fileURLs = std::vector<std::string>{"file:///tmp/a"}; }},
        {"payload carries custom data",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) { data.customData["com.example.x"] = Bytes{'x'}; }},
        {"payload says code too",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) { data.contentTypes.insert(ClipboardContentType::code); }},
        {"empty file list and notes are fine",
         std::nullopt,
         1,
         "B",
         Outcome::adopted,
         true,
         {"text"},
         [](ClipboardData& data) {
             // An empty file list counts as no files, and a note or title does not make the
             // payload anything but text, so this one is adopted.
             data.fileURLs = std::vector<std::string>{};
             data.note = "a note";
             data.title = "a title";
         }},
        {"only white space",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         [](ClipboardData& data) { data.text = " \n\t "; }},
        {"an authored snippet",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         nullptr,
         [](VelmoraItem& item) { item.kind = ClipboardItemKind::authored; }},
        {"a picture clip",
         std::nullopt,
         1,
         "B",
         Outcome::unchanged,
         true,
         {"text"},
         nullptr,
         [](VelmoraItem& item) {
             // Here the arrival is plain text and the local clip is not. Replacing it would lose
             // the picture.
             item.contentTypes = {ClipboardContentType::text, ClipboardContentType::image};
         }},
        {"dated 300 s ahead", std::nullopt, 1, "B", Outcome::adopted, true, {"text"}, nullptr, nullptr, 300},
        {"dated 301 s ahead", std::nullopt, 1, "B", Outcome::unchanged, true, {"text"}, nullptr, nullptr, 301},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "C" + std::to_string(n++);
        VelmoraItem item = testing::clip(id, 10);
        item.content = "local text";
        item.edit = c.local;
        // Applied last, so a row can override what the lines above have set.
        if (c.localShape) c.localShape(item);
        storeData(id, textData("local text"));
        manager->insertIntoHistory(item);
        runAll();
        ClipboardData incoming = textData("peer text");
        if (c.shape) c.shape(incoming);
        // The allowance for a peer's clock running ahead includes its end: an edit dated 300
        // seconds after now is adopted, and one dated 301 seconds after now is not.
        const Date editedAt = now().addingTimeInterval(c.editedAtOffset);
        parts->syncIngest().lastError = nullptr;

        const Outcome outcome = await(merge(id, seal(incoming), record(c.count, c.device, editedAt), c.bound, c.types));
        EXPECT_EQ(outcome, c.expected);
        // Declining an edit is an ordinary result. No outcome in this table may leave an error for
        // the pass.
        EXPECT_FALSE(ingestError().has_value());
        const VelmoraItem* held = loaded(id);
        ASSERT_NE(held, nullptr);
        if (c.expected == Outcome::adopted) {
            EXPECT_EQ(held->content, *incoming.text);
            EXPECT_EQ(payload(id).text, incoming.text);
            ASSERT_TRUE(held->edit.has_value());
            EXPECT_EQ(held->edit->count, c.count);
            EXPECT_EQ(held->edit->deviceID, c.device);
            // The record keeps the peer's own edit time. The time of adoption is stored apart from
            // it and must equal now() exactly, which holds as long as the clock stands still
            // between the merge and this check.
            EXPECT_EQ(held->edit->editedAt, editedAt);
            EXPECT_EQ(held->edit->adoptedAt, std::optional<Date>(now()));
            EXPECT_FALSE(held->edit->seenAt.has_value());
        } else {
            EXPECT_EQ(held->content, "local text");
            EXPECT_EQ(payload(id).text, std::optional<std::string>("local text"));
            // The edit record has to survive a declined merge as well. Taking over the peer's
            // count without its text would make a later comparison come out wrong.
            EXPECT_EQ(held->edit, c.local);
        }
    }

    // An edit dated before the clip was captured is not taken.
    addCopied("EARLY", "local text");
    EXPECT_EQ(await(merge("EARLY", arrival("peer text"), record(1, "B", before))), Outcome::unchanged);
    EXPECT_EQ(loaded("EARLY")->content, "local text");
}

TEST_F(EditMergeTest, AnAdoptedEditRebuildsTheClipAndIsAnnounced) {
    VelmoraItem item = testing::clip("A", 10);
    item.content = "local text";
    item.isPinned = true;
    item.pinnedAt = Date(12);
    item.syncRevision = 4;
    item.accessCount = 3;
    item.linkTitle = "link";
    item.contentRuleCategory = "Code";
    // Everything that has to outlast the merge is given a value here: access count 3, source
    // application, category and origin device. The false is the sensitive flag.
    item.metadata = ClipboardMetadata("A", "text", Date(10), 10, "sum-A", 3, std::nullopt, std::string("Editor"),
                                      std::string("org.example.editor"), std::string("Work"), std::nullopt, false,
                                      std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    storeData("A", textData("local text"));
    manager->insertIntoHistory(item);
    runAll();
    // Cleared after the setup has settled, so the list checked at the end holds the merge's own
    // indexing and nothing else.
    search.indexed.clear();
    const std::size_t changes = historyChangeReasons().size();

    ClipboardData incoming = textData("peer text");
    incoming.title = "Peer title";
    incoming.note = "Peer note";
    EXPECT_EQ(await(merge("A", seal(incoming), record(1, "PEER", recent()))), Outcome::adopted);

    const VelmoraItem* held = loaded("A");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->content, "peer text");
    EXPECT_EQ(held->title, std::optional<std::string>("Peer title"));
    EXPECT_EQ(held->note, std::optional<std::string>("Peer note"));
    // Both were derived from the old text and the payload brings no replacement, so they are
    // dropped rather than carried over. The note does come from the payload here, unlike in the
    // replacement of an authored snippet.
    EXPECT_FALSE(held->linkTitle.has_value());
    EXPECT_FALSE(held->contentRuleCategory.has_value());
    EXPECT_TRUE(held->isPinned);
    EXPECT_EQ(held->pinnedAt, std::optional<Date>(Date(12)));
    EXPECT_EQ(held->syncRevision, std::optional<std::int64_t>(4));
    EXPECT_EQ(held->timestamp, Date(10));
    // The clip keeps where and when it was copied, and its category.
    ASSERT_TRUE(held->metadata.has_value());
    EXPECT_EQ(held->metadata->category, std::optional<std::string>("Work"));
    EXPECT_EQ(held->metadata->sourceApplication, std::optional<std::string>("Editor"));
    EXPECT_EQ(held->metadata->accessCount, 3);
    EXPECT_EQ(held->metadata->originDeviceID, item.metadata->originDeviceID);
    EXPECT_EQ(metadataTable.stored.at("A").toJson(), held->metadata->toJson());
    // The payload names the computer the clip was copied on, as the local one did.
    const ClipboardData stored = payload("A");
    EXPECT_EQ(stored.originDeviceID.wrappedValue(), item.metadata->originDeviceID);
    // The size is measured on the payload as stored, with the origin device in it, so it is
    // compared with that one and not with the incoming payload.
    EXPECT_EQ(held->size, static_cast<std::int64_t>(stored.encode().size()));

    // Unlike the replacement of an authored snippet, the merge announces the change itself, and
    // does so once.
    EXPECT_EQ(historyChangeReasons().size(), changes + 1);
    EXPECT_EQ(historyChangeReasons().back(), "peerSync");
    ASSERT_EQ(peerReplacements(), 1u);
    // The audit entry carries revision 5 while the item still stands at 4. The merge leaves the
    // item's revision alone.
    EXPECT_EQ(audit.entries.back().details.at("revision"), "5");
    EXPECT_EQ(audit.entries.back().details.at("sizeBytes"), std::to_string(held->size));
    EXPECT_EQ(search.indexed, (std::vector<std::string>{"A"}));
    expectStorageCountInStep();
}

TEST_F(EditMergeTest, SecretsOnEitherSideFlagTheAdoptedPayload) {
    // Neither side secret: the payload is stored exactly as it arrived.
    addCopied("PLAIN", "local text");
    // Kept in a variable because sealing the text a second time need not give the same bytes to
    // compare with.
    const EncryptedData plain = arrival("peer text");
    EXPECT_EQ(await(merge("PLAIN", plain, record(1, "B", recent()))), Outcome::adopted);
    EXPECT_EQ(storage.readStoredPayload("PLAIN").encode(), plain.encode());
    EXPECT_FALSE(payload("PLAIN").hasSensitiveData.has_value());
    // The payload says nothing about secrets, while the item's metadata states a definite false.
    EXPECT_EQ(loaded("PLAIN")->metadata->hasSensitiveData, std::optional<bool>(false));

    struct Case {
        const char* name;
        // Prepares the local clip in the state the row names. It takes the id because the loop
        // makes a new one for each row.
        std::function<void(const std::string& id)> makeLocal;
        std::string incomingText;
    };
    const std::vector<Case> cases = {
        {"flagged here",
         [this](const std::string& id) {
             VelmoraItem item = testing::clip(id, 10);
             item.content = "local text";
             // Only the metadata carries the flag. The payload stored below has none, so the merge
             // has to consult the item as well as the payload.
             item.metadata = ClipboardMetadata(id, "text", Date(10), 10, "s", 0, std::nullopt, std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt, true, std::nullopt);
             storeData(id, textData("local text"));
             manager->insertIntoHistory(item);
             runAll();
         },
         "peer text one"},
        {"local payload flagged",
         [this](const std::string& id) {
             ClipboardData data = textData("local text");
             // The reverse of the row above: the payload carries the flag and the item has not
             // been given any metadata here.
             data.hasSensitiveData = true;
             VelmoraItem item = testing::clip(id, 10);
             item.content = "local text";
             storeData(id, data);
             manager->insertIntoHistory(item);
             runAll();
         },
         "peer text two"},
        {"local payload unreadable",
         [this](const std::string& id) {
             VelmoraItem item = testing::clip(id, 10);
             item.content = "local text";
             // A local payload that cannot be opened cannot show whether it was flagged. The merge
             // takes the cautious answer and flags the result, and the unreadable payload does not
             // stop the adoption.
             await(storage.performDirectWrite(unopenableArrival(), id));
             manager->insertIntoHistory(item);
             runAll();
         },
         "peer text three"},
        {"incoming text holds a secret", [this](const std::string& id) { addCopied(id, "local text"); },
         secretText(11)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "S" + std::to_string(n++);
        c.makeLocal(id);
        const EncryptedData sealed = arrival(c.incomingText);
        EXPECT_EQ(await(merge(id, sealed, record(1, "B", recent()))), Outcome::adopted);
        // Flagged and sealed again: not the bytes that arrived.
        EXPECT_EQ(payload(id).hasSensitiveData, std::optional<bool>(true));
        EXPECT_NE(storage.readStoredPayload(id).encode(), sealed.encode());
        EXPECT_EQ(loaded(id)->metadata->hasSensitiveData, std::optional<bool>(true));
        // The incoming text is registered even when the flag comes from the local side. "peer text
        // one" holds no secret of its own, yet it has to be found afterwards.
        EXPECT_TRUE(SecretScanner::registryFinding(c.incomingText).has_value());
    }
}

TEST_F(EditMergeTest, ASecretPastTheScanBoundIsFoundOffTheMainExecutor) {
    addCopied("LONG", "local text");
    // The secret begins at index 150,001, behind the dashes and a space, so a scan confined to the
    // start of the text would miss it.
    const std::string longText = std::string(150'000, '-') + " " + secretText(21);
    std::vector<bool> onBackground;
    SecretScanner::ObserverScope observer(
        [this, &onBackground](bool) { onBackground.push_back(Executor::current() == &background); }, true);
    EXPECT_EQ(await(merge("LONG", arrival(longText), record(1, "B", recent()))), Outcome::adopted);
    // A single scan is expected, and it has to run on the background executor. A second entry or a
    // false would fail the comparison.
    EXPECT_EQ(onBackground, std::vector<bool>{true});
    // The flag goes into the payload too, not just the metadata. In the replacement of an authored
    // snippet the payload is left without it.
    EXPECT_EQ(payload("LONG").hasSensitiveData, std::optional<bool>(true));
    EXPECT_EQ(loaded("LONG")->metadata->hasSensitiveData, std::optional<bool>(true));
}

TEST_F(EditMergeTest, TheArrivalIsOpenedAndSealedAgainOffTheMainExecutor) {
    writePayloadsOnAQueue();
    // The local payload is flagged: the adopted one is flagged too, so it is sealed anew.
    ClipboardData local = textData("local text");
    local.hasSensitiveData = true;
    VelmoraItem item = testing::clip("F", 10);
    item.content = "local text";
    storeData("F", local);
    manager->insertIntoHistory(item);
    runAll();

    // Records on which executor payloads are opened and encoded while the merge runs. The setup
    // lies outside, so its own sealing is not counted.
    const WorkPlaces places = placesOf([&] {
        EXPECT_EQ(awaitWithTheQueue(merge("F", arrival("peer text"), record(1, "B", recent()))), Outcome::adopted);
    });
    ASSERT_FALSE(places.opened.empty());
    for (Executor* executor : places.opened) EXPECT_NE(executor, &main) << "opened on the main executor";
    // Also proves that the payload was encoded again at all. An arrival stored as it came would
    // leave this list empty and the loop below with nothing to check.
    ASSERT_FALSE(places.encoded.empty());
    for (Executor* executor : places.encoded) EXPECT_NE(executor, &main) << "encoded on the main executor";
    ClipboardData expected = textData("peer text");
    expected.hasSensitiveData = true;
    // The stored bytes were sealed here, so they cannot be compared with the arrival. They are
    // decrypted and matched against the encoding of the peer's text with the flag added.
    const Bytes stored = encryption.decrypt(storage.readStoredPayload("F"));
    EXPECT_EQ(std::string(stored.begin(), stored.end()), expected.encode());
    EXPECT_EQ(loaded("F")->content, "peer text");
    EXPECT_EQ(loaded("F")->size, static_cast<std::int64_t>(expected.encode().size()));
}

TEST_F(EditMergeTest, AnArrivalThatCannotBeReadOrWrittenIsRefusedAndLeftForThePass) {
    struct Case {
        const char* name;
        // A function rather than a value, so the arrival is made inside the loop, after the clip
        // of that row has been set up.
        std::function<EncryptedData()> sealed;
        bool blockWrite = false;
    };
    const std::vector<Case> cases = {
        {"not a payload", [this] { return undecodableArrival(); }},
        {"sealed under another key", [this] { return unopenableArrival(); }},
        {"the write fails", [this] { return arrival("peer text"); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "F" + std::to_string(n++);
        VelmoraItem item = testing::clip(id, 10);
        item.content = "local text";
        if (c.blockWrite) {
            makeUnerasable(id);
        } else {
            storeData(id, textData("local text"));
        }
        manager->insertIntoHistory(item);
        runAll();
        // Each row must produce its own error, so the one from the row before is cleared first.
        parts->syncIngest().lastError = nullptr;
        const std::size_t changes = historyChangeReasons().size();

        EXPECT_EQ(await(merge(id, c.sealed(), record(1, "B", recent()))), Outcome::refused);
        EXPECT_TRUE(ingestError().has_value());
        // This holds for the failed write too: the list may not take the new text before the
        // payload has been written.
        EXPECT_EQ(loaded(id)->content, "local text");
        EXPECT_FALSE(loaded(id)->edit.has_value());
        if (!c.blockWrite) {
            EXPECT_EQ(payload(id).text, std::optional<std::string>("local text"));
        }
        // A refused edit is not announced, since nothing in the list has changed.
        EXPECT_EQ(historyChangeReasons().size(), changes);
    }
    EXPECT_EQ(peerReplacements(), 0u);
}

TEST_F(EditMergeTest, AClipDeletedWhileThePeerEditIsWrittenLeavesNoPayloadBehind) {
    addCopied("GONE", "local text");
    settings->set("maxHistoryItems", std::int64_t{0});
    bool deleted = false;
    // Deletes the clip after the merge has accepted the edit but before its payload is put in
    // place. Running the main executor here lets the deletion get ahead of the write that follows.
    // The flag keeps a repeated call from looking up a clip that is already gone.
    storage.setBeforeReplaceHookForTesting([this, &deleted] {
        if (deleted) return;
        deleted = true;
        spawn(main, parts->removal().deleteClip(*loaded("GONE")));
        main.runUntilIdle();
    });
    EXPECT_EQ(await(merge("GONE", arrival("peer text"), record(1, "B", recent()))), Outcome::refused);
    // The hook holds a reference to a local variable, so it is taken out before the assertions,
    // which may leave the test early.
    storage.setBeforeReplaceHookForTesting(nullptr);
    // Work left over from the deletion or the merge is finished first. Otherwise the check for a
    // leftover payload could run too early.
    runAll();
    ASSERT_TRUE(deleted);
    EXPECT_EQ(loaded("GONE"), nullptr);
    // The clip vanished: nothing for the pass to fetch again.
    EXPECT_FALSE(ingestError().has_value());
    // The write was already under way when the clip went. A payload left behind would belong to no
    // item in the list.
    EXPECT_FALSE(hasPayload("GONE"));
    EXPECT_EQ(peerReplacements(), 0u);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// A local edit and a peer's edit of the same clip at once: the payload store on
// its own executor, so every payload read and write is a real wait.
class ConcurrentEditMergeTest : public testing::SyncMergeFixture {
protected:
    // Replaces the fixture's components with a set that uses the suspending store. The manager
    // pointer leads into the old set, so it is cleared before that set is destroyed. The new set
    // is built after the old one has gone, since both work with the same settings, queues and
    // search index.
    void SetUp() override {
        manager = nullptr;
        parts.reset();
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               suspending,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               search,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               false};
        // Has to come before the move below, which hands the inputs over to the components.
        arrange(dependencies);
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        // The listener is set up again because the manager has been replaced.
        hearHistoryChanges();
        runEverything();
    }
    // Writes to the suspending store directly, since that is the one these components read. The
    // payload comes first, so the item does not enter the list without one.
    void addSuspended(const std::string& id) {
        await(suspending.performDirectWrite(seal(textData("local text")), id));
        VelmoraItem item = testing::clip(id, 10);
        item.content = "local text";
        manager->insertIntoHistory(item);
        runEverything();
    }
    // Runs the executors in turn until a whole round finds no work. One round is not enough: a
    // payload write that ends on the background executor can wake a task on main, which was
    // already drained earlier in that round.
    void runEverything() {
        for (;;) {
            std::size_t ran = storageMain.runUntilIdle();
            ran += main.runUntilIdle();
            ran += writeQueue.runUntilIdle();
            ran += storeQueue.runUntilIdle();
            ran += background.runUntilIdle();
            if (ran == 0) return;
        }
    }
    // Hides the fixture's await, because a task here can also wait on storageMain, an executor
    // that this class adds. The result is read after the executors have gone idle.
    template <typename T>
    T await(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        runEverything();
        return handle.result();
    }
    // Returns the handle without running the executors, so a merge can be started before the edit
    // has finished.
    JoinHandle<VelmoraItem> startLocalEdit(const std::string& id, const std::string& text) {
        return spawn(main, parts->snippets().updateItemContent(id, text, std::nullopt,
                                                               HistorySnippets::CategoryEdit::keepCurrent(), false,
                                                               std::nullopt));
    }
    // Reads the text through the components, as copying the clip back would, so it shows what the
    // store holds and not what the list claims.
    std::optional<std::string> storedText(const std::string& id) {
        auto read = spawn(main, parts->copyBack().retrieveClipboardData(id));
        runEverything();
        return read.result().text;
    }
    // Declared before the store, which takes it in its constructor. Members are initialised in the
    // order of declaration.
    ManualExecutor storageMain{clock};
    SecureStorageManager suspending{folder / "Suspending", storageMain, background};
};

// Starts a local edit and a merge for the same clip and lets them run together. Whichever is
// started first has to finish before the other decides, otherwise the merge would compare against
// a record that is about to change.
TEST_F(ConcurrentEditMergeTest, APeerEditWaitsForTheLocalEditBeingSaved) {
    struct Case {
        const char* name;
        std::int64_t incomingCount;
        // Chooses which of the two is started first. The other follows before any executor has
        // been run.
        bool mergeFirst;
        Outcome expected;
        const char* finalText;
        std::int64_t finalCount;
        const char* finalDevice;
    };
    // The local edit is made on "DEVICE-1"; the peer's "DEVICE-0" sorts before it.
    const std::vector<Case> cases = {
        {"local edit in flight, peer at the same count", 1, false, Outcome::localNewer, "local edit", 1, "DEVICE-1"},
        {"local edit in flight, peer ahead of it", 2, false, Outcome::adopted, "peer edit", 2, "DEVICE-0"},
        {"peer edit first, then the local one", 1, true, Outcome::adopted, "local edit", 2, "DEVICE-1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "A" + std::to_string(n++);
        addSuspended(id);
        const EncryptedData sealed = arrival("peer edit");
        const ClipEditRecord incoming = record(c.incomingCount, "DEVICE-0", now().addingTimeInterval(-1));
        // Empty until the edit is started, which happens on one side of the merge or the other
        // depending on the row.
        std::optional<JoinHandle<VelmoraItem>> edit;
        if (!c.mergeFirst) edit = startLocalEdit(id, "local edit");
        auto merged =
            spawn(main, parts->syncIngest().mergeCopiedClipEdit(indexOf(id), id, sealed, 5, {"text"}, incoming, true));
        if (c.mergeFirst) edit = startLocalEdit(id, "local edit");
        // Nothing has been pumped since the first of the two was started, so both are pending when
        // the executors begin to run.
        runEverything();
        // Checked before a result is read. If the two were waiting for each other, the executors
        // would go idle with one of them unfinished, and it would show here.
        ASSERT_TRUE(merged.isDone() && edit->isDone());
        (void)edit->result();
        EXPECT_EQ(merged.result(), c.expected);

        // The list and the payload file tell the same story.
        const VelmoraItem* held = loaded(id);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->content, c.finalText);
        // The payload is read back from the store because a lost ordering could leave one edit's
        // text in the list and the other's on disk.
        EXPECT_EQ(storedText(id), std::optional<std::string>(c.finalText));
        ASSERT_TRUE(held->edit.has_value());
        EXPECT_EQ(held->edit->count, c.finalCount);
        EXPECT_EQ(held->edit->deviceID, c.finalDevice);
    }
}

} // namespace
} // namespace velmora
