#include "tests/app/history_operations/OperationsFixture.hpp"

#include "app/capture/ClipboardObserverAsync.hpp"
#include "app/history/ClipSecretRules.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Files.hpp"

#include <fstream>
#include <future>
#include <thread>

namespace velmora {
namespace {

using testing::OperationsFixture;
using Types = std::vector<std::string>;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class CopyBackTest : public OperationsFixture {};

TEST_F(CopyBackTest, RestoreWritesEveryFlavourCountsTheAccessAndAnnouncesIt) {
    VelmoraItem item = testing::clip("A", 10);
    ClipboardData data = textData("hello");
    data.html = bytes("<b>hello</b>");
    data.url = "https://example.org/a";
    data.linkTitle = "Example";
    data.customData["application/x-velmora-test"] = bytes("custom");
    storeData("A", data);
    manager->insertIntoHistory(item);
    runAll();

    EXPECT_TRUE(await(parts->copyBack().restoreToClipboard(item)));
    EXPECT_EQ(pasteboard.types(), (Types{"text/plain;charset=utf-8", "text/plain", "text/html", "text/uri-list",
                                         "public.url-name", "application/x-velmora-test"}));
    EXPECT_EQ(pasteboardText(), "hello");
    EXPECT_FALSE(pasteboard.isConcealed());
    EXPECT_EQ(parts->copyBack().lastChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(adopted.back(), pasteboard.changeCount());
    EXPECT_EQ(loaded("A")->accessCount, 1);
    EXPECT_NE(manager->lastCopiedItemID(), std::optional<std::string>("A"));
    EXPECT_EQ(historyChangeReasons().back(), "");
}

TEST_F(CopyBackTest, CopyBacksReachTheClipboardOnlyOnceItIsAttachedToTheRelay) {
    // As at launch: the manager is built before the capture that watches the clipboard.
    ClipboardWriteRelay late;
    auto given = services();
    given.clipboard = &late;
    rebuildWith(std::move(given));
    VelmoraItem item = addText("A", 10, "plain words");
    const auto before = pasteboard.changeCount();

    parts->copyBack().copyToClipboard("typed", false);
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item)));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_TRUE(adopted.empty());

    std::vector<std::int64_t> adoptedLate;
    late.attach(pasteboard, [&adoptedLate](std::int64_t count) { adoptedLate.push_back(count); });
    parts->copyBack().copyToClipboard("typed", false);
    EXPECT_EQ(pasteboardText(), "typed");
    EXPECT_TRUE(await(parts->copyBack().restoreToClipboard(item)));
    EXPECT_EQ(pasteboardText(), "plain words");
    EXPECT_EQ(adoptedLate.size(), 2u);
    EXPECT_EQ(adoptedLate.back(), pasteboard.changeCount());
    EXPECT_EQ(parts->copyBack().lastChangeCount(), pasteboard.changeCount());
}

TEST_F(CopyBackTest, CopySetsTheCopyMarkerWithoutCountingAnAccess) {
    VelmoraItem item = addText("A", 10, "plain words");
    EXPECT_TRUE(await(parts->copyBack().copyToClipboard(item)));
    EXPECT_EQ(manager->lastCopiedItemID(), std::optional<std::string>("A"));
    EXPECT_EQ(loaded("A")->accessCount, 0);
}

TEST_F(CopyBackTest, UnreadablePayloadFailsClosedAndLeavesTheClipboardAlone) {
    pasteboard.simulateExternalCopy({{"text/plain", bytes("theirs")}});
    const auto before = pasteboard.changeCount();
    VelmoraItem item = testing::clip("missing", 10);
    EXPECT_FALSE(await(parts->copyBack().copyToClipboard(item)));
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item)));
    EXPECT_EQ(pasteboard.changeCount(), before);
    // Why, for whoever tells the user: the file is gone, or it is there and does not open.
    EXPECT_EQ(parts->copyBack().lastPayloadReadFailure(),
              std::optional<std::string>(ClipboardCopyBack::payloadMissingReason));
    std::ofstream(storage.payloadFileOf("missing")) << "{\"not\":\"a payload\"}";
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item)));
    EXPECT_EQ(parts->copyBack().lastPayloadReadFailure(),
              std::optional<std::string>(ClipboardCopyBack::payloadUnreadableReason));
    VelmoraItem readable = addText("A", 10, "plain words");
    EXPECT_TRUE(await(parts->copyBack().restoreToClipboard(readable)));
    EXPECT_FALSE(parts->copyBack().lastPayloadReadFailure().has_value());
}

