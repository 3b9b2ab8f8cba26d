// The popup's clip list on screen: one scroll step of a 10,000-clip list,
// scrolling 500 rows that show thumbnails (copied picture files, rendered
// once and kept by the row picture loader), and the first picture of a full
// list. The counter "paintedRows" is how many rows one frame painted: it
// stays near the rows that fit the popup, whatever the list's length.

#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <memory>

namespace velmora {
namespace {

// Each benchmark builds a ListHarness, which fills an in-memory clipboard manager with generated
// clips and puts the popup's view model over it. show() then lays the real list view over that
// model, and scrollThrough() swaps in a counting delegate and grabs the viewport once per
// iteration. usePictures() has to come before show(), which attaches the image loader only if one
// exists by then. Work handed to the main and background executors waits until they are run. This
// constant is the list's fixed "now": clip i is stamped 60 * i seconds before it, so 10,000 clips
// span just under seven days whenever the benchmark runs.
constexpr double listBenchNow = 800'020'800.0;

// Hands every paint on to the list's own delegate and counts the clip rows.
class CountingListDelegate final : public QStyledItemDelegate {
public:
    CountingListDelegate(QAbstractItemDelegate& inner, QObject* parent) : QStyledItemDelegate(parent), inner_(inner) {}
    // Forwarded as well, so the rows keep the heights they have without the counter.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return inner_.sizeHint(option, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Entries of other kinds are still painted below, but left out of the count.
        if (index.data(PopupItemsListModel::EntryKindRole).toInt() ==
            static_cast<int>(ClipboardItemsListEntry::Kind::row)) {
            ++painted;
        }
        inner_.paint(painter, option, index);
    }
    // Mutable because Qt declares paint() const.
    mutable long painted = 0;

private:
    QAbstractItemDelegate& inner_;
};

// A popup list over `count` clips spread over the last days, every
// `imageEvery`-th an image, shown at the popup's size.
struct ListHarness : bench::InMemoryManagerRig {
    // `pictureFiles`: every clip is a copied picture file, one of a few.
    ListHarness(int count, int imageEvery, bool pictureFiles = false) {
        testing::ensureTestApplication();
        startManager();
        std::vector<VelmoraItem> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = meetingNote(i);
            item.timestamp = Date(listBenchNow - 60.0 * i);
            // Zero means no images, and it is tested first because i % 0 is undefined.
            if (imageEvery > 0 && i % imageEvery == 0) {
                item.contentTypes = {ClipboardContentType::image};
                item.content.clear();
            }
            // Comes after the image case and overrides it. Clips 0, 8, 16 and so on share one
            // file, so 500 clips need only eight pictures.
            if (pictureFiles) {
                item.contentTypes = {ClipboardContentType::file};
                item.content = pictureFile(i % 8).string();
            }
            if (i % 2000 == 5) {
                item.isPinned = true;
                item.pinnedAt = Date(500 + i);
            }
            // Taken once the content is final; an image clip, whose content was cleared, gets an
            // empty preview.
            item.preview.text = item.content.substr(0, 120);
            items.push_back(std::move(item));
        }
        manager->adoptLoadedItems(std::move(items));
        ClipboardPopupViewModel::Dependencies popup(main, clock, PopupHistoryAdapter::make(*parts));
        popup.userDefaults = settings.get();
        popup.maxVisibleItems = count;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(popup));
        main.runUntilIdle();
    }

    // Writes the picture on first use and returns the existing file afterwards. Hues run from 0 to
    // 280 for n from 0 to 7, inside Qt's limit of 359.
    std::filesystem::path pictureFile(int n) {
        const auto path = folder / ("picture-" + std::to_string(n) + ".png");
        if (!std::filesystem::exists(path)) {
            QImage picture(640, 480, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(n * 40, 160, 220));
            // The temporary painter ends with this statement, so the drawing is finished before
            // the image is saved.
            QPainter(&picture).fillRect(0, 0, 320, 240, Qt::white);
            picture.save(QString::fromStdString(path.string()));
        }
        return path;
    }

    void usePictures() {
        PopupRowImageLoader::Services services;
        services.clips = model->sharedClipList();
        services.fileThumbnails = &provider;
        services.main = &main;
        services.background = &background;
        loader = std::make_unique<PopupRowImageLoader>(services);
    }

    void runExecutors() {
        // Either executor's work may queue more on the other, so both run on each turn until a
        // turn finds nothing to do.
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
        QCoreApplication::processEvents();
    }

    void show() {
        view = std::make_unique<ClipboardItemsListView>(popupPanesOf(*model), main);
        view->setInputs({}, Date(listBenchNow), ColorScheme::light, false, nullptr);
        if (loader) view->setImageLoader(loader.get());
        view->resize(360, 594);
        view->show();
        main.runUntilIdle();
        QCoreApplication::processEvents();
    }

    CountingListDelegate& countPaints() {
        // Wraps the delegate installed at this moment, so a view must already exist.
        // setItemDelegate() takes no ownership: the view, as parent, deletes the counter.
        counting = new CountingListDelegate(*view->itemDelegate(), view.get());
        view->setItemDelegate(counting);
        return *counting;
    }

    QtThumbnailRenderer renderer;
    FileThumbnailProvider provider{renderer, background, folder.path()};
    std::unique_ptr<PopupRowImageLoader> loader;
    std::unique_ptr<ClipboardPopupViewModel> model;
    // Declared after the loader and the model, so it is destroyed before them.
    std::unique_ptr<ClipboardItemsListView> view;
    CountingListDelegate* counting = nullptr;
};

