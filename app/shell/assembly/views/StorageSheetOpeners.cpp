#include "app/shell/assembly/views/StorageSheetOpeners.hpp"

#include "app/settings/views/HistoryExportSheet.hpp"
#include "app/settings/views/HistoryImportSheet.hpp"
#include "app/settings/views/OversizedItemsReviewSheet.hpp"
#include "app/settings/views/RecentlyDeletedSheet.hpp"
#include "app/shell/assembly/SettingsParts.hpp"

#include <memory>

namespace velmora {
namespace {

void showSheet(QDialog* sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace

StorageSheetOpeners StorageSheetOpeners::make(Services services,
                                              std::function<void(const std::string& text, int priority)> announce) {
    StorageSheetOpeners openers;
    openers.openRecentlyDeleted = [services](QWidget* parent) {
        showSheet(new RecentlyDeletedSheet(*services.history, *services.main, *services.settings, parent));
    };
    openers.openOversizedReview = [services, announce](QWidget* parent) {
        showSheet(new OversizedItemsReviewSheet(*services.history, *services.main, *services.settings, parent,
                                                announce));
    };
    openers.openExport = [services](QWidget* parent) {
        HistoryExportSheet::LiveServices live;
        live.main = services.main;
        live.defaults = services.settings;
        live.authorize = [transfer = services.transfer]() -> Task<bool> { return transfer->authorizeHistoryExport(); };
        live.run = [transfer = services.transfer](std::filesystem::path destination,
                                                  std::optional<std::string> password, HistoryTransferProgress progress,
                                                  CancellationToken cancellation) {
            return transfer->exportHistory(std::move(destination), std::move(password), std::move(progress),
                                           std::move(cancellation));
        };
        showSheet(new HistoryExportSheet(HistoryExportSheet::liveModel(std::move(live)), {}, parent));
    };
    openers.openImport = [services](QWidget* parent) {
        HistoryImportSheet::LiveServices live;
        live.main = services.main;
        live.run = [transfer = services.transfer](std::filesystem::path file, std::optional<std::string> password,
                                                  HistoryTransferProgress progress, CancellationToken cancellation) {
            return transfer->importHistory(std::move(file), std::move(password), std::move(progress),
                                           std::move(cancellation));
        };
        showSheet(new HistoryImportSheet(HistoryImportSheet::liveModel(std::move(live)), {}, parent));
    };
    return openers;
}

} // namespace velmora
