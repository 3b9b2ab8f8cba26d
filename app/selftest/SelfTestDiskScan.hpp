#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class SelfTestReporter;

// The self test's proof that its test clip reached the disk only sealed: every
// file written under the data folder since the run started, and the store files
// that always hold clip data, are read byte for byte and searched for the run's
// marker as UTF-8, UTF-16LE and UTF-16BE. Pure functions over the file system;
// nothing here writes a file or changes a setting.
class SelfTestDiskScan {
public:
    SelfTestDiskScan() = delete;

    // One byte pattern of the marker, without a byte-order mark.
    struct Needle {
        std::string encoding; // "UTF-8", "UTF-16LE" or "UTF-16BE"
        Bytes bytes;
        bool operator==(const Needle&) const = default;
    };

    // The store files read whatever their age when they lie directly in a root:
    // the history database and its write-ahead log, the category store (the one
    // file holding the user's category names and rules) and the Recently Deleted
    // bin. Elsewhere a file of one of these names is read only when recent.
    static const std::set<std::string>& alwaysScannedNames();

    // The folders to scan for a data folder: the data folder alone. This desktop
    // has no system-wide folder of persistent stores beside it, so the list has
    // one root.
    static std::vector<std::filesystem::path> roots(const std::filesystem::path& dataFolder);

    // The marker as UTF-8, then UTF-16LE, then UTF-16BE. Text that is not valid
    // UTF-8 has no faithful encoding and gives no needles; nor does empty text.
    static std::vector<Needle> needles(const std::string& marker);

    // Every regular file under the roots (symbolic links are never followed)
    // modified at or after `since` minus one second, plus the `always` names
    // directly in a root whatever their age; `excluding` left out. Each file
    // once, sorted ascending by path. A root already scanned, an unreadable
    // folder and an entry whose attributes cannot be read are skipped.
    static std::vector<std::filesystem::path> candidates(const std::vector<std::filesystem::path>& roots, Date since,
                                                         const std::set<std::string>& always,
                                                         const std::set<std::filesystem::path>& excluding);

    // Where a file lies without naming it: its folder relative to the deepest
    // root holding it ("." for a root itself; the full folder outside every
    // root), then its extension in parentheses ("(.enc)", "(no extension)").
    static std::string describe(const std::filesystem::path& file, const std::vector<std::filesystem::path>& roots);

    // The index in `needles` of the first needle (in their order) that occurs in
    // the file, read as a regular file without following a link; none when none
    // occurs or the file cannot be opened. The file is streamed, never held
    // whole in memory.
    static std::optional<std::size_t> firstNeedleIn(const std::filesystem::path& file,
                                                    const std::vector<Needle>& needles);

    // The check. Without a marker it records the skip line and stops. Otherwise
    // it records the marker, lets the queued history writes land through
    // `flushHistoryWrites`, and asserts that no candidate since `startedAt`
    // holds the marker, stopping at the first hit. The `excluded` files (the
    // log and the run's journal, which hold the marker in plain text and
    // nothing of the user's) are never read. An empty flush or no roots is a
    // failed assertion naming what is missing; the scan still runs.
    static void assertNothingReadableOnDisk(SelfTestReporter& reporter, const std::optional<std::string>& marker,
                                            Date startedAt, const std::vector<std::filesystem::path>& roots,
                                            const std::vector<std::filesystem::path>& excluded,
                                            const std::function<void()>& flushHistoryWrites);
};

} // namespace velmora
