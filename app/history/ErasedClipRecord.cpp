/*
 * Holds a set of erased clip ids and a complete flag in memory, and mirrors both to a JSON file.
 * The constructor loads the file; add and remove change memory alone and report whether a write is
 * due, while completeWith and letGo change and write in one call. Writers take writeMutex_ first
 * and then mutex_ just long enough to change or copy the contents, so file writes hold up no
 * reader and snapshots reach the file in the order they were taken.
 */
#include "app/history/ErasedClipRecord.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Logger.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

namespace velmora {

namespace {

const Logger& erasedClipsLogger() {
    static const Logger logger{"ClipboardManager"};
    return logger;
}

// The record at `file`: none when there is none, it is not a regular file (a pipe there is
// refused without waiting on it), or it does not read.
std::optional<std::string> erasedClipsText(const std::filesystem::path& file) {
    try {
        const Bytes bytes = Files::readFile(file, ErasedClipRecord::maxFileBytes);
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        erasedClipsLogger().error("The record of erased clips does not read ({})", {pub(currentExceptionTypeName())});
        return std::nullopt;
    }
}

} // namespace

ErasedClipRecord::ErasedClipRecord(std::optional<std::filesystem::path> file,
                                   std::function<bool(const std::string&)> payloadStored)
    : file_(std::move(file)), payloadStored_(std::move(payloadStored)) {
    if (!file_) return;
    std::error_code error;
    // symlink_status does not follow a link, so a dangling link counts as present and goes on to
    // the read instead of passing for a missing record.
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(*file_, error));
    if (!present) return;
    const std::optional<std::string> text = erasedClipsText(*file_);
    const std::optional<nlohmann::json> parsed = text ? JSONReading::parseIfValid(*text) : std::nullopt;
    const bool reads = parsed && parsed->is_object() && parsed->contains("complete") &&
                       (*parsed)["complete"].is_boolean() && parsed->contains("erased") &&
                       (*parsed)["erased"].is_array();
    if (!reads) {
        // The payload files are judged by dates again until a launch has named them anew.
        erasedClipsLogger().error("{} does not read: the clips it named are judged by their dates until the next "
                                  "launch names them again",
                                  {pub(std::string(fileName))});
        return;
    }
    const nlohmann::json& complete = parsed->at("complete");
    const nlohmann::json& erased = parsed->at("erased");
    MutexLock lock(mutex_);
    contents_.complete = complete.get<bool>();
    for (const auto& id : erased) {
        if (id.is_string()) contents_.erased.insert(id.get<std::string>());
    }
    // A loaded record counts as just pruned: with 100 ids read, the next pruning in write comes at
    // 200.
    prunedAt_ = contents_.erased.size();
}

bool ErasedClipRecord::complete() const {
    MutexLock lock(mutex_);
    return contents_.complete;
}

std::unordered_set<std::string> ErasedClipRecord::erasedIDs() const {
    MutexLock lock(mutex_);
    return contents_.erased;
}

bool ErasedClipRecord::names(const std::string& id) const {
    MutexLock lock(mutex_);
    return contents_.erased.contains(id);
}

bool ErasedClipRecord::add(const std::unordered_set<std::string>& ids) {
    MutexLock lock(mutex_);
    bool changed = false;
    // insert stands left of || so that it runs for each id; the other way round, the first new id
    // would keep the rest from being added.
    for (const auto& id : ids) changed = contents_.erased.insert(id).second || changed;
    // Without a file there is nothing to write, so the answer is false even though the ids were
    // added in memory.
    return changed && file_.has_value();
}

bool ErasedClipRecord::remove(const std::string& id) {
    MutexLock lock(mutex_);
    return contents_.erased.erase(id) > 0 && file_.has_value();
}

bool ErasedClipRecord::completeWith(const std::unordered_set<std::string>& seed,
                                    const std::optional<std::vector<std::string>>& listed,
                                    const std::unordered_set<std::string>& held) {
    MutexLock writing(writeMutex_);
    Contents contents;
    {
        MutexLock lock(mutex_);
        contents_.erased.insert(seed.begin(), seed.end());
        // Comes after the seeding, so an id in both seed and held goes. With d recorded, seed {a,
        // b}, held {b} and listed {a, c}, the set becomes {a, b, d}, then {a, d}, then {a}.
        std::erase_if(contents_.erased, [&held](const std::string& id) { return held.contains(id); });
        // An absent list drops nothing, while a present but empty one drops every id.
        if (listed) {
            const std::unordered_set<std::string> onDisk(listed->begin(), listed->end());
            std::erase_if(contents_.erased, [&onDisk](const std::string& id) { return !onDisk.contains(id); });
        }
        prunedAt_ = contents_.erased.size();
        contents_.complete = true;
        contents = contents_;
    }
    return writeContents(contents);
}

bool ErasedClipRecord::letGo(const std::function<bool(const std::string&)>& stale) {
    MutexLock writing(writeMutex_);
    Contents contents;
    {
        MutexLock lock(mutex_);
        // stale runs under mutex_, so it must not call back into this record. When nothing is
        // dropped the answer is true without a write, with or without a file.
        if (std::erase_if(contents_.erased, stale) == 0) return true;
        prunedAt_ = contents_.erased.size();
        contents = contents_;
    }
    return writeContents(contents);
}

bool ErasedClipRecord::write() noexcept {
    MutexLock writing(writeMutex_);
    Contents contents;
    std::size_t prunedAt = 0;
    {
        MutexLock lock(mutex_);
        contents = contents_;
        prunedAt = prunedAt_;
    }
    // Ids whose payload files are gone need no entry: dropped once the record has doubled.
    const bool prune = payloadStored_ && contents.erased.size() >= std::max<std::size_t>(64, 2 * prunedAt);
    // The floor of 64 spares small records: with prunedAt at 20 the check starts at 64 ids, with
    // 50 at 100.
    if (prune) {
        std::unordered_set<std::string> gone;
        // payloadStored_ is asked with mutex_ released, so readers and add are not held up
        // meanwhile.
        for (const auto& id : contents.erased) {
            if (!payloadStored_(id)) gone.insert(id);
        }
        MutexLock lock(mutex_);
        // Erases from the live set rather than storing the snapshot back, so ids added during the
        // check survive and reach the new copy.
        for (const auto& id : gone) contents_.erased.erase(id);
        prunedAt_ = contents_.erased.size();
        contents = contents_;
    }
    return writeContents(contents);
}

bool ErasedClipRecord::writeContents(const Contents& contents) noexcept {
    if (!file_) return false;
    try {
        std::vector<std::string> ids(contents.erased.begin(), contents.erased.end());
        // A hash set has no fixed order; sorting gives the same ids the same file text.
        std::sort(ids.begin(), ids.end());
        nlohmann::json object = {{"complete", contents.complete}, {"erased", ids}};
        Files::atomicWrite(*file_, object.dump());
        return true;
    } catch (...) {
        if (!failureLogged_) {
            failureLogged_ = true;
            erasedClipsLogger().error("{} could not be written ({}): a clip erased meanwhile may come back if "
                                      "history.sqlite is later found lacking rows",
                                      {pub(std::string(fileName)), pub(currentExceptionTypeName())});
        }
        return false;
    }
}

} // namespace velmora
