/*
 * Holds the typed name and description apart from the pinboard until save() writes them, and turns
 * the current pinboard and a given storage measurement into display rows. Both writing methods
 * take the same path: read the pinboard through the binding, change a copy, stamp the clock's time
 * and hand the copy back. Rereading at that moment keeps the other fields as the binding now holds
 * them, not as they were when the sheet opened. Setters announce before they assign, and stay
 * silent when the value is unchanged.
 */
#include "app/collaboration/PinboardSettingsModel.hpp"

#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Clock.hpp"

#include <map>
#include <stdexcept>

namespace velmora {

PinboardSettingsModel::Storage PinboardSettingsModel::measureStorage(const std::set<std::string>& itemIDs,
                                                                     const std::deque<VelmoraItem>& residentItems,
                                                                     const HistoryRowList& unloadedRows) {
    // Keyed by id so that a clip found in both lists counts once. Resident clips are read second
    // so that their size overwrites the header row's: with ids a, b and c, rows a=10 and b=20 and
    // a resident a=12, the result is 32 bytes, 2 measured and 3 in total.
    std::map<std::string, std::int64_t> sizes;
    if (!itemIDs.empty()) {
        for (const ClipboardHistoryMetadata& row : unloadedRows) {
            if (itemIDs.contains(row.id)) sizes[row.id] = row.size;
        }
        for (const VelmoraItem& item : residentItems) {
            if (itemIDs.contains(item.id)) sizes[item.id] = item.size;
        }
    }
    Storage storage;
    for (const auto& [id, size] : sizes) storage.bytes += size;
    storage.measuredItems = static_cast<std::int64_t>(sizes.size());
    storage.totalItems = static_cast<std::int64_t>(itemIDs.size());
    return storage;
}

PinboardSettingsModel::PinboardSettingsModel(Sources sources) : sources_(std::move(sources)) {
    // The checks come first because the binding is called just below, while the clock and the
    // dismiss action are used only later, where a missing one would show up far from its cause.
    if (!sources_.pinboard.get || !sources_.pinboard.set) {
        throw std::invalid_argument("PinboardSettingsModel needs the pinboard binding");
    }
    if (!sources_.clock) throw std::invalid_argument("PinboardSettingsModel needs a clock");
    if (!sources_.dismiss) throw std::invalid_argument("PinboardSettingsModel needs the dismiss action");
    const SharedPinboard pinboard = sources_.pinboard.get();
    editedName_ = pinboard.name;
    // A missing description is edited as empty text, and save() turns empty text back into none.
    editedDescription_ = pinboard.description.value_or("");
}

void PinboardSettingsModel::setEditedName(std::string name) {
    if (name == editedName_) return;
    changes_.announce();
    editedName_ = std::move(name);
}

void PinboardSettingsModel::setEditedDescription(std::string description) {
    if (description == editedDescription_) return;
    changes_.announce();
    editedDescription_ = std::move(description);
}

void PinboardSettingsModel::save() {
    const Date now = Date::fromTimePoint(sources_.clock->wallNow());
    SharedPinboard copy = sources_.pinboard.get();
    std::string name = Text::trimmingSpacesAndNewlines(editedName_);
    // A name of nothing but spaces keeps the pinboard's current name, while a blank description
    // below removes the description.
    if (!name.empty()) copy.name = std::move(name);
    std::string description = Text::trimmingSpacesAndNewlines(editedDescription_);
    if (description.empty()) {
        copy.description = std::nullopt;
    } else {
        copy.description = std::move(description);
    }
    copy.modifiedAt = now;
    sources_.pinboard.set(std::move(copy));
    sources_.dismiss();
}

void PinboardSettingsModel::cancel() { sources_.dismiss(); }

void PinboardSettingsModel::setClearConfirmation(bool shown) {
    if (shown == showClearConfirmation_) return;
    changes_.announce();
    showClearConfirmation_ = shown;
}

void PinboardSettingsModel::requestRemoveAll() { setClearConfirmation(true); }

void PinboardSettingsModel::cancelRemoveAll() { setClearConfirmation(false); }

void PinboardSettingsModel::confirmRemoveAll() {
    setClearConfirmation(false);
    // The copy comes from the binding, so text typed but not yet saved is not written along with
    // the emptied list.
    SharedPinboard copy = sources_.pinboard.get();
    copy.itemIds.clear();
    copy.modifiedAt = Date::fromTimePoint(sources_.clock->wallNow());
    sources_.pinboard.set(std::move(copy));
}

std::vector<PinboardSettingsModel::InfoRow> PinboardSettingsModel::infoRows() const {
    const SharedPinboard pinboard = sources_.pinboard.get();
    const DateFormatter format(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, sources_.locale,
                               sources_.timeZone);
    const DynamicColor secondary = SystemColor::secondaryLabel;
    std::vector<InfoRow> rows;
    rows.push_back({"calendar", secondary, "Created", format.format(pinboard.createdAt), secondary});
    rows.push_back({"clock", secondary, "Last Modified", format.format(pinboard.modifiedAt), secondary});
    if (pinboard.isShared) {
        rows.push_back({"cloud.fill", SystemColor::blue, "Shared", "Yes", SystemColor::blue});
    } else {
        rows.push_back({"cloud", secondary, "Shared", "No", secondary});
    }
    return rows;
}

PinboardSettingsModel::StorageSection PinboardSettingsModel::storageSection() const {
    const Storage& storage = sources_.storage;
    StorageSection section;
    section.itemsText = std::to_string(storage.totalItems);
    section.bytesText = ByteCountFormatter::formatFileSize(storage.bytes);
    // With 2 of 3 clips measured the caption reads "2 of 3 items on this computer"; when all are
    // measured, or the pinboard has no clips, it stays unset.
    if (storage.measuredItems < storage.totalItems) {
        section.caption = std::to_string(storage.measuredItems) + " of " + std::to_string(storage.totalItems) +
                          " items on this computer";
    }
    return section;
}

} // namespace velmora
