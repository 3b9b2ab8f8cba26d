/*
 * Drives the detail pane's cache of file targets, keyed by clip id, through a view model and
 * checks which source answers: the stored payload, the clip's text or a replaced loader. A test
 * builds a clip with fileClip, runs refreshDetailFileTargets and reads the cache. Until a refresh
 * has cached an entry, detailFileTargets answers from the text. The executors move when a test
 * drives them, so a test can stop between the payload read, the existence checks and the cache
 * write.
 */
#include "tests/app/popup/PopupFixture.hpp"

#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/runtime/Subscription.hpp"

#include <filesystem>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The view model's file targets over the real clipboard manager and payload store,
// with the existence checks on a background executor of their own.
class DetailFileTargetsModelTest : public PopupFixture {
protected:
    DetailFileTargetsModelTest() {
        fs::create_directories(files.path() / "home");
        // The text file and the payload file have different names, so the resulting path tells a
        // test which source answered. gone.txt is named by a test but not created, which makes it
        // the missing file.
        std::ofstream(files / "in-text.txt") << "x";
        std::ofstream(files / "in-payload.txt") << "x";
        std::ofstream(files.path() / "home" / "notes.md") << "x";
        useHistory(make(false));
        ClipboardPopupViewModel::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
        // Has to be set before the dependencies are moved into the model below.
        dependencies.background = &background;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(dependencies));
        model->detailPane().detailHomeFolder() = files.path() / "home";
        runAll();
    }

    // A file clip whose text names `text` and whose stored payload (when `payloadURLs`
    // is given) lists those files.
    VelmoraItem fileClip(const std::string& id, const std::string& text,
                         std::optional<std::vector<std::string>> payloadURLs) {
        VelmoraItem item = clip(id, 100);
        item.contentTypes = {ClipboardContentType::file};
        item.content = text;
        // Without payloadURLs nothing is stored under the id, and the default payload read fails.
        // With them the data is encoded as JSON, encrypted and written under the clip's own id,
        // where a refresh finds it.
        if (payloadURLs) {
            ClipboardData data;
            data.text = text;
            data.contentTypes = {ClipboardContentType::file};
            data.fileURLs = payloadURLs;
            const std::string json = data.encode();
            auto sealed =
                encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
            await(storage.performDirectWrite(sealed, id));
        }
        return item;
    }

    std::string at(const std::string& name) const { return (files / name).string(); }

    void refresh(const VelmoraItem& item) {
        auto handle = spawn(main, model->detailPane().refreshDetailFileTargets(item));
        runAll();
        handle.result();
    }

    TemporaryFolder files;
};

TEST_F(DetailFileTargetsModelTest, BeforeARefreshTheTargetsComeFromTheText) {
    const VelmoraItem item = fileClip("f1", at("in-text.txt") + "\n~/notes.md\n" + at("gone.txt"), std::nullopt);
    // Three lines give two targets: in-text.txt exists, ~/notes.md becomes notes.md in the test's
    // home folder, and gone.txt is dropped. Asking this way leaves the cache empty, as the next
    // check shows.
    EXPECT_EQ(model->detailPane().detailFileTargets(item),
              (std::vector<std::string>{at("in-text.txt"), (files.path() / "home" / "notes.md").string()}));
    EXPECT_TRUE(model->detailPane().cachedDetailFileTargets().get().empty());
}

TEST_F(DetailFileTargetsModelTest, ARefreshCachesThePayloadsFilesWhichThenAnswerInsteadOfTheText) {
    const VelmoraItem item = fileClip("f1", at("in-text.txt"), std::vector<std::string>{"file://" + at("in-payload.txt")});
    refresh(item);
    const std::vector<std::string> expected{at("in-payload.txt")};
    EXPECT_EQ(model->detailPane().cachedDetailFileTargets().get().at("f1"), expected);
    EXPECT_EQ(model->detailPane().detailFileTargets(item), expected);
}

TEST_F(DetailFileTargetsModelTest, AnUnreadablePayloadFallsBackToTheText) {
    // No payload was stored for this clip: the read throws.
    const VelmoraItem item = fileClip("f2", at("in-text.txt"), std::nullopt);
    refresh(item);
    // at() throws on a missing key, so this also shows that a failed payload read still writes an
    // entry for the clip.
    EXPECT_EQ(model->detailPane().cachedDetailFileTargets().get().at("f2"), std::vector<std::string>{at("in-text.txt")});
}

