/*
 * Makes two callbacks that each put a new sheet over the given parent and return at once, leaving
 * Qt to delete the sheet when it closes.
 */
#include "app/shell/assembly/views/StorageSheetOpeners.hpp"

#include "app/settings/views/OversizedItemsReviewSheet.hpp"
#include "app/settings/views/RecentlyDeletedSheet.hpp"

#include <memory>

namespace velmora {
namespace {

void showSheet(QDialog* sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not wait for the sheet to close, so the sheet must be on the heap and not a
    // local of the caller.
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
    return openers;
}

} // namespace velmora
