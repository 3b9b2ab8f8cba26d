/*
 * Lists, names, prunes and reads the set-aside copies of a history index, and works out which of
 * their rows can come back. The stamp in a copy's name carries much of this: it puts the copies in
 * order and dates each one against the last clear. recover() walks the sorted list from its end
 * and hands back rows and counts as a value, without moving or deleting a copy. The notice and
 * status types then turn such an outcome into stored JSON and into sentences for the user.
 */
#include "app/history/QuarantinedIndexRecovery.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace velmora {

namespace fs = std::filesystem;

// The fields are zero-padded and run from year to second, so for four-digit years sorting names as
// text also sorts them by time; quarantinedHistoryIndexes() relies on this.
std::string HistoryIndexCopies::stamp(Date date) {
    // floor rounds down where a plain cast would round towards zero: half a second before 1970
    // becomes -1, which is 19691231-235959.
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

// Reads back what stamp() writes: 15 characters, all digits but the hyphen at index 8. Since every
// other character is known to be a digit by then, number() needs no checks of its own.
std::optional<Date> HistoryIndexCopies::parseStamp(std::string_view text) {
    if (text.size() != 15 || text[8] != '-') return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 8 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
    }
    auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm parts{};
    // tm counts years from 1900 and months from 0, so "20240305-140709" gives tm_year 124, tm_mon
    // 2 and tm_mday 5.
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(9, 2);
    parts.tm_min = number(11, 2);
    parts.tm_sec = number(13, 2);
    // Second 60 is let through for a leap second; timegm carries it into the next minute.
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60) {
        return std::nullopt;
    }
    const std::time_t seconds = timegm(&parts);
    return Date::fromTimeIntervalSince1970(static_cast<double>(seconds));
}

std::vector<fs::path> HistoryIndexCopies::quarantinedHistoryIndexes(const fs::path& folder) {
    std::vector<fs::path> copies;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return copies;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.path().extension() == ".json") copies.push_back(entry.path());
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return copies;
}

void HistoryIndexCopies::pruneQuarantinedHistoryIndexes(const fs::path& folder) {
    const auto copies = quarantinedHistoryIndexes(folder);
    if (copies.size() <= keptCopies) return;
    // The 1 spares the oldest copy and the 4 spares the newest ones, together keptCopies, so these
    // numbers must change together. With 6 copies only index 1 goes; with 8, indexes 1 to 3 go.
    for (std::size_t i = 1; i + 4 < copies.size(); ++i) {
        std::error_code error;
        // A failed removal is passed over, and the copy is listed again at the next prune.
        fs::remove(copies[i], error);
    }
}

fs::path HistoryIndexCopies::setAsideName(const fs::path& folder, Date now) {
    const std::string base = std::string(prefix) + stamp(now);
    fs::path candidate = folder / (base + ".json");
    for (int n = 2;; ++n) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a taken name. The name is only chosen here, not reserved.
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
        candidate = folder / (base + "-" + std::to_string(n) + ".json");
    }
}

std::string HistoryIndexCopies::orphanedPayloadsLogLine(std::int64_t count, const std::string& size,
                                                        const std::vector<std::string>& setAsideCopies) {
    std::string line = std::to_string(count) + " encrypted payloads on disk have no history row (" + size + "). ";
    if (setAsideCopies.empty()) {
        return line + "Pre-CLIP-344 installs lost index rows to the destructive load window; these files "
                      "are unreferenced and are neither deleted nor restored automatically.";
    }
    std::string names;
    for (const auto& name : setAsideCopies) names += (names.empty() ? "" : ", ") + name;
    return line + "Set-aside history index copies sit beside history.json and may name them: " + names +
           ". Each launch restores from the copies it can open, and keeps the rest (CLIP-1181).";
}

std::optional<Date> QuarantinedIndexRecovery::setAsideDate(const fs::path& copy) {
    const std::string stem = copy.stem().string();
    if (stem.starts_with(HistoryIndexCopies::prefix)) {
        // Taking just 15 characters drops a clash suffix: "20240305-140709-2" is read as
        // "20240305-140709". A stamp that does not parse falls through to the modification time.
        const std::string rest = stem.substr(HistoryIndexCopies::prefix.size(), 15);
        if (auto date = HistoryIndexCopies::parseStamp(rest)) return date;
    }
    struct stat info{};
    if (::stat(copy.c_str(), &info) != 0) return std::nullopt;
    return Date::fromTimeIntervalSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                           static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

std::optional<Bytes> QuarantinedIndexRecovery::readWholeFile(const fs::path& path) {
    std::error_code error;
    // Links, folders and pipes are refused before opening, since opening a pipe could block. An
    // empty file gives empty bytes, not none.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void QuarantinedIndexRecovery::sortNewestFirst(std::vector<ClipboardHistoryMetadata>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) {
        return a.timestamp > b.timestamp;
    });
}

