// The popup's clip list on screen: one scroll step of a 10,000-clip list,
// scrolling rows of images, and the first picture of a full list. The
// counter "paintedRows" is how many rows one frame painted: it stays near the
// rows that fit the popup, whatever the list's length.

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/shell/views/TestApplication.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <memory>

namespace velmora {
namespace {

constexpr double listBenchNow = 800'020'800.0;

// Hands every paint on to the list's own delegate and counts the clip rows.
class CountingListDelegate final : public QStyledItemDelegate {
public:
    CountingListDelegate(QAbstractItemDelegate& inner, QObject* parent) : QStyledItemDelegate(parent), inner_(inner) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return inner_.sizeHint(option, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(PopupItemsListModel::EntryKindRole).toInt() ==
            static_cast<int>(ClipboardItemsListEntry::Kind::row)) {
            ++painted;
        }
        inner_.paint(painter, option, index);
    }
    mutable long painted = 0;

private:
    QAbstractItemDelegate& inner_;
};

// A popup list over `count` clips spread over the last days, every
// `imageEvery`-th an image, shown at the popup's size.
struct ListHarness : bench::InMemoryManagerRig {
    ListHarness(int count, int imageEvery) {
        testing::ensureTestApplication();
        startManager();
        std::vector<VelmoraItem> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = meetingNote(i);
            item.timestamp = Date(listBenchNow - 60.0 * i);
            if (imageEvery > 0 && i % imageEvery == 0) {
                item.contentTypes = {ClipboardContentType::image};
                item.content.clear();
            }
            if (i % 2000 == 5) {
                item.isPinned = true;
                item.pinnedAt = Date(500 + i);
            }
            item.preview.text = item.content.substr(0, 120);
            items.push_back(std::move(item));
        }
        manager->adoptLoadedItems(std::move(items));
        ClipboardPopupViewModel::Dependencies popup(main, clock, *manager);
        popup.userDefaults = settings.get();
        popup.maxVisibleItems = count;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(popup));
        main.runUntilIdle();
    }

    void show() {
        view = std::make_unique<ClipboardItemsListView>(*model, main);
        view->setInputs({}, Date(listBenchNow), ColorScheme::light, false, nullptr);
        view->resize(360, 594);
        view->show();
        main.runUntilIdle();
        QCoreApplication::processEvents();
    }

    CountingListDelegate& countPaints() {
        counting = new CountingListDelegate(*view->itemDelegate(), view.get());
        view->setItemDelegate(counting);
        return *counting;
    }

    std::unique_ptr<ClipboardPopupViewModel> model;
    std::unique_ptr<ClipboardItemsListView> view;
    CountingListDelegate* counting = nullptr;
};

void scrollThrough(benchmark::State& state, ListHarness& harness) {
    harness.show();
    CountingListDelegate& counter = harness.countPaints();
    QScrollBar* bar = harness.view->verticalScrollBar();
    const int step = 120;
    int value = 0;
    long frames = 0;
    counter.painted = 0;
    for (auto _ : state) {
        value = value + step > bar->maximum() ? 0 : value + step;
        bar->setValue(value);
        QPixmap frame = harness.view->viewport()->grab();
        benchmark::DoNotOptimize(frame);
        ++frames;
    }
    state.counters["paintedRows"] = frames > 0 ? double(counter.painted) / double(frames) : 0.0;
    state.counters["listRows"] = double(harness.model->displayItems().size());
}

void BM_ScrollStepOf10000Rows(benchmark::State& state) {
    ListHarness harness(10'000, 0);
    scrollThrough(state, harness);
}
BENCHMARK(BM_ScrollStepOf10000Rows)->Unit(benchmark::kMillisecond);

void BM_ScrollStepOf500ImageRows(benchmark::State& state) {
    ListHarness harness(500, 1);
    scrollThrough(state, harness);
}
BENCHMARK(BM_ScrollStepOf500ImageRows)->Unit(benchmark::kMillisecond);

void BM_FirstPaintOf10000Rows(benchmark::State& state) {
    ListHarness harness(10'000, 0);
    for (auto _ : state) {
        harness.show();
        QPixmap frame = harness.view->viewport()->grab();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        harness.view.reset();
        harness.main.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintOf10000Rows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