void scrollThrough(benchmark::State& state, ListHarness& harness) {
    if (!harness.view) harness.show();
    CountingListDelegate& counter = harness.countPaints();
    QScrollBar* bar = harness.view->verticalScrollBar();
    const int step = 120;
    int value = 0;
    long frames = 0;
    counter.painted = 0;
    for (auto _ : state) {
        // Wraps to the top rather than stopping at the end: with a maximum of 300 the positions go
        // 120, 240, 0, 120.
        value = value + step > bar->maximum() ? 0 : value + step;
        bar->setValue(value);
        // grab() renders synchronously, so the delegate's paint calls fall inside the timed step
        // without turning the event loop.
        QPixmap frame = harness.view->viewport()->grab();
        benchmark::DoNotOptimize(frame);
        ++frames;
    }
    state.counters["paintedRows"] = frames > 0 ? double(counter.painted) / double(frames) : 0.0;
    state.counters["listRows"] = double(harness.model->displayList().displayItems().size());
}

void BM_ScrollStepOf10000Rows(benchmark::State& state) {
    ListHarness harness(10'000, 0);
    scrollThrough(state, harness);
}
BENCHMARK(BM_ScrollStepOf10000Rows)->Unit(benchmark::kMillisecond);

void BM_ScrollStepOf500RowsWithThumbnails(benchmark::State& state) {
    ListHarness harness(500, 0, true);
    harness.usePictures();
    harness.show();
    // Every row's thumbnail is loaded once, as a first scroll through the list does.
    QScrollBar* bar = harness.view->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 200) {
        bar->setValue(value);
        harness.runExecutors();
        // The first call ends by processing Qt events, which can paint rows and queue further
        // loads; the second call runs those.
        harness.runExecutors();
    }
    bar->setValue(0);
    int ready = 0;
    // Reaches 8 when every distinct picture has a thumbnail; a lower count means the timed scroll
    // starts with some still absent.
    for (int n = 0; n < 8; ++n) ready += harness.loader->fileThumbnail(harness.pictureFile(n).string()).isNull() ? 0 : 1;
    state.counters["thumbnailsReady"] = ready;
    scrollThrough(state, harness);
}
BENCHMARK(BM_ScrollStepOf500RowsWithThumbnails)->Unit(benchmark::kMillisecond);

void BM_FirstPaintOf10000Rows(benchmark::State& state) {
    ListHarness harness(10'000, 0);
    for (auto _ : state) {
        // The timed part covers building, filling and showing the view as well as the grab; the
        // clips and the model are made once, outside the loop.
        harness.show();
        QPixmap frame = harness.view->viewport()->grab();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        harness.view.reset();
        // Drains what the old view left queued, so the next iteration's show() is not charged for
        // it.
        harness.main.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintOf10000Rows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
