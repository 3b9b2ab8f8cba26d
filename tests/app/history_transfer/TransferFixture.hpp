/*
 * Sets up history export and import against a real manager, so that a test can seed clips, write
 * an archive, read it back and look at what arrived. SetUp builds the transfer adapter from the
 * manager's parts, and the exporter and importer helpers then wrap that one adapter with the
 * shared key derivation, clock, executors and staging folder. Seeding goes through payloadClip and
 * then load or unload, and running goes through exportHistory or importArchive, which block until
 * the task ends. Progress reports from these runs collect in one list. writeArchive and
 * readArchive bypass the manager and work on archive files directly.
 */
#pragma once

#include "app/history/transfer/ClipboardHistoryTransfer.hpp"
#include "app/history/transfer/HistoryExporter.hpp"
#include "app/history/transfer/HistoryImporter.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "core/export/ExportArchiveError.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "tests/app/history/ManagerFixture.hpp"
#include "tests/core/export/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

// A real clipboard manager with the transfer adapter over it, a private staging
// folder, the fast password function and helpers to seed clips with real payloads.
class TransferFixture : public ManagerFixture {
protected:
    // The base SetUp must run first, because the adapter is assembled from the manager and parts
    // that are used right after it. The wall clock is pinned to a whole second, so a time written
    // during a test can be compared exactly.
    void SetUp() override {
        ManagerFixture::SetUp();
        Files::ensurePrivateDirectory(staging);
        transfer = std::make_unique<ClipboardHistoryTransfer>(
            ClipboardHistoryTransfer::History{manager->history(), parts->copyBack(), parts->syncIngest(),
                                              parts->importFiling(), manager->historyChanges()},
            encryption);
        clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000)));
    }

    // Reads the same manual clock that the importer is given, so the value holds until a test
    // moves the clock.
    Date importTime() const { return Date::fromTimePoint(clock.wallNow()); }

    static ClipboardData textData(const std::string& text) {
        ClipboardData data;
        data.text = text;
        data.contentTypes.insert(ClipboardContentType::text);
        return data;
    }

    // Stores the payload sealed under the history's key and returns the clip that stands for it.
    VelmoraItem payloadClip(const std::string& id, const ClipboardData& data, double timestamp) {
        // The payload is encoded, then sealed, then written under the clip's id, and the write is
        // awaited before the clip is returned. A clip from here can therefore be loaded or
        // exported straight away. The checksum is computed from the plain data, not from the
        // sealed bytes.
        const std::string encoded = data.encode();
        auto sealed =
            encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        await(storage.performDirectWrite(sealed, id));
        VelmoraItem item = clip(id, timestamp);
        item.contentTypes = data.contentTypes;
        item.checksum = ContentClassifier::calculateContentHash(data);
        return item;
    }

    // Copies the clips already loaded and appends the new ones, then hands over the combined list,
    // so successive calls add up. Nothing is sorted or checked for repeated ids here.
    void load(std::vector<VelmoraItem> items) {
        std::vector<VelmoraItem> all(manager->clipboardItems().begin(), manager->clipboardItems().end());
        all.insert(all.end(), items.begin(), items.end());
        manager->adoptLoadedItems(std::move(all));
    }

    // Passes one metadata row per clip, in the given order, and does not add the clips to the
    // loaded list. An exporter then has to reach them through their rows and stored payloads.
    void unload(const std::vector<VelmoraItem>& items) {
        std::vector<ClipboardHistoryMetadata> rows;
        for (const auto& item : items) rows.push_back(rowOf(item));
        manager->setUnloadedHistoryRows(HistoryRowList(std::move(rows)));
    }

    // An empty plainAllowed is passed on as it is, which lets a test tell "not known" apart from
    // true and false.
    HistoryExporter exporter(std::optional<bool> plainAllowed = true) {
        return HistoryExporter({*transfer, "Velmora test (1)", kdf, *settings, main, background, clock, plainAllowed,
                                staging});
    }

    // The limits are parameters so that a test can reach a bound or a batch edge with a handful of
    // items instead of 100,000.
    HistoryImporter importer(std::int64_t maxItems = 100'000,
                             std::int64_t maxContentBytes = HistoryImporter::maxContentBytes,
                             std::int64_t batchItems = HistoryImporter::batchItems) {
        return HistoryImporter(
            {*transfer, kdf, main, background, clock, maxItems, staging, maxContentBytes, batchItems});
    }

    // Runs every executor until the task is done: the import's reader is a real
    // thread, which hands its items to the main executor run here.
    template <typename T>
    T awaitThreaded(Task<T> task) {
        // The task starts on the main executor, and each turn runs the executors and then sleeps
        // briefly so the reader thread can make headway. The second isDone check skips the sleep
        // once a run has finished the task. The loop gives up after 60,001 sleeps of at least 200
        // microseconds, about 12 seconds, so a stuck task fails the test instead of hanging it.
        auto handle = spawn(main, std::move(task));
        for (int spins = 0; !handle.isDone(); ++spins) {
            runAll();
            if (handle.isDone()) break;
            if (spins > 60'000) throw std::runtime_error("the task did not finish");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return handle.result();
    }

    HistoryExportSummary exportHistory(std::optional<std::string> password = std::nullopt,
                                       CancellationToken token = {}) {
        // The exporter is a local that must outlive its task, which holds because awaitThreaded
        // does not return normally until the task is done.
        auto running = exporter();
        return awaitThreaded(running.exportTo(archive, std::move(password), recordProgress(), token));
    }

    HistoryImportSummary importArchive(const std::filesystem::path& path, std::optional<std::string> password = {},
                                       CancellationToken token = {}, std::int64_t maxItems = 100'000) {
        auto running = importer(maxItems);
        return awaitThreaded(running.importFile(path, std::move(password), recordProgress(), token));
    }

    // The callback captures the fixture, so it must not be called after the test ends. Reports are
    // appended and not cleared here, so two runs in one test leave both sequences in the list.
    HistoryTransferProgress recordProgress() {
        return [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    }

    // Writes an archive holding exactly these items.
    void writeArchive(const std::filesystem::path& path, const std::vector<ExportItem>& items,
                      std::optional<std::string_view> password = std::nullopt) {
        // Uses a fixed label and Date(0), so these archives do not depend on the test clock.
        // finish comes after the last append and completes the archive.
        ExportArchiveWriter writer(path, password, "test", Date(0), kdf, staging);
        for (const auto& item : items) writer.append(item);
        writer.finish();
    }

    std::vector<ExportItem> readArchive(const std::filesystem::path& path,
                                        std::optional<std::string_view> password = std::nullopt) {
        std::vector<ExportItem> items;
        ExportArchiveReader reader(path);
        reader.readItems(password, kdf, [&items](ExportItem&& item) { items.push_back(std::move(item)); });
        return items;
    }

    static ExportItem textItem(std::string id, std::string text, double createdAt = 700'000'000.0) {
        ExportItem item(std::move(id), "captured", Date(createdAt), false);
        item.text = std::move(text);
        return item;
    }

    // Returns a copy, which stays valid when the manager's list changes later, and nothing when no
    // loaded clip has the id.
    std::optional<VelmoraItem> loaded(const std::string& id) const {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        return std::nullopt;
    }

    std::vector<std::string> stagingEntries() const { return exporttest::stagingNames(staging); }

    // These two initializers read the base fixture's folder, which exists by then because base
    // classes are constructed first. They only form paths; SetUp creates the staging folder.
    std::filesystem::path staging = folder / "export-staging";
    std::filesystem::path archive = folder / "history.vxexport";
    // Shared by the exporter, the importer and the direct archive helpers, so a password archive
    // made by one can be opened by another.
    exporttest::FastPasswordKDF kdf;
    // Left empty until SetUp. As a member of the derived class it is destroyed before the base
    // fixture's members that it was built over.
    std::unique_ptr<ClipboardHistoryTransfer> transfer;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

} // namespace velmora::testing