TEST_F(CopyBackTest, SecretsAreConcealedAndClearedOnlyWhileTheirWriteStillStands) {
    const std::string secret = "correct-horse-battery-staple-7781";
    HeuristicSecretRegistry::shared().registerText(secret);
    struct Case {
        const char* name;
        bool flagged;
        std::string text;
    };
    for (const Case& c : {Case{"flagged payload", true, "harmless"}, Case{"secret text", false, secret}}) {
        SCOPED_TRACE(c.name);
        ClipboardData data = textData(c.text);
        if (c.flagged) data.hasSensitiveData = true;
        const std::string id = std::string("S-") + c.name;
        storeData(id, data);
        VelmoraItem item = testing::clip(id, 10);
        item.content = c.text;
        manager->insertIntoHistory(item);
        runAll();
        ASSERT_TRUE(await(parts->copyBack().restoreToClipboard(item)));
        EXPECT_TRUE(pasteboard.isConcealed());
        EXPECT_TRUE(pasteboard.isTransient());
        EXPECT_EQ(pasteboard.string(PasteboardTypes::kdePasswordManagerHint), "secret");
        const auto written = pasteboard.changeCount();
        main.advance(std::chrono::seconds(SecretClipboardClearer::defaultSeconds + 2));
        runAll();
        EXPECT_TRUE(pasteboard.types().empty());
        EXPECT_EQ(parts->copyBack().lastChangeCount(), written + 1);
        EXPECT_EQ(adopted.back(), written + 1);
    }

    // Something copied after the secret is not cleared.
    parts->copyBack().copyToClipboard(secret, false);
    EXPECT_TRUE(pasteboard.isConcealed());
    pasteboard.simulateExternalCopy({{"text/plain", bytes("later copy")}});
    main.advance(std::chrono::seconds(SecretClipboardClearer::defaultSeconds + 2));
    runAll();
    EXPECT_EQ(pasteboard.string("text/plain"), "later copy");
}

TEST_F(CopyBackTest, FileClipsWriteTheFilesThatRemainAndDropFlavoursNamingMissingOnes) {
    const auto kept = folder / "kept.txt";
    const auto gone = folder / "gone.txt";
    Files::atomicWrite(kept, std::string_view("k"));
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::file);
    data.fileURLs = std::vector<std::string>{"file://" + kept.string(), "file://" + gone.string()};
    data.customData["x-test/names-gone"] = bytes("see " + gone.string());
    data.customData["x-test/other"] = bytes("unrelated");
    storeData("F", data);
    VelmoraItem item = testing::clip("F", 10);
    item.content.clear();
    manager->insertIntoHistory(item);
    runAll();

    ASSERT_TRUE(await(parts->copyBack().restoreToClipboard(item)));
    const auto uris = pasteboard.string(PasteboardTypes::uriList);
    ASSERT_TRUE(uris.has_value());
    EXPECT_NE(uris->find(kept.string()), std::string::npos);
    EXPECT_EQ(uris->find(gone.string()), std::string::npos);
    EXPECT_FALSE(pasteboard.data("x-test/names-gone").has_value());
    EXPECT_TRUE(pasteboard.data("x-test/other").has_value());

    std::filesystem::remove(kept);
    const auto before = pasteboard.changeCount();
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item)));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(loaded("F")->accessCount, 1);
}

