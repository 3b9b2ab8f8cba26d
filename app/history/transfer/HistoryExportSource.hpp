#pragma once

#include "app/model/ClipboardItemKind.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ClipboardData;

// One history entry as an export sees it, without its payload.
struct HistoryExportRow {
    // The clip id, also the name its payload is stored under.
    std::string id;
    Date createdAt;
    bool pinned = false;
    std::optional<Date> pinnedAt;
    std::optional<ClipboardItemKind> kind;
    // When the content was last edited.
    std::optional<Date> modifiedAt;
    std::optional<std::string> category;
    // The name of the application the clip was copied from.
    std::optional<std::string> sourceApp;
    std::optional<std::string> title;
    std::optional<std::string> linkTitle;
    std::optional<std::string> note;

    friend bool operator==(const HistoryExportRow&, const HistoryExportRow&) = default;
};

// Where an export takes the history from. Both operations run on the main executor.
class HistoryExportSource {
public:
    virtual ~HistoryExportSource() = default;
    // Every clip of the history, nothing filtered or merged: the loaded clips in
    // their list order, then the unloaded rows in theirs. Unloaded rows carry no
    // title, link title or note (their payload has them).
    virtual std::vector<HistoryExportRow> exportRows() const = 0;
    // The clip's payload, fetched, opened and decoded; throws when any of the
    // three fails.
    virtual Task<ClipboardData> exportPayload(std::string id) = 0;
};

} // namespace velmora
