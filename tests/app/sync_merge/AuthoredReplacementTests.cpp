/*
 * Checks what happens when a peer's new content arrives for a snippet that already exists here.
 * Each test seeds a history item and its stored payload, hands a sealed arrival to
 * replaceAuthoredContent, and then looks at the list and the storage. The fixture's recorders
 * (audit entries, search index, change reasons, metadata table) show which side effects took
 * place. Failures surface through ingestError() rather than a return value, so a test that cares
 * about them reads it once the task has run to its end.
 */
#include "tests/app/sync_merge/SyncMergeFixture.hpp"

#include "platform/runtime/Executor.hpp"

#include <functional>

namespace velmora {
namespace {

using testing::SyncMergeFixture;

class AuthoredReplacementTest : public SyncMergeFixture {
protected:
    // A pinned snippet at revision 3 with a title, a note, a link title, a
    // content-rule category, an edit record and a category.
    VelmoraItem addSnippet(const std::string& id, bool pinned = true) {
        VelmoraItem item = testing::snippet(id, 10);
        item.content = "my snippet";
        item.isPinned = pinned;
        if (pinned) item.pinnedAt = Date(11);
        item.syncRevision = 3;
        item.contentModifiedAt = Date(12);
        item.title = "Old title";
        item.note = "Old note";
        item.linkTitle = "Old link";
        item.contentRuleCategory = "Code";
        item.edit = record(1, "B", Date(11));
        item.accessCount = 2;
        // The false is the sensitive flag and the last string is the origin device. A replacement
        // has to drop that device but keep "Editor" and "Work", so these fields start out filled.
        item.metadata = ClipboardMetadata(id, "text", Date(10), 10, "s", 2, std::nullopt, std::string("Editor"),
                                          std::nullopt, std::string("Work"), std::nullopt, false,
                                          std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
        ClipboardData data = textData("my snippet");
        data.title = "Old title";
        storeData(id, data);
        // The payload is stored before the item enters the list, and the queues are drained before
        // returning, so a test can take its baseline counts from a settled state.
        manager->insertIntoHistory(item);
        runAll();
        return item;
    }

    // Looks up the index at the time of the call and runs the task to its end. The incoming
    // revision is fixed at 7, distinct from the seeded 3, so a check can tell which of the two was
    // recorded.
    void replace(const std::string& id, EncryptedData sealed, bool bound = true) {
        await(parts->syncIngest().replaceAuthoredContent(indexOf(id), id, std::move(sealed), 7, bound));
    }
};

TEST_F(AuthoredReplacementTest, TheArrivalIsOpenedOffTheMainExecutor) {
    writePayloadsOnAQueue();
    addSnippet("O");
    const EncryptedData sealed = arrival("peer snippet");
    // Calls the ingest directly instead of through replace(), because the task has to be awaited
    // together with the queue that now carries the payload writes.
    const WorkPlaces places = placesOf([&] {
        awaitWithTheQueue(parts->syncIngest().replaceAuthoredContent(indexOf("O"), "O", sealed, 7, true));
    });
    EXPECT_FALSE(ingestError().has_value());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(places.opened.empty());
    for (Executor* executor : places.opened) EXPECT_NE(executor, &main) << "opened on the main executor";
    EXPECT_EQ(storage.readStoredPayload("O").encode(), sealed.encode());
    EXPECT_EQ(loaded("O")->content, "peer snippet");
}

TEST_F(AuthoredReplacementTest, ABoundArrivalReplacesTheSnippetFromItsPayload) {
    addSnippet("N");
    // Seeding the snippet may have indexed it already. Clearing the list here lets the last checks
    // show exactly what the replacement indexed.
    search.indexed.clear();
    const std::size_t changes = historyChangeReasons().size();
    const std::size_t upserts = upsertsOf("N");
    ClipboardData incoming = textData("peer snippet");
    incoming.title = "Peer title";
    incoming.note = "Peer note";
    incoming.linkTitle = "Peer link";
    const EncryptedData sealed = seal(incoming);

    replace("N", sealed);
    EXPECT_FALSE(ingestError().has_value());
    const VelmoraItem* held = loaded("N");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->content, "peer snippet");
    EXPECT_EQ(held->title, std::optional<std::string>("Peer title"));
    // The payload carries "Peer note" and "Peer link", yet the item shows neither those nor the
    // old values. Of the three texts, the title alone is copied to the item.
    EXPECT_FALSE(held->note.has_value());
    EXPECT_FALSE(held->linkTitle.has_value());
    EXPECT_FALSE(held->contentRuleCategory.has_value());
    EXPECT_FALSE(held->edit.has_value());
    EXPECT_TRUE(held->isAuthored());
    // Pin, revision and times stay: the pass applies its own state around the replacement.
    EXPECT_TRUE(held->isPinned);
    EXPECT_EQ(held->pinnedAt, std::optional<Date>(Date(11)));
    EXPECT_EQ(held->syncRevision, std::optional<std::int64_t>(3));
    EXPECT_EQ(held->contentModifiedAt, std::optional<Date>(Date(12)));
    EXPECT_EQ(held->timestamp, Date(10));
    EXPECT_EQ(held->accessCount, 2);
    // The payload is stored as it arrived.
    EXPECT_EQ(storage.readStoredPayload("N").encode(), sealed.encode());
    // Size counts the encoded payload before sealing, not the length of the ciphertext.
    EXPECT_EQ(held->size, static_cast<std::int64_t>(incoming.encode().size()));
    ASSERT_TRUE(held->metadata.has_value());
    EXPECT_EQ(held->metadata->category, std::optional<std::string>("Work"));
    EXPECT_EQ(held->metadata->sourceApplication, std::optional<std::string>("Editor"));
    EXPECT_FALSE(held->metadata->originDeviceID.has_value());
    // The row in the metadata table has to match the item in memory, otherwise the two would
    // disagree after a reload from the table.
    EXPECT_EQ(metadataTable.stored.at("N").toJson(), held->metadata->toJson());