TEST_F(CopyBackTest, ImagesGoFirstInTheirOwnFormatThenTheFallbacks) {
    struct Case {
        std::optional<std::string> format;
        std::string image;
        Types types;
    };
    const std::vector<Case> cases = {
        {"png", "IMG", {"image/png", "image/tiff"}},
        {"tiff", "IMG", {"image/tiff", "image/png"}},
        {"jpeg", "IMG", {"image/jpeg", "image/png", "image/tiff"}},
        {std::nullopt, "IMG", {"image/tiff", "image/png"}},
        {"jpeg", "not an image", {"image/jpeg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.value_or("none") + " " + c.image);
        ClipboardData data;
        data.contentTypes.insert(ClipboardContentType::image);
        data.image = bytes(c.image);
        data.imageFormatRaw = c.format;
        ASSERT_TRUE(parts->copyBack().setClipboardData(data, false));
        EXPECT_EQ(pasteboard.types(), c.types);
    }
    // A format that is not known writes the captured bytes under TIFF, replaced by the decoded TIFF.
    ClipboardData unknown;
    unknown.image = bytes("IMG");
    unknown.imageFormatRaw = "bmp";
    ASSERT_TRUE(parts->copyBack().setClipboardData(unknown, false));
    EXPECT_EQ(pasteboard.data("image/tiff"), (Bytes{'T', 'I', 'F'}));
}

TEST_F(CopyBackTest, APictureIsWrittenWithoutDecodingAndEachSecondFormIsMadeOnceWhenAsked) {
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::image);
    data.image = bytes("IMG large picture");
    data.imageFormatRaw = "jpeg";
    ASSERT_TRUE(parts->copyBack().setClipboardData(data, false));
    EXPECT_EQ(pasteboard.types(), (Types{"image/jpeg", "image/png", "image/tiff"}));
    // The writer's thread only offered the forms: nothing was decoded or encoded on it.
    EXPECT_TRUE(images.encodedOn().empty());
    EXPECT_EQ(pasteboard.data("image/jpeg"), bytes("IMG large picture"));
    EXPECT_TRUE(images.encodedOn().empty());

    // A program asks for the TIFF, twice, and for the PNG once, from a thread of the pasteboard's.
    std::optional<Bytes> tiff;
    std::optional<Bytes> again;
    std::optional<Bytes> png;
    std::thread server([&] {
        tiff = pasteboard.data("image/tiff");
        again = pasteboard.data("image/tiff");
        png = pasteboard.data("image/png");
    });
    const auto serverId = server.get_id();
    server.join();
    EXPECT_EQ(tiff, (Bytes{'T', 'I', 'F'}));
    EXPECT_EQ(again, tiff);
    EXPECT_EQ(png, (Bytes{'P', 'N', 'G'}));
    EXPECT_EQ(images.encodedOn(), (std::vector<std::thread::id>{serverId, serverId}));
}

// A picture chosen back takes the clipboard before its payload is read: its types come from the
// record, its bytes reach a program that asks once the read on the background executor is done.
TEST_F(CopyBackTest, APictureTakesTheClipboardBeforeItsPayloadIsReadAndServesItOnceRead) {
    struct Case {
        std::string id;
        std::optional<std::string> format; // none: no payload file
        Types offeredOnceRead;
        std::optional<Bytes> png;
    };
    const std::vector<Case> cases = {
        {"png", "png", {"image/png", "image/tiff"}, bytes("IMG kept png")},
        {"tiff", "tiff", {"image/png", "image/tiff"}, Bytes{'P', 'N', 'G'}},
        // The payload holds a form the record does not tell: the whole content is written once read.
        {"jpeg", "jpeg", {"image/jpeg", "image/png", "image/tiff"}, Bytes{'P', 'N', 'G'}},
        // The read fails: the offer is taken back and the user is told why.
        {"gone", std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        VelmoraItem item = testing::clip(c.id, 10);
        item.contentTypes = {ClipboardContentType::image};
        item.content.clear();
        if (c.format) {
            ClipboardData data;
            data.contentTypes.insert(ClipboardContentType::image);
            data.image = bytes("IMG kept " + c.id);
            data.imageFormatRaw = c.format;
            storeData(c.id, data);
        }
        manager->insertIntoHistory(item);
        runAll();
        const auto before = pasteboard.changeCount();

        // Everything but the background executor runs: the payload is not read yet.
        auto restore = spawn(main, parts->copyBack().restoreToClipboard(item));
        ManualExecutor::runUntilAllIdle({&main, &writeQueue, &storeQueue});
        ASSERT_TRUE(restore.isDone());
        EXPECT_TRUE(restore.result());
        EXPECT_GT(pasteboard.changeCount(), before);
        EXPECT_EQ(pasteboard.types(), (Types{"image/png", "image/tiff"}));
        // Whoever tells of the copy waits for the read: the offer has not settled.
        std::vector<bool> settled;
        parts->copyBack().whenOfferSettles([&settled](bool given) { settled.push_back(given); });
        EXPECT_TRUE(settled.empty());

        // A program asks for the PNG meanwhile, from a thread of the clipboard's: it waits for the read.
        std::optional<Bytes> asked;
        std::thread server([&] { asked = pasteboard.data("image/png"); });
        runAll();
        server.join();
        EXPECT_EQ(asked, c.png);
        EXPECT_EQ(settled, std::vector<bool>{c.format.has_value()}) << "told once, with whether it can be given";
        // Asked again, with the offer (or the emptied clipboard after it) standing: told at once.
        parts->copyBack().whenOfferSettles([&settled](bool given) { settled.push_back(given); });
        EXPECT_EQ(settled, (std::vector<bool>{c.format.has_value(), c.format.has_value()}));
        EXPECT_EQ(pasteboard.types(), c.offeredOnceRead);
        if (c.format) {
            EXPECT_EQ(pasteboard.data("image/png"), c.png);
            EXPECT_FALSE(parts->copyBack().lastPayloadReadFailure().has_value());
        } else {
            EXPECT_EQ(parts->copyBack().lastPayloadReadFailure(),
                      std::optional<std::string>(ClipboardCopyBack::payloadMissingReason));
            EXPECT_EQ(copyOutcomes.restoresUnread, (std::vector<std::string>{ClipboardCopyBack::payloadMissingReason}));
        }
    }
    // A text clip is still written once its payload is read.
    VelmoraItem text = addText("words", 10, "plain words");
    auto restore = spawn(main, parts->copyBack().restoreToClipboard(text));
    main.runUntilIdle();
    EXPECT_FALSE(restore.isDone());
    runAll();
    EXPECT_TRUE(restore.result());
    EXPECT_EQ(pasteboardText(), std::optional<std::string>("plain words"));
    // Written whole, it has settled: whoever tells of it does so at once, though the picture
    // before it could not be read.
    std::vector<bool> settled;
    parts->copyBack().whenOfferSettles([&settled](bool given) { settled.push_back(given); });
    EXPECT_EQ(settled, std::vector<bool>{true});
}

// The picture offered before its payload is read is settled by the read itself, on the background
// executor: neither a program's request for it nor the watcher's look at our own write waits for
// the main thread, which may be the one that asks.
TEST_F(CopyBackTest, APictureOfferedBeforeItsReadNeverWaitsOnTheMainExecutor) {
    // The capture's watcher, told of each copy-back as the application tells it; a change it hands
    // on is read as the capture reads a copy, picture first.
    ClipboardObserverAsync watcher(pasteboard, main, clock, [] { return true; });
    ClipboardWriteRelay relay(pasteboard, [&watcher](std::int64_t count) { watcher.adoptSelfWrite(count); });
    auto given = services();
    given.clipboard = &relay;
    rebuildWith(std::move(given));
    int handedOn = 0;
    watcher.startObserving([this, &handedOn]() -> Task<void> {
        ++handedOn;
        (void)pasteboard.data(PasteboardTypes::png);
        co_return;
    });
    ClipboardData picture;
    picture.contentTypes.insert(ClipboardContentType::image);
    picture.image = bytes("IMG kept png");
    picture.imageFormatRaw = "png";
    storeData("P", picture);
    VelmoraItem item = testing::clip("P", 10);
    item.contentTypes = {ClipboardContentType::image};
    item.content.clear();
    manager->insertIntoHistory(item);
    runAll();
    auto runAllButTheRead = [this] { ManualExecutor::runUntilAllIdle({&main, &writeQueue, &storeQueue}); };
    auto restore = spawn(main, parts->copyBack().restoreToClipboard(item));
    runAllButTheRead();
    ASSERT_TRUE(restore.isDone());
    ASSERT_EQ(pasteboard.types(), (Types{"image/png", "image/tiff"}));

    // The watcher looks again and again while the read is held back: our own write is known from
    // its change count, and none of it is read. (Its turns run on a thread of their own, so that a
    // turn that waits on the read shows as a turn that does not end.)
    auto turns = std::async(std::launch::async, [this] {
        for (int look = 0; look < 5; ++look) main.advance(std::chrono::milliseconds(200));
    });
    const bool turnsEnded = turns.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(turnsEnded) << "a look at our own write waited on its read";
    if (!turnsEnded) background.runUntilIdle();
    turns.get();
    EXPECT_EQ(handedOn, 0);

    // A program asks for the picture; only the background executor runs, the main one stands still.
    auto asked = std::async(std::launch::async, [this] { return pasteboard.data(PasteboardTypes::png); });
    background.runUntilIdle();
    const bool answered = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the picture waited on the main executor";
    if (!answered) runAll();
    EXPECT_EQ(asked.get(), std::optional<Bytes>(bytes("IMG kept png")));
    runAll();
    EXPECT_EQ(loaded("P")->accessCount, 1);
    EXPECT_EQ(handedOn, 0);
}

// A text put back is scanned for secrets and copied for the clipboard on the background executor
// (a long one takes a while): the main executor only writes it. What is offered is the text byte
// for byte, concealed when it holds a secret, and its two plain-text types serve one copy of it.
TEST_F(CopyBackTest, ATextPutBackIsScannedOffTheMainExecutorAndOfferedAsStored) {
    const std::string plain = "Grüße aus Köln, zwölf Äpfel\n" + std::string(3000, 'x');
    const std::string secret = "token: ghp_1234567890abcdefghijklmnopqrstuvwxYZ";
    struct Case {
        const char* road;
        const std::string& text;
        bool concealed;
    };
    const Case cases[] = {{"restore", plain, false}, {"restore", secret, true}, {"copy", plain, false},
                          {"copy", secret, true},    {"text", plain, false},    {"text", secret, true}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + (c.concealed ? " of a secret" : " of a plain text"));
        const std::string id = "T" + std::to_string(++number);
        const VelmoraItem item = addText(id, 10.0 + number, c.text);
        int scansOnMain = 0;
        int scansOff = 0;
        bool onMain = false;
        SecretScanner::ObserverScope counting([&](bool) { ++(onMain ? scansOnMain : scansOff); });
        std::optional<JoinHandle<bool>> put;
        if (std::string_view(c.road) == "restore") put = spawn(main, parts->copyBack().restoreToClipboard(item));
        if (std::string_view(c.road) == "copy") put = spawn(main, parts->copyBack().copyToClipboard(item));
        if (std::string_view(c.road) == "text") put = spawn(main, parts->copyBack().copyTextToClipboard(c.text, false));
        for (std::size_t ran = 1; ran != 0;) {
            onMain = true;
            ran = main.runUntilIdle();
            onMain = false;
            ran += writeQueue.runUntilIdle() + storeQueue.runUntilIdle() + background.runUntilIdle();
        }
        ASSERT_TRUE(put->isDone());
        EXPECT_TRUE(put->result());
        EXPECT_EQ(scansOnMain, 0) << "the text was scanned on the main executor";
        EXPECT_GT(scansOff, 0) << "the text was not scanned at all";
        EXPECT_EQ(pasteboardText(), c.text);
        EXPECT_EQ(pasteboard.string(PasteboardTypes::plainText), c.text);
        EXPECT_EQ(pasteboard.data(PasteboardTypes::concealed).has_value(), c.concealed);
        const auto own = pasteboard.ownWrite();
        ASSERT_TRUE(own.has_value());
        std::vector<const Bytes*> served;
        for (const PasteboardFlavor& flavor : *own) {
            if (flavor.type != PasteboardTypes::plainTextUTF8 && flavor.type != PasteboardTypes::plainText) continue;
            served.push_back(flavor.promised ? flavor.promised->get().get() : nullptr);
        }
        ASSERT_EQ(served.size(), 2u);
        EXPECT_NE(served[0], nullptr) << "the text is held once per type";
        EXPECT_EQ(served[0], served[1]) << "the text is held once per type";
    }
}

TEST_F(CopyBackTest, SecretReasonPrefersTheFlagAndNeverScansEmptyContent) {
    VelmoraItem item = testing::clip("A", 1);
    const std::string secret = "registered-secret-for-reason-test-991";
    HeuristicSecretRegistry::shared().registerText(secret);
    item.content = secret;
    EXPECT_EQ(ClipSecretRules::detectedSecretReason(item), "content contains a detected secret");
    item.metadata = ClipboardMetadata("A", "text", Date(1), 1, "", 0, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, true, std::nullopt);
    EXPECT_EQ(ClipSecretRules::detectedSecretReason(item), "item is secret-flagged");
    item.metadata.reset();
    item.content.clear();
    EXPECT_EQ(ClipSecretRules::detectedSecretReason(item), std::nullopt);
}

class PasteTest : public OperationsFixture {};

TEST_F(PasteTest, IndexPasteWritesTheClipThenAsksForTheKeystroke) {
    addText("A", 10, "first");
    parts->paste().pasteClipboardItemAt(0, PasteRoute::globalHotkey);
    runAll();
    EXPECT_EQ(pasteboardText(), "first");
    EXPECT_EQ(requester.routes, (std::vector<std::string>{"globalHotkey"}));

    parts->paste().pasteClipboardItemAt(5, PasteRoute::globalHotkey);
    runAll();
    EXPECT_EQ(requester.routes.size(), 1u);
    EXPECT_EQ(feedback.failedConfirmations, 0);
}

TEST_F(PasteTest, FailedWriteGivesFeedbackAndNoKeystroke) {
    VelmoraItem item = testing::clip("ghost", 10);
    manager->insertIntoHistory(item);
    runAll();
    parts->paste().pasteClipboardItemAt(0, PasteRoute::globalHotkey);
    runAll();
    EXPECT_TRUE(requester.routes.empty());
    EXPECT_EQ(feedback.haptics, 1);
    EXPECT_EQ(feedback.failedConfirmations, 1);
    // Its payload file is gone: the user is told that, not left with a paste that did nothing.
    EXPECT_EQ(feedback.reasons, (std::vector<std::string>{
                                    "Nothing was pasted — This clip can't be pasted: its content is no longer in "
                                    "Velmora's data folder."}));
}

TEST_F(PasteTest, AutomationPredicateAnsweringNoStopsSilently) {
    VelmoraItem item = addText("A", 10, "automated");
    parts->paste().pasteClipboardItem(item, textData("automated"), PasteRoute::automation, [] { return false; });
    runAll();
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_TRUE(requester.routes.empty());
    parts->paste().pasteClipboardItem(item, textData("automated"), PasteRoute::automation, [] { return true; });
    runAll();
    EXPECT_EQ(requester.routes, (std::vector<std::string>{"automation"}));
}

TEST_F(PasteTest, SlotPasteRefusesSecretsAndIgnoresEmptySlots) {
    parts->paste().pasteClipboardItemInSlot(1);
    runAll();
    EXPECT_EQ(feedback.haptics + feedback.failedConfirmations, 0);

    VelmoraItem item = testing::clip("S", 10);
    item.metadata = ClipboardMetadata("S", "text", Date(10), 1, "", 0, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, true, std::nullopt);
    storeData("S", textData("flagged"));
    manager->insertIntoHistory(item);
    runAll();
    ASSERT_TRUE(parts->paste().itemOwningSlot(1).has_value());
    parts->paste().pasteClipboardItemInSlot(1);
    runAll();
    EXPECT_EQ(feedback.haptics, 1);
    EXPECT_EQ(feedback.failedConfirmations, 1);
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_TRUE(requester.routes.empty());
}

TEST_F(PasteTest, StackDispensesEntriesAndExplainsEachRefusal) {
    std::vector<Notification> seen;
    std::vector<ObservationToken> tokens;
    for (const char* name : {HistoryPaste::pasteStackDispenseFoundEmpty, HistoryPaste::pasteStackDispenseFoundMissing,
                             HistoryPaste::pasteStackDispenseRefusedSecret}) {
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, [&seen](const Notification& n) { seen.push_back(n); }));
    }
    const std::string secret = "stack-secret-registered-0042-xyz";
    HeuristicSecretRegistry::shared().registerText(secret);
    addText("P", 10, "plain");
    addText("S", 20, secret);
    stack.entries = {{"gone", "x"}, {"S", "s"}, {"P", "p"}};

    parts->paste().pasteNextFromStack();
    runAll();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, HistoryPaste::pasteStackDispenseFoundMissing);
    EXPECT_EQ(seen[0].userInfo.value("entryID", ""), "gone");
    EXPECT_EQ(feedback.haptics, 0);

    parts->paste().pasteNextFromStack();
    runAll();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].name, HistoryPaste::pasteStackDispenseRefusedSecret);

    parts->paste().pasteNextFromStack();
    runAll();
    EXPECT_EQ(pasteboardText(), "plain");
    EXPECT_EQ(requester.routes, (std::vector<std::string>{"globalHotkey"}));

    parts->paste().pasteNextFromStack();
    runAll();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].name, HistoryPaste::pasteStackDispenseFoundEmpty);
    EXPECT_EQ(feedback.haptics, 1);
    EXPECT_EQ(feedback.failedConfirmations, 3);
}

