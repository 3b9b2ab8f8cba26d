#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/chrome/PopupEmptyState.hpp"
#include "app/popup/root/PopupHeaderValues.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

class PopupRootContext;
class PopupRootNotices;

// The root's list zone: the title row's count, what stands in the list's
// place when it is empty, the reachability row with its older-clips control,
// the category picker over the list, and choosing a row. Main thread only.
class PopupRootListZone {
public:
    // Which empty state replaces the empty list.
    enum class EmptyState { noSearchResults, noFilterResults, noClipboardItems, pasteboardDenied };

    PopupRootListZone(PopupRootContext& context, PopupRootNotices& notices);
    PopupRootListZone(const PopupRootListZone&) = delete;
    PopupRootListZone& operator=(const PopupRootListZone&) = delete;

    std::string headerCountText() const;
    std::string headerCountLabel() const;
    std::optional<std::string> reachabilityNote() const;
    PopupOlderClipsControl olderClipsControl() const;
    std::int64_t unreachableOlderClips() const;
    std::string emptyFilterTitle() const;
    std::string emptyFilterMessage() const;
    // None while rows (or collapsed pinned rows) are shown.
    std::optional<EmptyState> emptyState() const;
    double listOpacity() const;
    // What stands in the list's place; none while rows (or collapsed pinned rows) are shown.
    std::optional<PopupEmptyStateContent> emptyStateContent();
    bool isCustomCategoryPickerShown() const;
    bool isWindowDragEnabled() const;
    void closeCustomCategoryPicker();
    // A row was chosen: pastes it and hides the popup, unless an edit is open.
    void chooseItem(const VelmoraItem& item);
    void toggleOlderClipsLoad();

    // --- the root's step
    // The number of older clips that can be loaded follows the rows left unloaded.
    void reconcileUnloadedRows();

private:
    PopupRootContext& context_;
    PopupRootNotices& notices_;
    std::optional<std::size_t> lastUnloadedRowCount_;
};

} // namespace velmora