// Expects the copies oldest first, as quarantinedHistoryIndexes() returns them. A copy that cannot
// be read, decoded or accepted goes to unopenedCopies and the walk goes on, so one bad copy does
// not hold back the rows of the others.
QuarantinedIndexRecovery QuarantinedIndexRecovery::recover(const std::vector<fs::path>& copies,
                                                           const std::unordered_set<std::string>& liveIDs,
                                                           const std::unordered_set<std::string>& storedIDs,
                                                           const std::unordered_set<std::string>& deletedIDs,
                                                           std::optional<Date> lastClearedAt,
                                                           const HistoryIndexCodec::Opener& open, const Reader& read) {
    QuarantinedIndexRecovery result;
    // Starts as the live ids and grows with each restored row, so when two copies list the same id
    // the newer copy's row wins.
    std::unordered_set<std::string> taken = liveIDs;
    std::unordered_set<std::string> missing;
    std::vector<fs::path> unopened;
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) {
        const auto bytes = read(*copy);
        if (!bytes) {
            unopened.push_back(*copy);
            continue;
        }
        HistoryIndexCodec::Decoded decoded;
        try {
            decoded = HistoryIndexCodec::decode(*bytes, open);
        } catch (...) {
            // Told by the caller with the other copies that did not open.
            Logger("ClipboardManager")
                .debug("A set-aside index copy did not open ({})", {pub(currentExceptionTypeName())});
            unopened.push_back(*copy);
            continue;
        }
        // The codec can decode this form, so it must be turned away here, before any of its rows
        // are looked at.
        if (decoded.wasReadableForm) {
            unopened.push_back(*copy);
            continue;
        }
        result.openedCopies.push_back(*copy);
        const auto setAside = setAsideDate(*copy);
        // Ends as the earliest date among the opened copies, including copies that give back no
        // row.
        if (setAside && (!result.setAsideOn || *setAside < *result.setAsideOn)) result.setAsideOn = setAside;
        // A copy without a date counts as older than any clear, so clips the user cleared do not
        // return by way of it. For a copy set aside at 100 and a clear at 200, only pinned and
        // authored rows pass the check below.
        const bool clearedSince = lastClearedAt && *lastClearedAt > setAside.value_or(Date(-1e18));
        for (auto& row : decoded.rows) {
            if (taken.contains(row.id) || deletedIDs.contains(row.id)) continue;
            if (clearedSince && !row.isPinned && !row.isAuthoredRow()) continue;
            if (storedIDs.contains(row.id)) {
                taken.insert(row.id);
                result.rows.push_back(std::move(row));
            } else {
                // A set, so an id that lacks its payload in two copies is counted once. It is not
                // added to taken, which holds only live and restored ids.
                missing.insert(row.id);
            }
        }
    }
    // Rows were gathered copy by copy, and an older copy may hold a later row than a newer copy
    // does, so they are sorted as a whole.
    sortNewestFirst(result.rows);
    // The walk collected these newest first; reversing them restores the order of the copies
    // argument.
    result.unopenedCopies.assign(unopened.rbegin(), unopened.rend());
    result.rowsWithoutPayload = static_cast<std::int64_t>(missing.size());
    return result;
}

// load() looks for these same three keys, so renaming one here makes notices already stored
// unreadable.
std::string SetAsideHistoryNotice::encode() const {
    Json json = Json::object();
    json["setAsideOn"] = JsonCoding::date(setAsideOn);
    json["restoredOn"] = JsonCoding::date(restoredOn);
    json["restoredCount"] = restoredCount;
    return JsonCoding::encode(json);
}

// No stored data or a missing key gives none without a log line; whatever throws while parsing or
// reading a value is logged and gives none too, so a damaged notice does not reach the caller as
// an exception.
std::optional<SetAsideHistoryNotice> SetAsideHistoryNotice::load(const UserDefaults& defaults) {
    const auto data = defaults.dataForKey(defaultsKey);
    if (!data) return std::nullopt;
    try {
        const Json json = JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (!json.is_object() || !json.contains("setAsideOn") || !json.contains("restoredOn") ||
            !json.contains("restoredCount")) {
            return std::nullopt;
        }
        return SetAsideHistoryNotice{JsonCoding::readDate(json["setAsideOn"], "setAsideOn"),
                                     JsonCoding::readDate(json["restoredOn"], "restoredOn"),
                                     JsonCoding::readInt64(json["restoredCount"], "restoredCount")};
    } catch (...) {
        Logger("ClipboardManager").error("The notice of a set-aside history could not be read ({}); none is shown",
                                         {pub(currentExceptionTypeName())});
        return std::nullopt;
    }
}

// The notice and the waiting copies are told independently, the notice first, so the result holds
// zero, one or two sentences. A count of 1 gives "1 clip" and "was", 3 gives "3 clips" and "were".
std::vector<std::string> SetAsideHistoryStatus::sentences(const std::function<std::string(Date)>& formatDate) const {
    std::vector<std::string> result;
    if (notice) {
        const std::int64_t c = notice->restoredCount;
        const std::string n = c == 1 ? "1 clip" : std::to_string(c) + " clips";
        const std::string v = c == 1 ? "was" : "were";
        result.push_back("On " + formatDate(notice->setAsideOn) +
                         " Velmora could not read your history and set it aside. " + n + " from it " + v +
                         " restored on " + formatDate(notice->restoredOn) + ".");
    }
    if (waitingCopies >= 1) {
        // Without a date the phrase is left out and the sentence still reads whole.
        const std::string since = waitingSince ? " on " + formatDate(*waitingSince) : "";
        if (waitingCopies == 1) {
            result.push_back("A copy of your history set aside" + since +
                             " cannot be opened on this computer yet, so the clips it lists are still waiting. "
                             "Velmora keeps it and tries again each time it starts.");
        } else {
            result.push_back(std::to_string(waitingCopies) + " copies of your history, the first set aside" + since +
                             ", cannot be opened on this computer yet, so the clips they list are still waiting. "
                             "Velmora keeps them and tries again each time it starts.");
        }
    }
    return result;
}

std::optional<Date> HistoryClearRecord::load(const UserDefaults& defaults) { return defaults.dateForKey(defaultsKey); }

} // namespace velmora