// A clip queued from the popup's pages may be a stored row the list has not loaded: it is still in
// the history, so the stack pastes it (or says why not) rather than calling it deleted.
TEST_F(PasteTest, StackPastesAStoredRowThatIsNotLoadedAndRefusesOrExplainsAsForALoadedOne) {
    const std::string secret = "stack-stored-secret-registered-0077-qrs";
    HeuristicSecretRegistry::shared().registerText(secret);
    struct Case {
        const char* id;
        std::optional<std::string> stored;
        std::string pasted;
        std::vector<std::string> notifications;
        std::vector<std::string> reasons;
    };
    const std::vector<Case> cases = {
        {"WHOLE", "an older clip", "an older clip", {}, {}},
        {"SECRET", secret, "", {HistoryPaste::pasteStackDispenseRefusedSecret}, {}},
        {"GONE", std::nullopt, "", {},
         {"Nothing was pasted — This clip can't be pasted: its content is no longer in Velmora's data folder."}},
    };
    std::vector<std::string> seen;
    std::vector<ObservationToken> tokens;
    for (const char* name : {HistoryPaste::pasteStackDispenseFoundMissing, HistoryPaste::pasteStackDispenseRefusedSecret}) {
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, [&seen](const Notification& n) { seen.push_back(n.name); }));
    }
    addText("LOADED", 50, "a loaded clip");
    std::vector<ClipboardHistoryMetadata> rows;
    for (const Case& c : cases) {
        rows.push_back(testing::rowOf(testing::clip(c.id, 5)));
        if (c.stored) storeData(c.id, textData(*c.stored));
        stack.entries.push_back({c.id, "queued"});
    }
    manager->setUnloadedHistoryRows(rows);
    ASSERT_EQ(manager->clipboardItems().size(), 1u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        seen.clear();
        feedback.reasons.clear();
        const std::size_t routesBefore = requester.routes.size();
        const std::int64_t changesBefore = pasteboard.changeCount();
        const int failuresBefore = feedback.failedConfirmations;
        parts->paste().pasteNextFromStack();
        runAll();
        if (!c.pasted.empty()) {
            EXPECT_EQ(pasteboardText(), c.pasted);
        } else {
            EXPECT_EQ(pasteboard.changeCount(), changesBefore);
        }
        EXPECT_EQ(requester.routes.size() - routesBefore, c.pasted.empty() ? 0u : 1u);
        EXPECT_EQ(seen, c.notifications);
        EXPECT_EQ(feedback.reasons, c.reasons);
        EXPECT_EQ(feedback.failedConfirmations - failuresBefore, c.pasted.empty() ? 1 : 0);
    }
}

