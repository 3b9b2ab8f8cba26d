/*
 * Keeps a small JSON journal of what a self-test run changes, and uses a journal left on disk to
 * undo a run that was cut short. A running journal claims its path in a process-wide set at its
 * first write and gives it up when the file is removed or the object destroyed. The sweep leaves
 * claimed paths alone; otherwise it reads the file, removes the marked clips, erases the noted
 * ones from Recently Deleted, sweeps the keys and then the orphan payloads. It deletes the journal
 * only if every step succeeded, so a failed sweep can be tried again.
 */
#include "app/selftest/SelfTestJournal.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <string_view>

namespace velmora {

namespace {

const Logger& journalLogger() {
    static const Logger logger("SelfTest");
    return logger;
}

// The journals this process holds (main executor only).
std::set<std::filesystem::path>& heldJournals() {
    static std::set<std::filesystem::path> held;
    return held;
}

// Clips whose removal a sweep of this process has started and not finished:
// a second sweep (the launch's and a run's may overlap) leaves them to the first.
std::set<std::string>& removalsInFlight() {
    static std::set<std::string> ids;
    return ids;
}

} // namespace

SelfTestJournal::SelfTestJournal(std::filesystem::path path) : path_(std::move(path)) {}

// Gives up the claim but leaves the file on disk, so a run that ended without remove() can still
// be found and undone by a later sweep.
SelfTestJournal::~SelfTestJournal() {
    if (holds_) heldJournals().erase(path_);
}

bool SelfTestJournal::recordMarker(const std::string& marker) {
    contents_.marker = marker;
    return write();
}

bool SelfTestJournal::note(const std::string& key, const std::string& value) {
    // A repeated key replaces the earlier value, and the whole journal is then written again, not
    // appended to.
    contents_.notes.insert_or_assign(key, value);
    return write();
}

bool SelfTestJournal::write() {
    if (!holds_) {
        // The claim comes before the file exists, so a sweep in this process can't take the new
        // journal for a leftover. It stays in place even when the write fails.
        heldJournals().insert(path_);
        holds_ = true;
    }
    try {
        // Mode 0600 lets only the owning user read or write the file. Encoding is inside the try
        // as well, because the JSON library throws on text that isn't valid UTF-8.
        Files::atomicWrite(path_, encode(contents_), 0600);
        return true;
    } catch (const std::exception& error) {
        journalLogger().error("The self-test journal could not be written: {}", {pub(error.what())});
        return false;
    }
}

bool SelfTestJournal::remove() {
    bool gone = true;
    try {
        Files::removeIfExists(path_);
    } catch (const std::exception& error) {
        journalLogger().error("The self-test journal could not be removed: {}", {pub(error.what())});
        gone = false;
    }
    // The removal raising no error isn't enough: the path is looked at again, and the claim below
    // is dropped only once the file is gone. Otherwise a sweep in this process could act on a
    // journal still in use.
    if (gone && Files::mayExist(path_)) gone = false;
    if (gone && holds_) {
        heldJournals().erase(path_);
        holds_ = false;
    }
    return gone;
}

std::string SelfTestJournal::encode(const Contents& contents) {
    // The ordered type keeps insertion order, so the marker is written before the notes. Without
    // any notes the file still holds an empty "notes" object.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (contents.marker) json["marker"] = *contents.marker;
    nlohmann::ordered_json notes = nlohmann::ordered_json::object();
    for (const auto& [key, value] : contents.notes) notes[key] = value;
    json["notes"] = std::move(notes);
    return json.dump(2) + "\n";
}

std::optional<SelfTestJournal::Contents> SelfTestJournal::read(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status doesn't follow a link, so a link whose target is gone still counts as a
    // journal and goes on to the read instead of passing as absent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
    const Bytes bytes = Files::readFile(path, maxFileBytes);
    // The last argument turns off parse exceptions; broken input gives a discarded value, which
    // the next line turns into this function's own error.
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::runtime_error("the self-test journal is not JSON");
    Contents contents;
    // A missing marker or missing notes are accepted and stay empty, but a value of the wrong type
    // throws, so the caller keeps the file instead of acting on half of it.
    if (const auto marker = json.find("marker"); marker != json.end()) {
        if (!marker->is_string()) throw std::runtime_error("the self-test journal's marker is not a text");
        contents.marker = marker->get<std::string>();
    }
    if (const auto notes = json.find("notes"); notes != json.end()) {
        if (!notes->is_object()) throw std::runtime_error("the self-test journal's notes are not an object");
        for (const auto& [key, value] : notes->items()) {
            if (!value.is_string()) throw std::runtime_error("a self-test journal note is not a text");
            contents.notes.emplace(key, value.get<std::string>());
        }
    }
    return contents;
}

bool SelfTestJournal::isHeldByThisProcess(const std::filesystem::path& path) { return heldJournals().contains(path); }

// --- leftovers ---------------------------------------------------------------------------------

namespace {

// A marker is "SELFTEST-" and a UUID; a journal naming anything shorter could
// match clips of the user's own.
bool isRunMarker(const std::string& marker) {
    static constexpr std::string_view prefix = "SELFTEST-";
    // The prefix has 9 characters, so a marker must have exactly 45. The bare prefix is refused.
    // Only the length and the start are checked, not the form of the UUID.
    return marker.size() == prefix.size() + 36 && marker.starts_with(prefix);
}

} // namespace

Task<SelfTestLeftovers::Outcome> SelfTestLeftovers::removeLeftovers(Seams seams) {
    // A claimed journal belongs to a run still going on in this process, and its clips must not be
    // removed under it.
    if (SelfTestJournal::isHeldByThisProcess(seams.journalPath)) co_return Outcome::nothingLeft;
    std::optional<SelfTestJournal::Contents> journal;
    try {
        journal = SelfTestJournal::read(seams.journalPath);
    } catch (const std::exception& error) {
        journalLogger().error("A self-test journal was left but cannot be read ({}); it is kept", {pub(error.what())});
        co_return Outcome::kept;
    }
    if (!journal) co_return Outcome::nothingLeft;

    // From here a failed or unavailable step only clears this flag and the later steps still run,
    // so one sweep undoes as much as it can.
    bool everythingUndone = true;
    std::int64_t removed = 0;
    if (journal->marker) {
        if (!isRunMarker(*journal->marker) || !seams.clipsHolding || !seams.removeClipPermanently) {
            everythingUndone = false;
        } else {
            for (VelmoraItem clip : seams.clipsHolding(*journal->marker)) {
                if (removalsInFlight().contains(clip.id)) {
                    // The other sweep may yet fail to remove this clip, so this one can't report
                    // everything as undone.
                    everythingUndone = false;
                    continue;
                }
                const std::string id = clip.id;
                // Nothing suspends between the check above and this insert, so two sweeps on the
                // main executor can't both take the same clip. The id is copied first because clip
                // is moved into the removal.
                removalsInFlight().insert(id);
                auto removal = seams.removeClipPermanently(std::move(clip));
                const bool gone = co_await std::move(removal);
                removalsInFlight().erase(id);
                if (gone) {
                    ++removed;
                } else {
                    everythingUndone = false;
                }
            }
        }
    }
    for (const auto& [key, id] : journal->notes) {
        // These notes name clips by id, so a clip that has already left the list, and which the
        // marker search can't find, is still erased from Recently Deleted.
        if (!key.starts_with(runClipNotePrefix)) continue;
        if (!seams.eraseFromRecentlyDeleted) {
            everythingUndone = false;
            continue;
        }
        auto erasing = seams.eraseFromRecentlyDeleted(id);
        if (!co_await std::move(erasing)) everythingUndone = false;
    }
    if (seams.sweepKeys) {
        // Gets all the notes, including the clip notes handled above, and returns no result, so it
        // can't mark the sweep as incomplete.
        seams.sweepKeys(journal->notes);
    } else {
        everythingUndone = false;
    }
    // The journal is written before the run's first change, so nothing the run made is older.
    std::error_code timeError;
    const auto writtenAt = std::filesystem::last_write_time(seams.journalPath, timeError);
    if (!seams.removeOrphanPayloads || timeError) {
        everythingUndone = false;
    } else {
        auto sweeping = seams.removeOrphanPayloads(writtenAt);
        if (!co_await std::move(sweeping)) everythingUndone = false;
    }
    if (!everythingUndone) {
        journalLogger().error("An interrupted self-test run's leftovers were not all undone ({} clip(s) removed); "
                              "its journal is kept for the next start",
                              {pub(removed)});
        co_return Outcome::kept;
    }
    // This object has written nothing and is used only to delete the file. If that fails the
    // outcome is kept, and a later sweep goes through the same steps again.
    SelfTestJournal owner(seams.journalPath);
    if (!owner.remove()) co_return Outcome::kept;
    journalLogger().notice("Undid an interrupted self-test run: {} clip(s) removed, {} note(s) swept",
                           {pub(removed), pub(static_cast<std::int64_t>(journal->notes.size()))});
    co_return Outcome::undone;
}

} // namespace velmora
