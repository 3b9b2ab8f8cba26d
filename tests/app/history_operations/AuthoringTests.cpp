/*
 * Runs the snippet, edit and annotation operations of the history and compares the places where
 * one change must land: the returned item, the loaded clip, the payload read back from storage,
 * the metadata table, the audit log and the posted change reasons. Refusals are checked as error
 * codes, along with what must stay untouched after them. Most tests wait for one operation at a
 * time; a second fixture puts payload storage on its own executor so that several changes of one
 * clip overlap. A last test stores metadata through the keychain-backed table and reads it from
 * the manager beneath.
 */
#include "tests/app/history_operations/OperationsFixture.hpp"

namespace velmora {
namespace {

using testing::OperationsFixture;
using Code = ClipboardAuthoringError::Code;

class AuthoringTest : public OperationsFixture {
protected:
    // Runs the task to its end and returns the code it was refused with; nullopt means it
    // finished. Only ClipboardAuthoringError is caught, so an exception of another type still
    // escapes and fails the test instead of passing as a refusal.
    template <typename T>
    std::optional<Code> failure(Task<T> task) {
        try {
            (void)await(std::move(task));
        } catch (const ClipboardAuthoringError& error) {
            return error.code();
        }
        return std::nullopt;
    }
};

// The title is trimmed but the body is kept to the byte: "  Title " becomes "Title", while "
// body\n" keeps its spaces and newline in both the row and the payload.
TEST_F(AuthoringTest, SnippetIsSealedInsertedAndAnnounced) {
    const VelmoraItem snippet =
        await(parts->snippets().createAuthoredItem("  body\n", std::string("  Title "), "Work", false));
    ASSERT_NE(loaded(snippet.id), nullptr);
    EXPECT_TRUE(loaded(snippet.id)->isAuthored());
    EXPECT_EQ(snippet.title, std::optional<std::string>("Title"));
    EXPECT_EQ(snippet.content, "  body\n");
    EXPECT_EQ(snippet.metadata->category, std::optional<std::string>("Work"));
    EXPECT_EQ(snippet.metadata->hasSensitiveData, std::optional<bool>(false));
    const ClipboardData stored = payload(snippet.id);
    EXPECT_EQ(stored.text, std::optional<std::string>("  body\n"));
    // The payload and the metadata differ here on purpose of the check: an unmarked snippet has an
    // explicit false in its metadata and no value in its payload. Only a marked one, as below, has
    // true in both.
    EXPECT_FALSE(stored.hasSensitiveData.has_value());
    EXPECT_EQ(manager->snippetCount.get(), 1);
    // Creating a snippet posts an empty reason, unlike "edit" and "annotation", which later tests
    // expect for changes to an existing clip.
    EXPECT_EQ(historyChangeReasons().back(), "");

    const VelmoraItem marked =
        await(parts->snippets().createAuthoredItem("harmless", std::nullopt, std::nullopt, true));
    EXPECT_EQ(payload(marked.id).hasSensitiveData, std::optional<bool>(true));
    EXPECT_EQ(marked.metadata->hasSensitiveData, std::optional<bool>(true));
}

// The table entry is compared as JSON with the metadata of the returned item, so a field that
// reached one and not the other shows up even if no line here names it.
TEST_F(AuthoringTest, NewAndEditedTextReachTheClipMetadataTable) {
    const VelmoraItem snippet = await(parts->snippets().createAuthoredItem("body", std::nullopt, "Work", false));
    ASSERT_TRUE(metadataTable.stored.contains(snippet.id));
    EXPECT_EQ(metadataTable.stored.at(snippet.id).toJson(), snippet.metadata->toJson());
    EXPECT_EQ(metadataTable.stored.at(snippet.id).category, std::optional<std::string>("Work"));

    // This edit changes text, category and the sensitive mark at once. The table must follow with
    // the new values, so an entry written at creation and never replaced would still say "Work"
    // and fail.
    const VelmoraItem edited = await(parts->snippets().updateItemContent(
        snippet.id, "new body", std::nullopt, HistorySnippets::CategoryEdit::set("Home"), true, std::nullopt));
    EXPECT_EQ(metadataTable.stored.at(snippet.id).toJson(), edited.metadata->toJson());
    EXPECT_EQ(metadataTable.stored.at(snippet.id).category, std::optional<std::string>("Home"));
    EXPECT_EQ(metadataTable.stored.at(snippet.id).hasSensitiveData, std::optional<bool>(true));
}

TEST_F(AuthoringTest, SnippetRefusals) {
    EXPECT_EQ(failure(parts->snippets().createAuthoredItem(" \n\t", std::nullopt, std::nullopt, false)),
              Code::emptyContent);
    // The limit applies to the whole encoded payload: find the text length that lands on it exactly.
    ClipboardData probe = textData("");
    // The size of a payload with no text is what the encoding itself costs. Each 'x' adds one
    // byte, so if the empty payload took 200 bytes, a text of limit - 200 would encode to exactly
    // the limit. That size is still accepted; the bound is inclusive.
    const auto overhead = static_cast<std::int64_t>(probe.encode().size());
    const std::string exact(static_cast<std::size_t>(HistorySnippets::authoringSaveLimit - overhead), 'x');
    EXPECT_EQ(failure(parts->snippets().createAuthoredItem(exact, std::nullopt, std::nullopt, false)), std::nullopt);
    // The helper failure() gives only the code, so this refusal is caught by hand to read the
    // sizes too. One more byte than the exact fit must be reported as limit + 1, which shows that
    // the encoded payload is measured and not the text alone.
    try {
        (void)await(parts->snippets().createAuthoredItem(exact + "y", std::nullopt, std::nullopt, false));
        ADD_FAILURE() << "an oversized snippet was saved";
    } catch (const ClipboardAuthoringError& error) {
        EXPECT_EQ(error.code(), Code::contentTooLarge);
        EXPECT_EQ(error.bytes(), HistorySnippets::authoringSaveLimit + 1);
        EXPECT_EQ(error.limit(), HistorySnippets::authoringSaveLimit);
    }
    // Of the three attempts only the one at the limit was saved; a refused snippet leaves no item
    // behind.
    EXPECT_EQ(manager->clipboardItems().size(), 1u);
}

// The clip starts with plain and HTML forms of the same text. An edit supplies plain text only, so
// the HTML must go from both the row's types and the payload, or a later paste could bring the old
// words back.
TEST_F(AuthoringTest, EditRewritesTheClipInPlaceAndRecordsTheEdit) {
    VelmoraItem item = testing::clip("A", 10);
    item.content = "before";
    item.contentTypes = {ClipboardContentType::text, ClipboardContentType::html};
    ClipboardData rich = textData("before");
    rich.html = Bytes{'<', 'b', '>'};
    rich.contentTypes.insert(ClipboardContentType::html);
    storeData("A", rich);
    manager->insertIntoHistory(item);
    runAll();

    // The last argument is the text the edit started from. It matches the stored "before", so the
    // edit goes through; EditRefusals covers a mismatch.
    const VelmoraItem first = await(parts->snippets().updateItemContent(
        "A", "after", std::nullopt, HistorySnippets::CategoryEdit::keepCurrent(), false, std::string("before")));
    EXPECT_EQ(first.content, "after");
    EXPECT_TRUE(first.contentTypes.contains(ClipboardContentType::text));
    EXPECT_FALSE(first.contentTypes.contains(ClipboardContentType::html));
    // An edit does not re-date the clip: its timestamp stays, and the time of the change goes to
    // contentModifiedAt.
    EXPECT_EQ(first.timestamp, item.timestamp);
    ASSERT_TRUE(first.edit.has_value());
    EXPECT_EQ(first.edit->count, 1);
    EXPECT_EQ(first.edit->deviceID, "DEVICE-1");
    EXPECT_FALSE(payload("A").html.has_value());
    // The rewritten payload keeps the clip's date and holds the edit's, as its row does.
    EXPECT_EQ(payload("A").capturedAt, std::optional(item.timestamp));
    ASSERT_TRUE(first.contentModifiedAt.has_value());
    EXPECT_EQ(payload("A").contentModifiedAt, first.contentModifiedAt);
    EXPECT_EQ(historyChangeReasons().back(), "edit");
    ASSERT_FALSE(audit.entries.empty());
    EXPECT_EQ(audit.entries.back().kind, "replacement");
    // The audit entry carries the revision the edit gave the row, written as text, so the two can
    // be matched.
    EXPECT_EQ(audit.entries.back().details.at("revision"), std::to_string(*first.syncRevision));

    // With nullopt as the expected text nothing is compared, and the edit applies to whatever the
    // clip holds. The edit count goes from 1 to 2 and the revision must grow strictly.
    const VelmoraItem second = await(parts->snippets().updateItemContent(
        "A", "again", std::nullopt, HistorySnippets::CategoryEdit::keepCurrent(), false, std::nullopt));
    EXPECT_EQ(second.edit->count, 2);
    expectStorageCountInStep();
    EXPECT_GT(*second.syncRevision, *first.syncRevision);

    // A snippet's edit record stays as it was.
    const VelmoraItem snippet = await(parts->snippets().createAuthoredItem("note", std::nullopt, std::nullopt, false));
    EXPECT_EQ(payload(snippet.id).capturedAt, std::optional(snippet.timestamp));
    const VelmoraItem edited = await(parts->snippets().updateItemContent(
        snippet.id, "note 2", std::nullopt, HistorySnippets::CategoryEdit::keepCurrent(), false, std::nullopt));
    EXPECT_FALSE(edited.edit.has_value());
}

// Each refusal has its own code, and the cases also fix which check wins when more than one
// applies.
TEST_F(AuthoringTest, EditRefusals) {
    addText("T", 10, "text");
    VelmoraItem image = testing::clip("I", 11);
    // Having text among its types does not make a clip editable: the image beside it is enough to
    // refuse the edit.
    image.contentTypes = {ClipboardContentType::text, ClipboardContentType::image};
    manager->insertIntoHistory(image);
    VelmoraItem color = testing::clip("K", 12);
    color.contentTypes = {ClipboardContentType::color};
    manager->insertIntoHistory(color);
    runAll();
    auto edit = [this](std::string id, std::string text, std::optional<std::string> expected = std::nullopt) {
        return failure(parts->snippets().updateItemContent(std::move(id), std::move(text), std::nullopt,
                                                           HistorySnippets::CategoryEdit::keepCurrent(), false,
                                                           std::move(expected)));
    };
    EXPECT_EQ(edit("missing", "x"), Code::itemNotFound);
    EXPECT_EQ(edit("I", "x"), Code::notEditable);
    EXPECT_EQ(edit("K", "x"), Code::notEditable);
    // Blank text on an image clip breaks two rules. The answer is notEditable, so the clip's kind
    // is checked before the new text.
    EXPECT_EQ(edit("I", "   "), Code::notEditable);
    EXPECT_EQ(edit("T", "  "), Code::emptyContent);
    EXPECT_EQ(edit("T", "new", std::string("something else")), Code::changedSinceEditBegan);
    // None of the refused edits of "T" reached storage, neither the blank one nor the one begun
    // from other text.
    EXPECT_EQ(payload("T").text, std::optional<std::string>("text"));
}

TEST_F(AuthoringTest, AClipDeletedWhileItsEditSavesLeavesNoPayloadBehind) {
    addText("A", 10, "text");
    settings->set("maxHistoryItems", std::int64_t{0});
    // The clip is deleted while the edit's payload is being written.
    auto [deleted, edit] = editWhileDeleting("A", "edited");
    // Without a completed deletion the checks below would prove nothing, so the test stops here.
    // The edit must also be done before its result is read.
    ASSERT_TRUE(deleted);
    EXPECT_EQ(loaded("A"), nullptr);
    ASSERT_TRUE(edit.isDone());
    try {
        // Reading the result rethrows what ended the edit. The clip existed when the edit began,
        // yet the answer is the same itemNotFound as for an id that was never there.
        edit.result();
        ADD_FAILURE() << "the edit of a deleted clip succeeded";
    } catch (const ClipboardAuthoringError& error) {
        EXPECT_EQ(error.code(), Code::itemNotFound);
    }
    // A payload written after the deletion would belong to no row, so the edit must not leave the
    // one it was saving.
    EXPECT_FALSE(hasPayload("A"));
}

TEST_F(AuthoringTest, TitlesAreTrimmedAndUnchangedTitlesWriteNothing) {
    addText("A", 10, "text");
    (void)await(parts->annotations().retitleItem("A", std::string("  Name  ")));
    EXPECT_EQ(payload("A").title, std::optional<std::string>("Name"));
    // The payload is dated as changed with the row, for a row lost with history.sqlite.
    ASSERT_TRUE(loaded("A")->contentModifiedAt.has_value());
    EXPECT_EQ(payload("A").contentModifiedAt, loaded("A")->contentModifiedAt);
    EXPECT_EQ(historyChangeReasons().back(), "annotation");
    // Revision and number of posts are noted before the next retitle. "Name\n" trims to the stored
    // "Name", so neither may move: the comparison is made after trimming.
    const auto revision = loaded("A")->syncRevision;
    const auto posted = historyChangeReasons().size();
    (void)await(parts->annotations().retitleItem("A", std::string("Name\n")));
    EXPECT_EQ(loaded("A")->syncRevision, revision);
    EXPECT_EQ(historyChangeReasons().size(), posted);
    (void)await(parts->annotations().retitleItem("A", std::string("   ")));
    // A title of spaces trims to nothing and removes the title, from the row and the payload
    // alike, rather than storing an empty one.
    EXPECT_FALSE(loaded("A")->title.has_value());
    EXPECT_FALSE(payload("A").title.has_value());
    EXPECT_EQ(failure(parts->annotations().annotateItem("missing", std::string("x"))), Code::itemNotFound);
}

TEST_F(AuthoringTest, ContentRuleLabelSurvivesOnlyWhenTheFirstMatchingRuleStillGivesIt) {
    VelmoraItem item = testing::clip("A", 1);
    item.contentRuleCategory = "Code";
    std::optional<std::string> rule;
    HistoryComponents::OperationServices services;
    // The hook captures the variable by reference, so each case below changes the rule's answer
    // without building the components again.
    services.firstMatchingContentRuleLabel = [&rule](const std::string&, std::int64_t,
                                                     const std::optional<std::string>&) { return rule; };
    rebuildWith(services);
    struct Case {
        std::optional<std::string> rule;
        bool secret;
        std::optional<std::string> kept;
    };
    // "code" matches the clip's "Code" regardless of case, and the clip's own spelling is kept. A
    // secret text loses the label even on an exact match; no matching rule, or one that gives
    // "Links", loses it too.
    for (const Case& c : {Case{"code", false, "Code"}, Case{"Code", true, std::nullopt},
                          Case{std::nullopt, false, std::nullopt}, Case{"Links", false, std::nullopt}}) {
        rule = c.rule;
        EXPECT_EQ(parts->snippets().contentRuleLabel(item, "x", 10, c.secret), c.kept);
    }
    // A clip without a label gets none here, even though the rule now answers "Code": the function
    // keeps a label or drops it, but does not add one.
    item.contentRuleCategory.reset();
    rule = "Code";
    EXPECT_EQ(parts->snippets().contentRuleLabel(item, "x", 10, false), std::nullopt);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// The payload store on an executor of its own, so that every read and write
// of a payload is a real wait during which other changes of the clip run.
class SuspendingStorageTest : public testing::OperationsFixture {
protected:
    void SetUp() override {
        // The manager pointer leads into parts, so it is cleared before parts is destroyed and set
        // again once the new components exist. The new set gets the suspending store in place of
        // the fixture's usual one.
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
        arrange(dependencies);
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        hearHistoryChanges();
        runEverything();
    }
    // Work on one executor can queue work on another, so a single pass is not enough. The loop
    // ends only after a full pass in which none of the five ran anything.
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
    // Declared before the store, which takes a reference to it: members are built in this order
    // and destroyed in reverse.
    ManualExecutor storageMain{clock};
    SecureStorageManager suspending{folder / "Suspending", storageMain, background};
};

// Each of the four changes reads the payload, alters its part and writes it back. Were two to
// start from the same read, the later write would wipe out the earlier one's field.
TEST_F(SuspendingStorageTest, OverlappingRewritesOfOneClipEachSeeThePreviousOne) {
    ClipboardData data;
    data.text = "text";
    data.contentTypes.insert(ClipboardContentType::text);
    const std::string encoded = data.encode();
    auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    // The payload is put in place before the row is inserted, so the clip has something to rewrite
    // from the start.
    spawn(main, suspending.performDirectWrite(sealed, "A"));
    runEverything();
    VelmoraItem item = testing::clip("A", 10);
    item.content = "text";
    manager->insertIntoHistory(item);
    runEverything();

    // All four are spawned before the executors are drained, so they are under way together.
    // Awaiting them one by one would leave no overlap to test.
    auto title = spawn(main, parts->annotations().retitleItem("A", std::string("Title")));
    auto note = spawn(main, parts->annotations().annotateItem("A", std::string("Note")));
    auto category = spawn(main, parts->annotations().rewriteContentRuleCategory("A", std::string("Code")));
    auto edit = spawn(main, parts->snippets().updateItemContent("A", "edited", std::nullopt,
                                                                HistorySnippets::CategoryEdit::keepCurrent(), false,
                                                                std::nullopt));
    runEverything();
    ASSERT_TRUE(title.isDone() && note.isDone() && category.isDone() && edit.isDone());
    (void)edit.result();
    auto read = spawn(main, parts->copyBack().retrieveClipboardData("A"));
    runEverything();
    const ClipboardData stored = read.result();
    // The edit was spawned last and replaces the text, yet it must carry over the title and note.
    // If it had worked from the first payload, both would be missing here.
    EXPECT_EQ(stored.text, std::optional<std::string>("edited"));
    EXPECT_EQ(stored.title, std::optional<std::string>("Title"));
    EXPECT_EQ(stored.note, std::optional<std::string>("Note"));
    EXPECT_EQ(loaded("A")->title, std::optional<std::string>("Title"));
    EXPECT_EQ(loaded("A")->note, std::optional<std::string>("Note"));
}

} // namespace
} // namespace velmora

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/history/KeychainClipMetadataTable.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"

namespace velmora {
namespace {

TEST(KeychainClipMetadataTableTest, PutsMetadataInTheKeychainManagersTable) {
    KeychainManager keychain(std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>()),
                             SecureEnclaveBackend::system(), true, std::nullopt, true);
    KeychainClipMetadataTable table(keychain);
    const ClipboardMetadata metadata("A", "text", Date(10), 4, "sum", 0, std::nullopt, std::nullopt, std::nullopt,
                                     std::string("Work"), std::nullopt, false, std::nullopt);
    table.storeClipboardMetadata(metadata, "A");
    // Read back from the manager and not from the table, so the test fails if the table merely
    // kept the metadata to itself.
    const auto stored = keychain.retrieveClipboardMetadata("A");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toJson(), metadata.toJson());
}

} // namespace
} // namespace velmora
