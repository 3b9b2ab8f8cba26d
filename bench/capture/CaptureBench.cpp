// Change detected → clip inserted: one capture pass over the real clipboard
// manager, payload store and history database, for a 1 KiB text, a 5 MiB PNG
// and a 50 MiB TIFF (decoded and re-encoded as PNG with Qt), with text
// recognition handed each picture as in the app. Reports the time
// per capture, the process's peak resident memory during the run, and the
// most one capture raised it above what was resident when it started (the
// copy already on the pasteboard and the clips captured before included; free
// heap memory is handed back first).

#include "app/capture/CaptureHistory.hpp"
#include "app/capture/ClipTextRecognition.hpp"
#include "app/capture/ClipboardCapture.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/intelligence/views/QtImageCodec.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "bench/support/NullHistoryCollaborators.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace velmora {
namespace {

class BenchKeys : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override { return {key(), "bench-key"}; }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return key(); }
    static SymmetricKey key() {
        std::array<std::uint8_t, 32> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        return SymmetricKey(std::span<const std::uint8_t>(bytes));
    }
};

// Takes each picture as the app's recogniser does and finds no text in it.
class BenchRecognizer : public TextRecognizer {
public:
    Task<std::optional<OCRResult>> recognizeText(Bytes image, std::string) override {
        benchmark::DoNotOptimize(image.data());
        co_return std::nullopt;
    }
};

std::int64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
    }
    return 0;
}

// Resets the peak resident size, so VmHWM then measures this run only.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

Bytes encodedImage(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return Bytes(data.begin(), data.end());
}

// A picture whose PNG is about `megabytes` MiB: noise does not compress.
QImage noise(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = random() | 0xFF000000u;
    }
    return image;
}

// A picture with smooth areas, as screenshots have: its PNG is much smaller than its TIFF.
QImage screenshotLike(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = qRgb((x / 64 + seed) % 256, (y / 32) % 256, ((x ^ y) / 128) % 256);
    }
    return image;
}