TEST_F(DetailFileTargetsModelTest, TheExistenceChecksWaitForTheBackgroundExecutor) {
    const VelmoraItem item = fileClip("f1", at("in-text.txt"), std::nullopt);
    // Returns without suspending, so what is pending on the background executor below is not this
    // read.
    model->detailPane().detailClipboardDataLoader() = [this](std::string) -> Task<std::optional<ClipboardData>> {
        ClipboardData data;
        data.fileURLs = std::vector<std::string>{at("in-payload.txt")};
        co_return data;
    };
    auto handle = spawn(main, model->detailPane().refreshDetailFileTargets(item));
    main.runUntilIdle();
    EXPECT_TRUE(model->detailPane().cachedDetailFileTargets().get().empty());
    EXPECT_GT(background.pendingCount(), 0U);
    // The checks run here; the main executor then has to run again for the refresh to finish and
    // fill the cache.
    background.runUntilIdle();
    main.runUntilIdle();
    handle.result();
    EXPECT_EQ(model->detailPane().cachedDetailFileTargets().get().at("f1"), std::vector<std::string>{at("in-payload.txt")});
}

TEST_F(DetailFileTargetsModelTest, ARefreshWithTheSameResultDisturbsNoObserver) {
    const VelmoraItem item = fileClip("f1", at("in-text.txt"), std::vector<std::string>{at("in-payload.txt")});
    int changes = 0;
    Subscription watching = model->detailPane().cachedDetailFileTargets().subscribe(main, [&](const auto&) { ++changes; });
    refresh(item);
    // Subscribing reports nothing by itself. The first refresh adds the f1 entry and counts once;
    // the second arrives at the same list and leaves the count at 1.
    EXPECT_EQ(changes, 1);
    refresh(item);
    EXPECT_EQ(changes, 1);
    // The file goes away: the next refresh tells the observers.
    fs::remove(files / "in-payload.txt");
    refresh(item);
    EXPECT_EQ(changes, 2);
    // The entry stays, with an empty list, instead of being removed. in-text.txt does not step in
    // although it exists, because the payload still lists a file.
    EXPECT_TRUE(model->detailPane().cachedDetailFileTargets().get().at("f1").empty());
}

TEST_F(DetailFileTargetsModelTest, TheLoaderSeamReplacesTheHistoryRead) {
    // Payload and text both name in-text.txt, so in-payload.txt in the cache can come from the
    // loader alone.
    const VelmoraItem item = fileClip("f1", at("in-text.txt"), std::vector<std::string>{at("in-text.txt")});
    std::vector<std::string> asked;
    model->detailPane().detailClipboardDataLoader() = [&](std::string itemID) -> Task<std::optional<ClipboardData>> {
        asked.push_back(itemID);
        ClipboardData data;
        data.fileURLs = std::vector<std::string>{at("in-payload.txt")};
        co_return data;
    };
    refresh(item);
    EXPECT_EQ(asked, std::vector<std::string>{"f1"});
    EXPECT_EQ(model->detailPane().cachedDetailFileTargets().get().at("f1"), std::vector<std::string>{at("in-payload.txt")});
}

TEST_F(DetailFileTargetsModelTest, AModelGoneDuringThePayloadReadWritesNothingAndDoesNotCrash) {
    const VelmoraItem item = fileClip("f1", at("in-text.txt"), std::nullopt);
    bool loaderFinished = false;
    model->detailPane().detailClipboardDataLoader() = [this, &loaderFinished](std::string) -> Task<std::optional<ClipboardData>> {
        // Keeps the refresh suspended for 100 ms while the model is destroyed; advancing by 200 ms
        // below then lets it resume without one.
        co_await sleepFor(main, std::chrono::milliseconds(100));
        loaderFinished = true;
        co_return std::nullopt;
    };
    auto handle = spawn(main, model->detailPane().refreshDetailFileTargets(item));
    runAll();
    model.reset();
    main.advance(std::chrono::milliseconds(200));
    runAll();
    EXPECT_TRUE(loaderFinished);
    EXPECT_NO_THROW(handle.result());
}

TEST_F(DetailFileTargetsModelTest, ClearingRevealedSecretsEmptiesTheCache) {
    const VelmoraItem item = fileClip("f1", at("in-text.txt"), std::nullopt);
    refresh(item);
    ASSERT_FALSE(model->detailPane().cachedDetailFileTargets().get().empty());
    model->listPane().clearRevealedSecrets();
    EXPECT_TRUE(model->detailPane().cachedDetailFileTargets().get().empty());
}

} // namespace
} // namespace velmora::testing
