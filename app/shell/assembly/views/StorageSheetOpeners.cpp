#include "app/shell/assembly/views/StorageSheetOpeners.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/history/transfer/ClipboardHistoryTransfer.hpp"
#include "app/history/transfer/HistoryExporter.hpp"
#include "app/history/transfer/HistoryImporter.hpp"
#include "app/security/SecurityManager.hpp"
#include "app/security/auth/AuthBoundary.hpp"
#include "app/settings/views/HistoryExportSheet.hpp"
#include "app/settings/views/HistoryImportSheet.hpp"
#include "app/settings/views/OversizedItemsReviewSheet.hpp"
#include "app/settings/views/RecentlyDeletedSheet.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <memory>

namespace velmora {
namespace {

// What one export or import works with, kept alive by the task that runs it.
struct TransferParts {
    explicit TransferParts(const StorageSheetOpeners::Services& services)
        : services(services), transfer(*services.history, *services.encryption) {}
    StorageSheetOpeners::Services services;
    ClipboardHistoryTransfer transfer;
    Argon2idKDF passwordKDF;
    SystemClock clock;
};

Task<HistoryExportSummary> runHistoryExport(std::shared_ptr<TransferParts> parts, std::filesystem::path destination,
                                            std::optional<std::string> password, HistoryTransferProgress progress,
                                            CancellationToken cancellation) {
    HistoryExporter exporter({parts->transfer, HistoryExporter::appGenerator(), parts->passwordKDF,
                              *parts->services.settings, *parts->services.main, *parts->services.background,
                              parts->clock});
    auto exporting = exporter.exportTo(std::move(destination), std::move(password), std::move(progress), cancellation);
    co_return co_await std::move(exporting);
}

Task<HistoryImportSummary> runHistoryImport(std::shared_ptr<TransferParts> parts, std::filesystem::path file,
                                            std::optional<std::string> password, HistoryTransferProgress progress,
                                            CancellationToken cancellation) {
    HistoryImporter importer({parts->transfer, parts->passwordKDF, *parts->services.main, *parts->services.background,
                              parts->clock, 100'000});
    auto importing = importer.importFile(std::move(file), std::move(password), std::move(progress), cancellation);
    co_return co_await std::move(importing);
}

void showSheet(QDialog* sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace

StorageSheetOpeners StorageSheetOpeners::make(Services services,
                                              std::function<void(const std::string& text, int priority)> announce) {
    StorageSheetOpeners openers;
    openers.openRecentlyDeleted = [services](QWidget* parent) {
        showSheet(new RecentlyDeletedSheet(*services.history, services.history->removal(), *services.main,
                                           *services.settings, parent));
    };
    openers.openOversizedReview = [services, announce](QWidget* parent) {
        showSheet(new OversizedItemsReviewSheet(*services.history, services.history->removal(), *services.main,
                                                *services.settings, parent, announce));
    };
    openers.openExport = [services](QWidget* parent) {
        HistoryExportSheet::LiveServices live;
        live.main = services.main;
        live.defaults = services.settings;
        live.authorize = [services]() -> Task<bool> {
            return services.security()->authenticateFresh(AuthBoundary::exportHistory);
        };
        live.run = [services](std::filesystem::path destination, std::optional<std::string> password,
                              HistoryTransferProgress progress, CancellationToken cancellation) {
            return runHistoryExport(std::make_shared<TransferParts>(services), std::move(destination),
                                    std::move(password), std::move(progress), std::move(cancellation));
        };
        showSheet(new HistoryExportSheet(HistoryExportSheet::liveModel(std::move(live)), {}, parent));
    };
    openers.openImport = [services](QWidget* parent) {
        HistoryImportSheet::LiveServices live;
        live.main = services.main;
        live.run = [services](std::filesystem::path file, std::optional<std::string> password,
                              HistoryTransferProgress progress, CancellationToken cancellation) {
            return runHistoryImport(std::make_shared<TransferParts>(services), std::move(file), std::move(password),
                                    std::move(progress), std::move(cancellation));
        };
        showSheet(new HistoryImportSheet(HistoryImportSheet::liveModel(std::move(live)), {}, parent));
    };
    return openers;
}

} // namespace velmora