struct Rig {
    Rig() {
        Logger::setMinimumLevel(LogLevel::fault);
        HistoryComponents::Inputs managerDependencies{main,
                                                      writeQueue,
                                                      clock,
                                                      *settings,
                                                      center,
                                                      encryption,
                                                      storage,
                                                      opener,
                                                      std::make_unique<HeaderTableIndex>(),
                                                      search,
                                                      companions,
                                                      ledgers,
                                                      folder / "history.json",
                                                      false};
        parts = std::make_unique<HistoryComponents>(std::move(managerDependencies));
        manager = &parts->manager();
        runAll();
        ClipTextRecognition::Dependencies recognitionDependencies{.recognizer = recognizer,
                                                                  .store = parts->recognizedText()};
        recognition = std::make_unique<ClipTextRecognition>(std::move(recognitionDependencies));
        captureHistory = HistoryPorts::captureHistory(*parts);
        ClipboardCapture::Dependencies dependencies{.main = main,
                                                    .concurrent = background,
                                                    .clock = clock,
                                                    .pasteboard = pasteboard,
                                                    .history = *captureHistory,
                                                    .removal = parts->removal(),
                                                    .encryption = encryption,
                                                    .storage = storage,
                                                    .notificationCenter = center,
                                                    .excludedApps = excludedApps,
                                                    .sensitiveApps = sensitiveApps,
                                                    .codec = &codec,
                                                    .settings = *settings,
                                                    .passwordRuleDefaults = *settings,
                                                    .screen = CaptureSecretScreen::live()};
        dependencies.encryptionKeyAvailable = [] { return true; };
        dependencies.contentValidation = [](const ClipboardData&) -> Task<bool> { co_return true; };
        dependencies.textRecognition = recognition.get();
        capture = std::make_unique<ClipboardCapture>(std::move(dependencies));
    }
    ~Rig() {
        capture.reset();
        captureHistory.reset();
        recognition.reset();
        manager = nullptr;
        parts.reset();
        runAll();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void runAll() {
        for (;;) {
            std::size_t ran = main.runUntilIdle() + background.runUntilIdle() + writeQueue.runUntilIdle() +
                              storeQueue.runUntilIdle();
            if (ran == 0) return;
        }
    }
    // Another application copies.
    void copy(const std::vector<PasteboardFlavor>& flavors) {
        clock.advance(std::chrono::seconds(4)); // keeps under the copy rate limit
        pasteboard.simulateExternalCopy(flavors);
    }
    // The pass runs until the clip is in the history.
    void runCapture() {
        capture->handleClipboardChange();
        runAll();
    }

    static std::filesystem::path makeFolder() {
        auto path = std::filesystem::temp_directory_path() / ("velmora-capture-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::filesystem::path folder = makeFolder();
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor storeQueue{clock};
    ManualExecutor background{clock};
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    BenchKeys keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage{folder / "EncryptedData", main, background};
    HistoryStoreRowWriterOpener opener{keys, encryption, ClipSecretCheck::holdsSecret, &storeQueue};
    bench::NullSearchIndex search;
    bench::NullClipCompanions companions;
    bench::NullSyncDeletionRecorder ledgers;
    // The history's components and the manager among them.
    std::unique_ptr<HistoryComponents> parts;
    ClipboardManager* manager = nullptr;
    BenchRecognizer recognizer;
    std::unique_ptr<ClipTextRecognition> recognition;
    MemoryPasteboard pasteboard;
    QtImageCodec codec;
    ExcludedBundleIDFilter excludedApps{*settings};
    SensitiveAppList sensitiveApps{*settings, MonitoringPolicy::defaultSensitiveApps()};
    std::unique_ptr<CaptureHistory> captureHistory;
    std::unique_ptr<ClipboardCapture> capture;
};

void runCaptures(benchmark::State& state, const std::function<std::vector<PasteboardFlavor>(int)>& copyNumber) {
    Rig rig;
    // One short text first: what the first capture sets up once (the history
    // database's connection and statements, the payload folder) is not counted
    // against the copies measured.
    rig.copy({{"text/plain;charset=utf-8", Bytes{'w', 'a', 'r', 'm'}}});
    rig.runCapture();
    std::vector<std::vector<PasteboardFlavor>> copies;
    int index = 0;
    const auto baseline = statusKiB("VmRSS:");
    resetPeakMemory();
    std::size_t inputBytes = 0;
    std::int64_t runPeak = 0;
    std::int64_t capturePeakOverStart = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto flavors = copyNumber(index++);
            inputBytes = flavors.front().data.size();
            rig.copy(flavors);
        }
        runPeak = std::max(runPeak, statusKiB("VmHWM:"));
        // Memory freed before the capture goes back to the system, so that what
        // the capture allocates shows as resident growth rather than reusing
        // pages the copy's making left behind.
        ::malloc_trim(0);
        const auto captureStart = statusKiB("VmRSS:");
        resetPeakMemory();
        state.ResumeTiming();
        rig.runCapture();
        state.PauseTiming();
        capturePeakOverStart = std::max(capturePeakOverStart, statusKiB("VmHWM:") - captureStart);
        state.ResumeTiming();
    }
    runPeak = std::max(runPeak, statusKiB("VmHWM:"));
    const double inputMiB = static_cast<double>(inputBytes) / (1024 * 1024);
    state.counters["input_MiB"] = inputMiB;
    state.counters["peak_MiB"] = static_cast<double>(runPeak) / 1024;
    state.counters["peak_over_start_MiB"] = static_cast<double>(runPeak - baseline) / 1024;
    state.counters["capture_peak_over_start_MiB"] = static_cast<double>(capturePeakOverStart) / 1024;
    state.counters["capture_peak_per_input"] = static_cast<double>(capturePeakOverStart) / 1024 / inputMiB;
    state.counters["clips"] = static_cast<double>(rig.manager->clipboardItems().size()) - 1; // without the warm-up
}

void BM_CaptureText1KiB(benchmark::State& state) {
    runCaptures(state, [](int i) {
        std::string text(1024, 'x');
        const auto tag = "copy " + std::to_string(i) + " ";
        text.replace(0, tag.size(), tag);
        for (std::size_t j = tag.size(); j < text.size(); ++j) text[j] = static_cast<char>('a' + (j * 7 + i) % 26);
        return std::vector<PasteboardFlavor>{{"text/plain;charset=utf-8", Bytes(text.begin(), text.end())}};
    });
}
BENCHMARK(BM_CaptureText1KiB)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_CapturePNG5MiB(benchmark::State& state) {
    runCaptures(state, [](int i) {
        auto png = encodedImage(noise(1450, 1200, static_cast<unsigned>(i)), "png");
        return std::vector<PasteboardFlavor>{{"image/png", std::move(png)}};
    });
}
BENCHMARK(BM_CapturePNG5MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CaptureTIFF50MiB(benchmark::State& state) {
    runCaptures(state, [](int i) {
        auto tiff = encodedImage(screenshotLike(4200, 4160, static_cast<unsigned>(i)), "tiff");
        return std::vector<PasteboardFlavor>{{"image/tiff", std::move(tiff)}};
    });
}
BENCHMARK(BM_CaptureTIFF50MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velmora
