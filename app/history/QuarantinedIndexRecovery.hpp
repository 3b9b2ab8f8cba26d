#pragma once

#include "app/history/HistoryIndexCodec.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class UserDefaults;

// Set-aside copies of an unreadable history index: "history.unreadable-" +
// UTC stamp "yyyyMMdd-HHmmss" (a hyphen and 2, 3, ... on a clash) + ".json",
// in the folder of history.json. Copies are moved, never rewritten.
struct HistoryIndexCopies {
    static constexpr std::string_view prefix = "history.unreadable-";
    static constexpr std::size_t keptCopies = 5;

    // "yyyyMMdd-HHmmss" in UTC.
    static std::string stamp(Date date);
    static std::optional<Date> parseStamp(std::string_view text);
    // The copies in the folder, ascending by file name (oldest first); none
    // when the folder cannot be listed.
    static std::vector<std::filesystem::path> quarantinedHistoryIndexes(const std::filesystem::path& folder);
    // Six or more copies: removes all but the oldest and the four newest.
    static void pruneQuarantinedHistoryIndexes(const std::filesystem::path& folder);
    // The first free set-aside name for a move at `now`.
    static std::filesystem::path setAsideName(const std::filesystem::path& folder, Date now);
    // The storage review's line about payload files that no history row names.
    static std::string orphanedPayloadsLogLine(std::int64_t count, const std::string& size,
                                               const std::vector<std::string>& setAsideCopies);
};

// What the set-aside copies give back at a launch.
struct QuarantinedIndexRecovery {
    using Reader = std::function<std::optional<Bytes>(const std::filesystem::path&)>;

    std::vector<ClipboardHistoryMetadata> rows;
    std::vector<std::filesystem::path> openedCopies;
    std::vector<std::filesystem::path> unopenedCopies;
    std::int64_t rowsWithoutPayload = 0;
    std::optional<Date> setAsideOn;

    static QuarantinedIndexRecovery none() { return {}; }
    bool operator==(const QuarantinedIndexRecovery&) const = default;

    // The stamp in the copy's name, else its modification date, else none.
    static std::optional<Date> setAsideDate(const std::filesystem::path& copy);
    // Whole file, or none when it cannot be read.
    static std::optional<Bytes> readWholeFile(const std::filesystem::path& path);

    // Reads the copies newest first and takes each row that is not live, not
    // taken from a newer copy, not deleted by the user, not removed by a clear
    // made after the copy was set aside (then only pinned rows and snippets
    // come back), and whose payload is stored. Only sealed copies are opened:
    // a copy in the readable (unsealed) form is outside input that anyone could
    // have put beside the index, so it is kept unopened rather than trusted.
    // Rows come back newest first (stable).
    static QuarantinedIndexRecovery recover(const std::vector<std::filesystem::path>& copies,
                                            const std::unordered_set<std::string>& liveIDs,
                                            const std::unordered_set<std::string>& storedIDs,
                                            const std::unordered_set<std::string>& deletedIDs,
                                            std::optional<Date> lastClearedAt, const HistoryIndexCodec::Opener& open,
                                            const Reader& read = readWholeFile);

    // Restored rows newest first; equal timestamps keep their order.
    static void sortNewestFirst(std::vector<ClipboardHistoryMetadata>& rows);
};

// The stored note that clips of a set-aside copy were restored.
struct SetAsideHistoryNotice {
    static constexpr const char* defaultsKey = "setAsideHistoryRestoreNotice";

    Date setAsideOn;
    Date restoredOn;
    std::int64_t restoredCount = 0;

    bool operator==(const SetAsideHistoryNotice&) const = default;
    std::string encode() const;
    static std::optional<SetAsideHistoryNotice> load(const UserDefaults& defaults);
};

// What the storage settings show about set-aside copies.
struct SetAsideHistoryStatus {
    std::optional<SetAsideHistoryNotice> notice;
    std::int64_t waitingCopies = 0;
    std::optional<Date> waitingSince;

    bool operator==(const SetAsideHistoryStatus&) const = default;
    bool isEmpty() const { return !notice && waitingCopies == 0; }
    std::vector<std::string> sentences(const std::function<std::string(Date)>& formatDate) const;
};

// When the user last cleared the whole history ("historyLastClearedAt").
struct HistoryClearRecord {
    static constexpr const char* defaultsKey = "historyLastClearedAt";
    static std::optional<Date> load(const UserDefaults& defaults);
};

} // namespace velmora