    ASSERT_EQ(peerReplacements(), 1u);
    // The audit names the arriving revision, 7, while the item itself still stands at 3.
    EXPECT_EQ(audit.entries.back().details.at("revision"), "7");
    // Recording, saving and announcing are the pass's: nothing of that here.
    EXPECT_EQ(historyChangeReasons().size(), changes);
    EXPECT_EQ(upsertsOf("N"), upserts);
    EXPECT_EQ(search.indexed, (std::vector<std::string>{"N"}));
    EXPECT_EQ(manager->snippetCount.get(), 1);
    expectStorageCountInStep();
}

TEST_F(AuthoredReplacementTest, ASnippetWithoutTextShowsItsPreview) {
    addSnippet("IMG");
    ClipboardData picture;
    picture.image = Bytes{'I', 'M', 'G'};
    picture.imageFormatRaw = "png";
    picture.contentTypes.insert(ClipboardContentType::image);
    replace("IMG", seal(picture));
    const VelmoraItem* held = loaded("IMG");
    ASSERT_NE(held, nullptr);
    // The picture payload has no text, so the old "my snippet" must not linger. The preview built
    // from the new payload takes its place.
    EXPECT_EQ(held->content, held->preview.text);
    EXPECT_TRUE(held->contentTypes.contains(ClipboardContentType::image));
}

TEST_F(AuthoredReplacementTest, AnUnboundArrivalChangesNothing) {
    addSnippet("N");
    // The ciphertext is compared, not the decoded text, so sealing the same content again would
    // also count as a change.
    const Bytes before = storage.readStoredPayload("N").ciphertext;
    replace("N", arrival("peer snippet"), false);
    EXPECT_EQ(loaded("N")->content, "my snippet");
    EXPECT_EQ(storage.readStoredPayload("N").ciphertext, before);
    EXPECT_EQ(peerReplacements(), 0u);
    // An unbound arrival is passed over quietly. It is not a failure, so no error is left behind.
    EXPECT_FALSE(ingestError().has_value());
}

TEST_F(AuthoredReplacementTest, SecretContentIsMarkedSensitiveAndRegistered) {
    // Flagged by the other computer: no scan is needed.
    addSnippet("FLAG");
    ClipboardData flagged = textData("peer snippet flagged");
    flagged.hasSensitiveData = true;
    replace("FLAG", seal(flagged));
    EXPECT_EQ(loaded("FLAG")->metadata->hasSensitiveData, std::optional<bool>(true));
    EXPECT_TRUE(SecretScanner::registryFinding("peer snippet flagged").has_value());

    // Found here within the bound.
    addSnippet("INLINE");
    const std::string inlineSecret = secretText(31);
    replace("INLINE", arrival(inlineSecret));
    EXPECT_EQ(loaded("INLINE")->metadata->hasSensitiveData, std::optional<bool>(true));
    EXPECT_TRUE(SecretScanner::registryFinding(inlineSecret).has_value());

    // Past the bound: found off the main executor; the stored payload keeps the
    // other computer's flag (absent), only the metadata says sensitive.
    addSnippet("LONG");
    // The secret starts after 150,000 dashes and a space, at index 150,001.
    const std::string longText = std::string(150'000, '-') + " " + secretText(41);
    // Declared before the observer that writes to it, so it is destroyed after the observer has
    // gone out of scope.
    std::vector<bool> onBackground;
    SecretScanner::ObserverScope observer(
        [this, &onBackground](bool) { onBackground.push_back(Executor::current() == &background); }, true);
    replace("LONG", arrival(longText));
    // One entry with the value true means that a single scan was seen and that it ran on the
    // background executor.
    EXPECT_EQ(onBackground, std::vector<bool>{true});
    EXPECT_EQ(loaded("LONG")->metadata->hasSensitiveData, std::optional<bool>(true));
    EXPECT_FALSE(payload("LONG").hasSensitiveData.has_value());
    EXPECT_TRUE(SecretScanner::registryFinding(longText).has_value());
}

TEST_F(AuthoredReplacementTest, AnUnreadableOrUnwritablePayloadIsRefusedAndLeftForThePass) {
    struct Case {
        const char* name;
        std::function<EncryptedData()> sealed;
        bool blockWrite = false;
    };
    const std::vector<Case> cases = {
        {"not a payload", [this] { return undecodableArrival(); }},
        {"sealed under another key", [this] { return unopenableArrival(); }},
        {"the write fails", [this] { return arrival("peer snippet"); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "F" + std::to_string(n++);
        VelmoraItem item = testing::snippet(id, 10);
        item.content = "my snippet";
        item.syncRevision = 3;
        // With the write blocked there is no ordinary payload to read back, which is why the
        // payload check further down skips this case.
        if (c.blockWrite) {
            makeUnerasable(id);
        } else {
            storeData(id, textData("my snippet"));
        }
        manager->insertIntoHistory(item);
        runAll();
        // Clears what the setup or the previous case left. Without this, the failing write could
        // pass on the error of the case before it.
        parts->syncIngest().lastError = nullptr;

        replace(id, c.sealed());
        // The error reaches the pass, which fetches the item again instead of
        // counting this computer's old content as the new revision.
        EXPECT_TRUE(ingestError().has_value());
        EXPECT_EQ(loaded(id)->content, "my snippet");
        EXPECT_EQ(loaded(id)->syncRevision, std::optional<std::int64_t>(3));
        if (!c.blockWrite) {
            EXPECT_EQ(payload(id).text, std::optional<std::string>("my snippet"));
        }
    }
    EXPECT_EQ(peerReplacements(), 0u);
}

TEST_F(AuthoredReplacementTest, AClipCapturedDuringTheWriteDoesNotTakeTheReplacement) {
    addCopied("OTHER", "other text");
    // Left unpinned, so that the clip captured during the write can move it down the list.
    addSnippet("N", false);
    const std::int64_t before = indexOf("N");
    bool captured = false;
    // Runs in the middle of the replacement, after the index was passed in but before the payload
    // is replaced. The flag limits it to one insertion, however often the hook is called.
    storage.setBeforeReplaceHookForTesting([this, &captured] {
        if (captured) return;
        captured = true;
        VelmoraItem fresh = testing::clip("NEW", 20);
        fresh.content = "fresh";
        manager->insertIntoHistory(fresh);
    });
    replace("N", arrival("peer snippet"));
    // The hook refers to a local variable, so it is removed before an assertion can leave the
    // test.
    storage.setBeforeReplaceHookForTesting(nullptr);
    ASSERT_TRUE(captured);
    // Proves that the passed index went stale. If the snippet was at 0, it is now at 1 or further
    // down, and writing to 0 would have changed another clip. The replacement has to find its item
    // again by id after the wait.
    ASSERT_GT(indexOf("N"), before);
    EXPECT_EQ(loaded("N")->content, "peer snippet");
    EXPECT_EQ(loaded("NEW")->content, "fresh");
    EXPECT_EQ(loaded("OTHER")->content, "other text");
}

} // namespace
} // namespace velmora
