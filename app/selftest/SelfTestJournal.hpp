#pragma once

#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What a self-test run has made that outlives the process, written to
// `selftest-run.json` in the data folder before the thing itself is made: the
// run's marker (the clips holding it are the run's) and the notes the checks
// leave (key → value: the keychain probe accounts, a setting's prior state).
// The file is 0600 and every change replaces it atomically, so a run killed at
// any point leaves either no journal or a whole one. A run that ends removes it.
//
// At most one journal is held by a process at a time; while one is held, the
// leftovers sweep of the same process leaves its file alone.
class SelfTestJournal {
public:
    static constexpr const char* fileName = "selftest-run.json";
    // Larger files are not ours: the sweep refuses them unread.
    static constexpr std::uint64_t maxFileBytes = 64 * 1024;

    struct Contents {
        std::optional<std::string> marker;
        std::map<std::string, std::string> notes;
        bool operator==(const Contents&) const = default;
    };

    explicit SelfTestJournal(std::filesystem::path path);
    ~SelfTestJournal();
    SelfTestJournal(const SelfTestJournal&) = delete;
    SelfTestJournal& operator=(const SelfTestJournal&) = delete;

    // Each writes the whole journal at once; false (logged) when it could not be written.
    bool recordMarker(const std::string& marker);
    bool note(const std::string& key, const std::string& value);
    // Removes the file; false when it stays.
    bool remove();

    const Contents& contents() const { return contents_; }
    const std::filesystem::path& path() const { return path_; }

    // The journal at `path`; none when there is no file. Throws FileError, or
    // std::runtime_error for a file that is not a journal.
    static std::optional<Contents> read(const std::filesystem::path& path);
    static std::string encode(const Contents& contents);
    // Whether this process holds a journal at `path` (its own run is under way).
    static bool isHeldByThisProcess(const std::filesystem::path& path);

private:
    bool write();

    std::filesystem::path path_;
    Contents contents_;
    bool holds_ = false;
};

// Undoes what a killed self-test run left: every clip holding its marker is
// removed for good, the notes are handed to the key sweep, and the journal is
// deleted once all of that is done. Runs at every start once the history has
// loaded, and at the start of a run. Main executor only.
class SelfTestLeftovers {
public:
    struct Seams {
        std::filesystem::path journalPath;
        // The loaded clips, in list order, whose preview or content holds the text.
        std::function<std::vector<VelmoraItem>(const std::string& text)> clipsHolding;
        // Removes the clip permanently (not into Recently Deleted); false when it stays.
        std::function<Task<bool>(VelmoraItem)> removeClipPermanently;
        // Removes every keyring item under the self-test names and undoes what the notes name (a
        // setting put back). The key probes note nothing, so it runs for every journal left.
        // None: the journal is kept for a build that can undo them.
        std::function<void(const std::map<std::string, std::string>& notes)> sweepKeys;
        // Removes the payload files written since the time given that belong to no clip of the
        // history: what a run killed between a capture's payload and its row leaves. Returns
        // false when one stays. None: the journal is kept.
        std::function<Task<bool>(std::filesystem::file_time_type since)> removeOrphanPayloads;
        // Erases what Recently Deleted keeps of a clip the run was removing when it was killed
        // (the notes "runClip:<id>"), and the clip's row if the history still keeps one; false
        // when something stays. None: such a journal is kept.
        std::function<Task<bool>(std::string id)> eraseFromRecentlyDeleted;
    };

    // The note a run writes before it removes its clip: the removal goes through Recently Deleted.
    static constexpr const char* runClipNotePrefix = "runClip:";

    enum class Outcome {
        // No journal, or this process's own.
        nothingLeft,
        // A journal was found and everything it names was undone; the file is gone.
        undone,
        // Something stayed (a clip, the notes, the file); the journal is kept for the next start.
        kept,
    };

    static Task<Outcome> removeLeftovers(Seams seams);
};

} // namespace velmora
