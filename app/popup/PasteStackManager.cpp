/*
 * Keeps the queue of clips waiting to be pasted, stored oldest first, beside a list of marks that
 * tells one queueing of a clip from a later one. Each change prepares both lists in step and
 * passes them to `replace`, which stores the marks and publishes the entries. A paste of the whole
 * stack takes a batch first and hands it to `removeBatch` when done, so the queue may change in
 * between. The paste order is read from the defaults at each paste and never alters the stored
 * order.
 */
#include "app/popup/PasteStackManager.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <unordered_set>

namespace velmora {

PasteStackManager::PasteStackManager(UserDefaults& defaults) : defaults_(defaults) {}

bool PasteStackManager::newestFirst() const { return defaults_.boolForKey(newestFirstKey); }

void PasteStackManager::replace(std::vector<Entry> queued, std::vector<std::uint64_t> marks) {
    // Marks are stored before the entries are published, so code reacting to the new queue finds
    // marks that match it by index.
    marks_ = std::move(marks);
    logger_.debug("Paste stack holds {} clip(s)", {pub(queued.size())});
    entries.set(std::move(queued));
}

void PasteStackManager::append(const std::string& id, const std::string& preview) {
    const std::string cut = Text::prefix(preview, maxPreviewCharacters);
    auto queued = entries.get();
    auto marks = marks_;
    // Walking backwards keeps the indices still to be visited valid after an erase.
    for (std::size_t i = queued.size(); i-- > 0;) {
        if (queued[i].id != id) continue;
        queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(i));
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(i));
    }
    queued.push_back({id, cut});
    // A clip queued again gets a new mark as well, so a batch taken earlier no longer covers it.
    marks.push_back(nextMark_++);
    if (queued.size() > maxEntries) {
        // With 50 entries queued, a new clip makes 51 and `excess` is 1, so the oldest goes.
        const auto excess = static_cast<std::ptrdiff_t>(queued.size() - maxEntries);
        queued.erase(queued.begin(), queued.begin() + excess);
        marks.erase(marks.begin(), marks.begin() + excess);
    }
    // The depth is read before the move below takes the list away.
    const auto depth = static_cast<std::int64_t>(queued.size());
    replace(std::move(queued), std::move(marks));
    appends_.pasteStackDidAppend({depth, cut});
}

void PasteStackManager::remove(const std::string& id) {
    auto queued = entries.get();
    auto marks = marks_;
    bool found = false;
    for (std::size_t i = queued.size(); i-- > 0;) {
        if (queued[i].id != id) continue;
        found = true;
        queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(i));
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // An unknown id publishes nothing.
    if (found) replace(std::move(queued), std::move(marks));
}

void PasteStackManager::setEntries(std::vector<Entry> replacement) {
    // Walk from the newest: the last place of a clip wins, and the newest are kept.
    std::vector<Entry> kept;
    std::unordered_set<std::string> seen;
    // Given A, B, A, the walk keeps A, then B, and the reversal below yields B, A.
    for (auto it = replacement.rbegin(); it != replacement.rend() && kept.size() < maxEntries; ++it) {
        if (!seen.insert(it->id).second) continue;
        kept.push_back({it->id, Text::prefix(it->preview, maxPreviewCharacters)});
    }
    std::reverse(kept.begin(), kept.end());
    if (kept.size() < replacement.size()) {
        logger_.notice("The paste stack keeps {} of {} entries it was given",
                       {pub(kept.size()), pub(replacement.size())});
    }
    // Every entry gets a fresh mark, even one that was queued before, so a batch taken before this
    // call removes none of them.
    std::vector<std::uint64_t> marks;
    marks.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) marks.push_back(nextMark_++);
    replace(std::move(kept), std::move(marks));
}

PasteStackManager::Batch PasteStackManager::batchForPasteAll() const {
    Batch batch{entries.get(), marks_};
    if (newestFirst()) {
        // Entries and marks are reversed together so each entry keeps its own mark; the queue
        // itself stays untouched.
        std::reverse(batch.entries.begin(), batch.entries.end());
        std::reverse(batch.marks.begin(), batch.marks.end());
    }
    return batch;
}

void PasteStackManager::removeBatch(const Batch& batch) {
    // Matching is by mark, not by clip id: if a batch holds marks 1 and 2 and its first clip is
    // queued again under mark 3, that clip stays.
    const std::unordered_set<std::uint64_t> taken(batch.marks.begin(), batch.marks.end());
    auto queued = entries.get();
    std::vector<Entry> keptEntries;
    std::vector<std::uint64_t> keptMarks;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        if (taken.count(marks_[i]) != 0) continue;
        keptEntries.push_back(std::move(queued[i]));
        keptMarks.push_back(marks_[i]);
    }
    replace(std::move(keptEntries), std::move(keptMarks));
}

std::string PasteStackManager::safePreview(const VelmoraItem& item) {
    const bool markedSensitive = item.metadata && item.metadata->hasSensitiveData.value_or(false);
    // Content without the sensitive flag is scanned, and either scanner's finding is enough to
    // withhold the ordinary preview.
    if (!markedSensitive && (item.content.empty() || (!SecretScanner::firstContentFinding(item.content) &&
                                                      !SecretScanner::registryFinding(item.content)))) {
        return item.preview.text;
    }
    std::string redacted = SecretRedactor::redactedPreview(item.content);
    // An unchanged result means nothing was redacted, and returning it would show the content in
    // full, so the mask stands in.
    if (redacted != item.content) return redacted;
    return std::string(PreviewMask::text);
}

std::optional<PasteStackManager::Entry> PasteStackManager::popNext() {
    auto queued = entries.get();
    if (queued.empty()) return std::nullopt;
    auto marks = marks_;
    // The newest entry is the last one: with three queued, newest first takes index 2, otherwise
    // index 0.
    const std::size_t index = newestFirst() ? queued.size() - 1 : 0;
    Entry next = queued[index];
    queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(index));
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(index));
    replace(std::move(queued), std::move(marks));
    return next;
}

void PasteStackManager::removeAll() { setEntries({}); }

std::size_t PasteStackManager::count() const { return entries.get().size(); }

bool PasteStackManager::isRecording() const { return recording.get(); }

void PasteStackManager::setRecording(bool on) {
    recording.set(on);
    logger_.info("Paste stack recording {}", {pub(on ? "on" : "off")});
    // Switching off counts as use just as switching on does. Without a connected callback the
    // notice is logged once per manager, not at each switch.
    if (recordFeatureUsed_) {
        recordFeatureUsed_();
    } else if (!toldTipMissing_) {
        toldTipMissing_ = true;
        logger_.notice("The multi-clip tip is not connected: its record of use is skipped");
    }
}

} // namespace velmora
