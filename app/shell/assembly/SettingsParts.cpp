/*
 * Runs the settings window's export and import of the clip history. Each call gathers the services
 * it needs into one shared HistoryTransferRun and hands it to a coroutine, which builds the
 * exporter or importer in its own frame and awaits it there. The owner's authentication is a
 * separate step that the caller takes before an export. Since the services are asked for at the
 * call and the run is held by the task, the task does not use the SettingsParts object afterwards.
 */
#include "app/shell/assembly/SettingsParts.hpp"

#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryStoreAttention.hpp"
#include "app/history/transfer/ClipboardHistoryTransfer.hpp"
#include "app/history/transfer/HistoryExporter.hpp"
#include "app/history/transfer/HistoryImporter.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/auth/AuthBoundary.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "platform/runtime/SystemClock.hpp"

namespace velmora {
namespace {

// What one export or import works with, kept alive by the task that runs it.
struct HistoryTransferRun {
    // Collects the history's parts once, at the start of the transfer. The run owns the transfer,
    // the key derivation and the clock; the rest are references, so the history, the encryption
    // manager, the executors and the settings must outlive the task.
    HistoryTransferRun(HistoryParts& history, EncryptionManager& encryption, Executor& main, Executor& background,
                       UserDefaults& settings)
        : main(main), background(background), settings(settings), launchLoad(history.launchLoad()),
          transfer({history.clips(), history.copyBack(), history.syncIngest(), history.importFiling(),
                    history.historyChanges()},
                   encryption) {}
    Executor& main;
    Executor& background;
    UserDefaults& settings;
    HistoryLaunchLoad& launchLoad;
    ClipboardHistoryTransfer transfer;
    Argon2idKDF passwordKDF;
    SystemClock clock;
};

// The run is taken by value, so the coroutine's frame holds a share of it until the export ends,
// even after the caller's pointer is gone.
Task<HistoryExportSummary> runHistoryExport(std::shared_ptr<HistoryTransferRun> run, std::filesystem::path destination,
                                            std::optional<std::string> password, HistoryTransferProgress progress,
                                            CancellationToken cancellation) {
    HistoryExporter::Dependencies dependencies{
        run->transfer, HistoryExporter::appGenerator(), run->passwordKDF, run->settings, run->main, run->background,
        run->clock};
    // The rows of history.sqlite that did not open are not in the history: told as the user was told at launch.
    dependencies.whyHistoryIsNotWhole = [&launch = run->launchLoad]() -> std::optional<std::string> {
        // The count is read when the exporter asks, not when the export is set up. With 0 the
        // answer is empty, meaning nothing is known to be missing; with 3 it is the title of a
        // notice carrying 3 unopened clips.
        const std::int64_t unopened = launch.rowsLeftUnopened();
        if (unopened < 1) return std::nullopt;
        HistoryStoreAttention attention;
        attention.kind = HistoryStoreAttention::Kind::clipsDoNotOpen;
        attention.unopenedClips = unopened;
        return attention.title();
    };
    // The exporter lives in this coroutine's frame, and so outlasts the task it returns. Returning
    // that task directly from a plain function would destroy the exporter before the work was
    // done.
    HistoryExporter exporter(std::move(dependencies));
    auto exporting = exporter.exportTo(std::move(destination), std::move(password), std::move(progress), cancellation);
    co_return co_await std::move(exporting);
}

Task<HistoryImportSummary> runHistoryImport(std::shared_ptr<HistoryTransferRun> run, std::filesystem::path file,
                                            std::optional<std::string> password, HistoryTransferProgress progress,
                                            CancellationToken cancellation) {
    // As with the exporter, the importer must stay in this frame until its task has been awaited.
    HistoryImporter importer({run->transfer, run->passwordKDF, run->main, run->background, run->clock, 100'000});
    auto importing = importer.importFile(std::move(file), std::move(password), std::move(progress), cancellation);
    co_return co_await std::move(importing);
}

} // namespace

// Goes through new because the private constructor is out of reach for std::make_unique.
std::unique_ptr<SettingsParts> SettingsParts::build(Inputs inputs) {
    return std::unique_ptr<SettingsParts>(new SettingsParts(std::move(inputs)));
}

SettingsParts::SettingsParts(Inputs inputs) : inputs_(std::move(inputs)) {}

SettingsParts::~SettingsParts() = default;

// The answer goes to the caller alone and nothing is remembered here. exportHistory does not ask
// again, so the caller must have a true answer before calling it.
Task<bool> SettingsParts::authorizeHistoryExport() {
    return inputs_.securityManager()->authenticateFresh(AuthBoundary::exportHistory);
}

// Not a coroutine itself: the history and the encryption manager are asked for during the call, on
// the caller's executor, and an exception from either reaches the caller directly instead of
// through the task.
Task<HistoryExportSummary> SettingsParts::exportHistory(std::filesystem::path destination,
                                                        std::optional<std::string> password,
                                                        HistoryTransferProgress progress,
                                                        CancellationToken cancellation) {
    auto run = std::make_shared<HistoryTransferRun>(inputs_.history(), inputs_.encryptionManager(), *inputs_.main,
                                                    *inputs_.background, *inputs_.settings);
    return runHistoryExport(std::move(run), std::move(destination), std::move(password), std::move(progress),
                            std::move(cancellation));
}

Task<HistoryImportSummary> SettingsParts::importHistory(std::filesystem::path file, std::optional<std::string> password,
                                                        HistoryTransferProgress progress,
                                                        CancellationToken cancellation) {
    // A run of its own for each import, so an export under way at the same time shares the
    // services but not the transfer object, the key derivation or the clock.
    auto run = std::make_shared<HistoryTransferRun>(inputs_.history(), inputs_.encryptionManager(), *inputs_.main,
                                                    *inputs_.background, *inputs_.settings);
    return runHistoryImport(std::move(run), std::move(file), std::move(password), std::move(progress),
                            std::move(cancellation));
}

} // namespace velmora