class AccessCountTest : public OperationsFixture {};

TEST_F(AccessCountTest, MetadataCountFollowsTheClipByIdWhenTheListMovedMeanwhile) {
    VelmoraItem item = testing::clip("A", 10);
    item.metadata = ClipboardMetadata("A", "text", Date(10), 1, "", 0, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, false, std::nullopt);
    manager->insertIntoHistory(item);
    runAll();
    parts->copyBack().updateAccessCount(item);
    // A newer capture takes position 0 before the metadata update runs.
    manager->insertIntoHistory(testing::clip("B", 20));
    runAll();
    ASSERT_NE(loaded("A"), nullptr);
    EXPECT_EQ(loaded("A")->accessCount, 1);
    EXPECT_EQ(loaded("A")->metadata->accessCount, 1);
    EXPECT_FALSE(loaded("B")->metadata.has_value());
}

TEST_F(AccessCountTest, UnloadedRowIsCountedAndQueued) {
    manager->setUnloadedHistoryRows({testing::rowOf(testing::clip("U", 5))});
    parts->copyBack().updateAccessCount(testing::clip("U", 5));
    runAll();
    EXPECT_EQ(manager->unloadedHistoryRows().front().accessCount, 1);
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_EQ(await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt)),
              ClipboardManager::HistoryWriteOutcome::written);
    EXPECT_EQ(storedRow("U").accessCount, 1);
}

