#include "app/shell/assembly/SettingsParts.hpp"

#include "app/history/HistoryChangeRoad.hpp"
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
    HistoryTransferRun(HistoryParts& history, EncryptionManager& encryption, Executor& main, Executor& background,
                       UserDefaults& settings)
        : main(main), background(background), settings(settings),
          transfer({history.clips(), history.copyBack(), history.syncIngest(), history.importFiling(),
                    history.historyChanges()},
                   encryption) {}
    Executor& main;
    Executor& background;
    UserDefaults& settings;
    ClipboardHistoryTransfer transfer;
    Argon2idKDF passwordKDF;
    SystemClock clock;
};

Task<HistoryExportSummary> runHistoryExport(std::shared_ptr<HistoryTransferRun> run, std::filesystem::path destination,
                                            std::optional<std::string> password, HistoryTransferProgress progress,
                                            CancellationToken cancellation) {
    HistoryExporter exporter({run->transfer, HistoryExporter::appGenerator(), run->passwordKDF, run->settings,
                              run->main, run->background, run->clock});
    auto exporting = exporter.exportTo(std::move(destination), std::move(password), std::move(progress), cancellation);
    co_return co_await std::move(exporting);
}

Task<HistoryImportSummary> runHistoryImport(std::shared_ptr<HistoryTransferRun> run, std::filesystem::path file,
                                            std::optional<std::string> password, HistoryTransferProgress progress,
                                            CancellationToken cancellation) {
    HistoryImporter importer({run->transfer, run->passwordKDF, run->main, run->background, run->clock, 100'000});
    auto importing = importer.importFile(std::move(file), std::move(password), std::move(progress), cancellation);
    co_return co_await std::move(importing);
}

} // namespace

std::unique_ptr<SettingsParts> SettingsParts::build(Inputs inputs) {
    return std::unique_ptr<SettingsParts>(new SettingsParts(std::move(inputs)));
}

SettingsParts::SettingsParts(Inputs inputs) : inputs_(std::move(inputs)) {}

SettingsParts::~SettingsParts() = default;

Task<bool> SettingsParts::authorizeHistoryExport() {
    return inputs_.securityManager()->authenticateFresh(AuthBoundary::exportHistory);
}

Task<HistoryExportSummary> SettingsParts::exportHistory(std::filesystem::path destination,
                                                        std::optional<std::string> password,
                                                        HistoryTransferProgress progress,
                                                        CancellationToken cancellation) {
    auto run = std::make_shared<HistoryTransferRun>(inputs_.history(), inputs_.encryptionManager(),
                                                    *inputs_.main, *inputs_.background, *inputs_.settings);
    return runHistoryExport(std::move(run), std::move(destination), std::move(password), std::move(progress),
                            std::move(cancellation));
}

Task<HistoryImportSummary> SettingsParts::importHistory(std::filesystem::path file, std::optional<std::string> password,
                                                        HistoryTransferProgress progress,
                                                        CancellationToken cancellation) {
    auto run = std::make_shared<HistoryTransferRun>(inputs_.history(), inputs_.encryptionManager(),
                                                    *inputs_.main, *inputs_.background, *inputs_.settings);
    return runHistoryImport(std::move(run), std::move(file), std::move(password), std::move(progress),
                            std::move(cancellation));
}

} // namespace velmora
