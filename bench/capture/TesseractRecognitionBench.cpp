// Text recognition of a full-HD screenshot: Tesseract through the recognizer
// the recognition queue runs, one picture at a time on one thread.
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/vision/TesseractTextEngine.hpp"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace velmora {
namespace {

void ensureBenchApplication() {
    if (QApplication::instance() != nullptr) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "velmora-bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A 1920 x 1080 window-like picture: a title bar, a sidebar of 14 entries and
// a pane of 26 lines of mixed UI text in 15-pixel type, encoded as PNG.
Bytes screenshotPNG() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 40, QColor(225, 225, 228));
    painter.fillRect(0, 40, 320, 1040, QColor(236, 238, 242));
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRect(16, 10, 1200, 24), Qt::AlignLeft, "Velmora — Invoices and receipts — Quarterly review 2026");
    const char* sidebar[] = {"Inbox", "Drafts", "Sent items", "Archive", "Receipts 2026", "Travel", "Project Falcon",
                             "Team notes", "Design review", "Budget Q3", "Vendors", "Contracts", "Settings", "Help"};
    for (int i = 0; i < 14; ++i) painter.drawText(QRect(24, 64 + i * 34, 280, 24), Qt::AlignLeft, sidebar[i]);
    const char* pane[] = {
        "Invoice 4821 from Northwind Traders, total due 1,284.50 EUR by 30 September",
        "Order #77312 shipped to 221B Baker Street, London NW1 6XE",
        "Meeting notes: review the onboarding flow before the Thursday release",
        "Status: 14 open issues, 3 blocked, 27 closed this week",
        "Contact support@example.com or call +44 20 7946 0958 for help",
        "Build 5.3.0 passed 1,842 tests in 12 minutes on the main branch",
        "Reminder: renew the domain before 12 October 2026",
        "Quarterly revenue rose 8.4 percent against the same period last year",
        "Attach the signed contract and the purchase order to this thread",
        "The deployment window opens at 22:00 UTC and closes at 23:30 UTC",
    };
    for (int i = 0; i < 26; ++i) painter.drawText(QRect(360, 64 + i * 38, 1500, 24), Qt::AlignLeft, pane[i % 10]);
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

void BM_RecognizeScreenshot1080p(benchmark::State& state) {
    ensureBenchApplication();
    const Bytes png = screenshotPNG();
    SystemClock clock;
    // Argument 1: one thread (what the application runs); 0: Tesseract's OpenMP teams as built.
    // The limit is process-wide once set, so run the 0 case first (the registration order below).
    TesseractTextEngine::Options options;
    options.singleThreaded = state.range(0) == 1;
    state.SetLabel(options.singleThreaded ? "one thread" : "OpenMP as built");
    VisionTextRecognizer recognizer(std::make_shared<TesseractTextEngine>(options), clock);
    OCRCancellation warmup;
    const auto first = recognizer.recognize(png, warmup); // starts the engine
    if (!first || first->textBlocks().size() < 30) {
        state.SkipWithError("the screenshot's lines were not read");
        return;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        OCRCancellation cancellation;
        const auto result = recognizer.recognize(png, cancellation);
        lines = result ? result->textBlocks().size() : 0;
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["pngKiB"] = static_cast<double>(png.size()) / 1024.0;
}
// Process CPU time above the wall time means more than one thread was working.
BENCHMARK(BM_RecognizeScreenshot1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
} // namespace velmora