TEST_F(AccessCountTest, PlaceholderAndLoadedListSearch) {
    ClipboardHistoryMetadata row = testing::rowOf(testing::clip("I", 5, 12'345'678));
    row.contentTypes = {ClipboardContentType::image};
    const VelmoraItem placeholder = HistoryRowItems::deferredItem(row);
    EXPECT_TRUE(placeholder.preview.text.starts_with("Image — "));
    EXPECT_TRUE(placeholder.isSecure);
    EXPECT_TRUE(placeholder.content.empty());
    row.contentTypes = {ClipboardContentType::file};
    EXPECT_TRUE(HistoryRowItems::deferredItem(row).preview.text.starts_with("File — "));

    VelmoraItem item = testing::clip("A", 10);
    item.preview.text = "Some Words";
    item.metadata = ClipboardMetadata("A", "text", Date(10), 1, "", 0, std::nullopt, std::string("TextEditor"),
                                      std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
    manager->insertIntoHistory(item);
    runAll();
    EXPECT_EQ(manager->history().searchLoaded("").size(), 0u);
    EXPECT_EQ(manager->history().searchLoaded("WORDS").size(), 1u);
    EXPECT_EQ(manager->history().searchLoaded("texteditor").size(), 1u);
    EXPECT_EQ(manager->history().searchLoaded("absent").size(), 0u);
}

} // namespace
} // namespace velmora
