#include "app/search/UnlockScopedKeywordIndex.hpp"

#include "app/search/SearchText.hpp"
#include "app/search/SeededHasher.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/foundation/ZeroedPages.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

namespace velmora {

namespace {

constexpr std::uint32_t otherKeyFlag = 0x80000000u;

char keywordAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint32_t asciiCode(char a, char b, char c) {
    return (static_cast<std::uint32_t>(a) << 14) | (static_cast<std::uint32_t>(b) << 7) | static_cast<std::uint32_t>(c);
}

bool isSingleASCII(std::string_view character) {
    return character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80;
}

// Reads the variable-length number that starts at `i` (seven bits a byte, the high bit set on
// all but the last) and moves `i` past it. False when the bytes end before the number does.
bool readNumber(std::span<const std::uint8_t> bytes, std::size_t& i, std::uint32_t& value) {
    value = 0;
    int shift = 0;
    int taken = 0;
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i++];
        if (taken < 5) value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        ++taken;
        shift += 7;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

} // namespace

// The lists under construction, kept already in their compressed form: each
// new position is written as its difference from the last one, which gives
// the bytes compress() would make of the whole list. Trigrams of three ASCII
// characters (nearly all of them) find their list through a direct table, the
// others through a map. Positions are queued and written in batches grouped
// by list, so that a list's end is touched once per batch rather than once
// per clip: the lists are far larger than the processor's caches.
class UnlockScopedKeywordIndex::RawPostings {
public:
    explicit RawPostings(std::size_t reserve) : asciiSlots_(std::size_t{1} << 21) {
        lists_.reserve(reserve);
        keys_.reserve(reserve);
    }

    void addASCII(std::uint32_t code, std::uint32_t position) {
        std::uint32_t& slot = asciiSlots_[code];
        if (slot == 0) slot = newList(code);
        queue(slot - 1, position);
    }

    void addOther(std::string_view trigram, std::uint32_t position) {
        auto [found, inserted] = otherSlots_.try_emplace(std::string(trigram), 0);
        if (inserted) {
            otherKeys_.push_back(found->first);
            found->second = newList(otherKeyFlag | static_cast<std::uint32_t>(otherKeys_.size() - 1));
        }
        queue(found->second - 1, position);
    }

    // Moves every list into `postings`, releasing each one as it goes.
    void drainInto(Postings& postings) {
        flush();
        pendingLists_ = {};
        pendingPositions_ = {};
        lastQueued_ = {};
        asciiSlots_ = {};
        otherSlots_ = {};
        postings.reserve(lists_.size());
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            Bytes bytes = std::move(lists_[i].bytes);
            if (lists_[i].hasRuns) bytes = compress(mergedRuns(bytes));
            lists_[i] = {};
            bytes.shrink_to_fit();
            postings.emplace(keyOf(keys_[i]), std::move(bytes));
        }
        lists_ = {};
        keys_ = {};
        otherKeys_ = {};
    }

private:
    struct List {
        Bytes bytes;
        std::uint32_t last = 0;
        // Some position came below the one before it: the bytes hold several runs.
        bool hasRuns = false;
    };

    // Queued positions written at a time: large enough that each list's end is
    // touched a few times per build, small enough that the queues (and the
    // sorted copy of them) stay under a MiB while a 100,000-clip index is built.
    static constexpr std::size_t batchSize = std::size_t{1} << 16;

    std::uint32_t newList(std::uint32_t key) {
        lists_.emplace_back();
        keys_.push_back(key);
        lastQueued_.push_back(0);
        return static_cast<std::uint32_t>(lists_.size());
    }

    void queue(std::uint32_t list, std::uint32_t position) {
        // Position + 1, so that 0 means nothing queued yet.
        if (lastQueued_[list] == position + 1) return;
        lastQueued_[list] = position + 1;
        pendingLists_.push_back(list);
        pendingPositions_.push_back(position);
        if (pendingLists_.size() >= batchSize) flush();
    }

    // Writes the queued positions, list by list, in the order they were queued.
    void flush() {
        if (pendingLists_.empty()) return;
        starts_.assign(lists_.size() + 1, 0);
        for (std::uint32_t list : pendingLists_) ++starts_[list + 1];
        for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
        sorted_.resize(pendingLists_.size());
        cursor_.assign(starts_.begin(), starts_.end() - 1);
        for (std::size_t i = 0; i < pendingLists_.size(); ++i)
            sorted_[cursor_[pendingLists_[i]]++] = pendingPositions_[i];
        for (std::size_t list = 0; list < lists_.size(); ++list) {
            for (std::uint32_t i = starts_[list]; i < starts_[list + 1]; ++i) {
                append(static_cast<std::uint32_t>(list), sorted_[i]);
            }
        }
        pendingLists_.clear();
        pendingPositions_.clear();
    }

    static void writeNumber(Bytes& out, std::uint32_t value) {
        while (value >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }

    // A list grows by a quarter rather than doubling: the lists under construction are the
    // build's peak, and doubled buffers left a third of them unused on average.
    static void roomForANumber(Bytes& bytes) {
        if (bytes.capacity() - bytes.size() >= 6) return;
        bytes.reserve(bytes.size() + std::max<std::size_t>(16, bytes.size() / 4));
    }

    void append(std::uint32_t index, std::uint32_t position) {
        List& list = lists_[index];
        if (position != list.last || list.bytes.empty()) roomForANumber(list.bytes);
        if (list.bytes.empty()) {
            writeNumber(list.bytes, position);
        } else if (position == list.last) {
            return; // a clip is listed once per trigram however many haystacks hold it
        } else if (position > list.last) {
            writeNumber(list.bytes, position - list.last);
        } else {
            // A position below the last one starts a new run: a zero (a difference
            // never written otherwise) and the position itself. The runs are merged
            // when the lists are drained.
            list.bytes.push_back(0);
            writeNumber(list.bytes, position);
            list.hasRuns = true;
        }
        list.last = position;
    }

    // The positions of a list written in runs, ascending and each once.
    static std::vector<std::uint32_t> mergedRuns(const Bytes& bytes) {
        std::vector<std::uint32_t> positions;
        positions.reserve(bytes.size());
        std::uint32_t running = 0;
        bool absolute = true;
        for (std::size_t i = 0; i < bytes.size();) {
            std::uint32_t value = 0;
            int shift = 0;
            while (i < bytes.size()) {
                const std::uint8_t byte = bytes[i++];
                value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
                shift += 7;
                if ((byte & 0x80) == 0) break;
            }
            if (!absolute && value == 0) {
                absolute = true;
                continue;
            }
            running = absolute ? value : running + value;
            absolute = false;
            positions.push_back(running);
        }
        if (positions.empty()) return positions;
        const std::uint32_t top = *std::max_element(positions.begin(), positions.end());
        if (positions.size() >= top / 256) {
            // A bit per position sorts them in one pass over a table of the highest's size.
            std::vector<std::uint64_t> bits(top / 64 + 1, 0);
            for (const std::uint32_t position : positions) bits[position / 64] |= std::uint64_t{1} << (position % 64);
            positions.clear();
            for (std::size_t word = 0; word < bits.size(); ++word) {
                for (std::uint64_t left = bits[word]; left != 0; left &= left - 1) {
                    positions.push_back(static_cast<std::uint32_t>(word * 64 + std::countr_zero(left)));
                }
            }
        } else {
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        }
        return positions;
    }

    std::string keyOf(std::uint32_t key) const {
        if (key & otherKeyFlag) return otherKeys_[key & ~otherKeyFlag];
        return {static_cast<char>((key >> 14) & 0x7F), static_cast<char>((key >> 7) & 0x7F),
                static_cast<char>(key & 0x7F)};
    }

    // List number + 1, 0 for none; of the 2^21 codes a build meets a few thousand.
    ZeroedPages asciiSlots_;
    std::unordered_map<std::string, std::uint32_t> otherSlots_;
    std::vector<List> lists_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::string> otherKeys_;
    std::vector<std::uint32_t> lastQueued_;
    std::vector<std::uint32_t> pendingLists_;
    std::vector<std::uint32_t> pendingPositions_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> cursor_;
    std::vector<std::uint32_t> sorted_;
};

UnlockScopedKeywordIndex::UnlockScopedKeywordIndex() : snapshot_(std::make_shared<const Snapshot>()) {}

UnlockScopedKeywordIndex::~UnlockScopedKeywordIndex() = default;

std::shared_ptr<const UnlockScopedKeywordIndex::Snapshot> UnlockScopedKeywordIndex::snapshot() const {
    MutexLock lock(snapshotMutex_);
    return snapshot_;
}

void UnlockScopedKeywordIndex::publish(std::shared_ptr<const Snapshot> next) {
    std::shared_ptr<const Snapshot> previous;
    {
        MutexLock lock(snapshotMutex_);
        previous = std::exchange(snapshot_, std::move(next));
    }
    // `previous` is freed here, outside the lock, unless a search still holds it.
}

std::size_t UnlockScopedKeywordIndex::itemCount() const { return snapshot()->itemCount; }
std::uint64_t UnlockScopedKeywordIndex::fingerprint() const { return snapshot()->fingerprint; }
std::size_t UnlockScopedKeywordIndex::trigramCount() const { return snapshot()->postings.size(); }

std::size_t UnlockScopedKeywordIndex::compressedBytes() const {
    std::size_t total = 0;
    for (const auto& [trigram, bytes] : snapshot()->postings) total += bytes.size();
    return total;
}

void UnlockScopedKeywordIndex::clear() {
    const bool heldData = raw_ != nullptr || !snapshot()->postings.empty();
    raw_.reset();
    carried_.reset();
    carriedPositions_ = {};
    pendingItemCount_ = 0;
    pendingFingerprint_ = 0;
    publish(std::make_shared<const Snapshot>());
    if (heldData) handFreedMemoryBack();
}

void UnlockScopedKeywordIndex::beginBuild(std::size_t itemCount, std::uint64_t fingerprint) {
    clear();
    pendingItemCount_ = itemCount;
    pendingFingerprint_ = fingerprint;
    raw_ = std::make_unique<RawPostings>(std::min(reservedTrigramsPerItem * itemCount, maxReservedTrigrams));
}

void UnlockScopedKeywordIndex::indexHaystack(std::string_view text, std::uint32_t position) {
    if (!raw_) raw_ = std::make_unique<RawPostings>(0);
    if (SearchText::isASCII(text) && text.find('\r') == std::string_view::npos) {
        if (text.size() < 3) return;
        char a = keywordAsciiLower(text[0]);
        char b = keywordAsciiLower(text[1]);
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char c = keywordAsciiLower(text[i]);
            raw_->addASCII(asciiCode(a, b, c), position);
            a = b;
            b = c;
        }
        return;
    }
    const std::string lower = SearchText::lowercased(text);
    const std::vector<std::string_view> characters = SearchText::characters(lower);
    if (characters.size() < 3) return;
    std::string trigram;
    for (std::size_t i = 0; i + 3 <= characters.size(); ++i) {
        if (isSingleASCII(characters[i]) && isSingleASCII(characters[i + 1]) && isSingleASCII(characters[i + 2])) {
            raw_->addASCII(asciiCode(characters[i][0], characters[i + 1][0], characters[i + 2][0]), position);
            continue;
        }
        trigram.assign(characters[i]);
        trigram.append(characters[i + 1]);
        trigram.append(characters[i + 2]);
        raw_->addOther(trigram, position);
    }
}

void UnlockScopedKeywordIndex::indexFields(std::string_view previewText, const std::optional<std::string>& title,
                                           const std::optional<std::string>& note,
                                           const std::optional<std::string>& linkTitle, std::string_view searchableText,
                                           const std::vector<std::string>& imageLabels,
                                           const std::optional<std::string>& sourceApplication,
                                           std::uint32_t itemIndex) {
    const std::string_view preview = previewText;
    const std::string_view searchable = SearchText::prefix(searchableText, overviewSearchableLimit);
    indexHaystack(preview, itemIndex);
    if (searchable != preview) indexHaystack(searchable, itemIndex);
    for (const auto* field : {&title, &note, &linkTitle}) {
        if (*field && !(*field)->empty() && **field != preview) indexHaystack(**field, itemIndex);
    }
    for (const std::string& label : imageLabels) {
        if (!label.empty() && label != preview) indexHaystack(label, itemIndex);
    }
    if (sourceApplication && !sourceApplication->empty() && *sourceApplication != preview) {
        indexHaystack(*sourceApplication, itemIndex);
    }
}

bool UnlockScopedKeywordIndex::carryOver(const UnlockScopedKeywordIndex& older, std::size_t olderItemCount,
                                         std::vector<std::uint32_t> newPositions) {
    // The snapshot taken here is the one carried, whatever happens to `older` after.
    std::shared_ptr<const Snapshot> taken = older.snapshot();
    if (olderItemCount == 0 || taken->itemCount != olderItemCount) return false;
    carried_ = std::move(taken);
    carriedPositions_ = std::move(newPositions);
    return true;
}

namespace {

// A run of carried positions that all move by the same amount: old positions
// [from, until) become p + by. Positions outside every run are left out.
struct CarriedRun {
    std::uint32_t from = 0;
    std::uint32_t until = 0;
    std::int64_t by = 0;
};

// The runs of `newPositions`, in increasing order of old positions. A copy into
// the history makes two or three of them (the rows above it, the rows below it).
std::vector<CarriedRun> carriedRuns(const std::vector<std::uint32_t>& newPositions) {
    std::vector<CarriedRun> runs;
    for (std::size_t p = 0; p < newPositions.size(); ++p) {
        const std::uint32_t renamed = newPositions[p];
        if (renamed == UnlockScopedKeywordIndex::notCarried) continue;
        const std::int64_t by = static_cast<std::int64_t>(renamed) - static_cast<std::int64_t>(p);
        if (!runs.empty() && runs.back().until == p && runs.back().by == by) {
            ++runs.back().until;
        } else {
            runs.push_back({static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(p + 1), by});
        }
    }
    return runs;
}

void writeNumber(Bytes& out, std::uint32_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// The list `bytes` with its positions moved by `runs` (those of no run left
// out) and the positions of `inserted` (ascending, none of them a moved one)
// added: the bytes compress() would make of the resulting positions. Within a
// run the differences between neighbours do not change, so their bytes are
// copied as they stand rather than decoded into a list and written again;
// past the last insertion, in a run that reaches the end of the old table,
// the rest of the list is copied at once.
Bytes carriedList(std::span<const std::uint8_t> bytes, const std::vector<CarriedRun>& runs,
                  std::size_t olderItemCount, std::span<const std::uint32_t> inserted) {
    Bytes out;
    out.reserve(bytes.size() + 5 * inserted.size());
    std::uint32_t last = 0;
    bool any = false;
    const auto emit = [&out, &last, &any](std::uint32_t position) {
        writeNumber(out, any ? position - last : position);
        last = position;
        any = true;
    };
    // Bytes of `bytes` waiting to be copied: differences unchanged by the move.
    std::size_t copyFrom = 0;
    std::size_t copyUntil = 0;
    const auto flush = [&] {
        if (copyUntil > copyFrom) out.insert(out.end(), bytes.begin() + copyFrom, bytes.begin() + copyUntil);
        copyFrom = copyUntil = 0;
    };
    std::size_t run = 0;
    std::size_t nextInserted = 0;
    // Whether the last position written came from the current run, just before this one.
    bool followsInRun = false;
    std::uint32_t running = 0;
    bool first = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        std::uint32_t value = 0;
        const bool complete = readNumber(bytes, i, value);
        if (!complete) break; // cut off by the end: dropped, as decompress drops it
        running = first ? value : running + value;
        first = false;
        const std::uint32_t position = running;
        while (run < runs.size() && position >= runs[run].until) {
            ++run;
            followsInRun = false;
        }
        if (run == runs.size()) break;
        if (position < runs[run].from) {
            followsInRun = false;
            continue;
        }
        const auto renamed = static_cast<std::uint32_t>(static_cast<std::int64_t>(position) + runs[run].by);
        while (nextInserted < inserted.size() && inserted[nextInserted] < renamed) {
            flush();
            emit(inserted[nextInserted++]);
            followsInRun = false;
        }
        if (followsInRun) {
            if (copyUntil == 0) copyFrom = start;
            copyUntil = i;
            last = renamed;
        } else {
            flush();
            emit(renamed);
        }
        followsInRun = true;
        if (nextInserted == inserted.size() && run + 1 == runs.size() && runs[run].until == olderItemCount) {
            // Every later position of the list is in this run: its bytes stand as they are.
            if (copyUntil == 0) copyFrom = i;
            copyUntil = bytes.size();
            break;
        }
    }
    flush();
    while (nextInserted < inserted.size()) emit(inserted[nextInserted++]);
    return out;
}

} // namespace

void UnlockScopedKeywordIndex::finishRebuild() {
    auto next = std::make_shared<Snapshot>();
    next->itemCount = pendingItemCount_;
    next->fingerprint = pendingFingerprint_;
    if (raw_ && pendingItemCount_ >= 1) raw_->drainInto(next->postings);
    raw_.reset();
    if (carried_ && pendingItemCount_ >= 1) {
        const std::vector<CarriedRun> runs = carriedRuns(carriedPositions_);
        const std::size_t olderItemCount = carriedPositions_.size();
        // Each carried list, its positions moved, takes in the positions this build found for its trigram.
        for (const auto& [trigram, bytes] : carried_->postings) {
            auto found = next->postings.find(trigram);
            const std::vector<std::uint32_t> built =
                found == next->postings.end() ? std::vector<std::uint32_t>{} : decompress(found->second);
            Bytes packed = carriedList(bytes, runs, olderItemCount, built);
            if (packed.empty()) continue;
            packed.shrink_to_fit();
            if (found != next->postings.end()) {
                found->second = std::move(packed);
            } else {
                next->postings.emplace(trigram, std::move(packed));
            }
        }
    }
    carried_.reset();
    carriedPositions_ = {};
    publish(std::move(next));
    handFreedMemoryBack();
}

void UnlockScopedKeywordIndex::rebuild(const std::vector<VelmoraItem>& items, std::size_t scannableContentLimit) {
    rebuild(items, scannableContentLimit, fingerprint(items));
}

void UnlockScopedKeywordIndex::rebuild(const std::vector<VelmoraItem>& items, std::size_t scannableContentLimit,
                                       std::uint64_t fingerprint) {
    beginBuild(items.size(), fingerprint);
    for (std::size_t position = 0; position < items.size(); ++position) {
        const VelmoraItem& item = items[position];
        const std::optional<std::string> source =
            item.metadata ? item.metadata->sourceApplication : std::optional<std::string>{};
        indexFields(item.preview.text, item.title, std::nullopt, item.linkTitle,
                    SearchText::prefix(item.content, scannableContentLimit), item.imageLabels, source,
                    static_cast<std::uint32_t>(position));
    }
    finishRebuild();
}

std::uint64_t UnlockScopedKeywordIndex::fingerprint(const std::vector<VelmoraItem>& items) {
    SeededHasher hasher;
    hasher.combine(static_cast<std::uint64_t>(items.size()));
    for (const VelmoraItem& item : items) {
        hasher.combine(std::string_view(item.id));
        hasher.combine(std::string_view(item.checksum));
        hasher.combine(std::string_view(item.preview.text));
        hasher.combine(static_cast<std::uint64_t>(item.content.size()));
        hasher.combineOptional(item.title ? std::optional<std::string_view>(*item.title) : std::nullopt);
        hasher.combineOptional(item.linkTitle ? std::optional<std::string_view>(*item.linkTitle) : std::nullopt);
        hasher.combine(static_cast<std::uint64_t>(item.imageLabels.size()));
        for (const std::string& label : item.imageLabels) hasher.combine(std::string_view(label));
        std::optional<std::string_view> source;
        if (item.metadata && item.metadata->sourceApplication) source = *item.metadata->sourceApplication;
        hasher.combineOptional(source);
    }
    return hasher.finalize();
}

Bytes UnlockScopedKeywordIndex::compress(std::vector<std::uint32_t> positions) {
    Bytes out;
    if (positions.empty()) return out;
    if (!std::is_sorted(positions.begin(), positions.end())) std::sort(positions.begin(), positions.end());
    out.reserve(positions.size() * 2);
    auto write = [&out](std::uint32_t value) {
        while (value >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(value));
    };
    write(positions.front());
    std::uint32_t last = positions.front();
    for (std::size_t i = 1; i < positions.size(); ++i) {
        if (positions[i] == last) continue;
        write(positions[i] - last);
        last = positions[i];
    }
    return out;
}

std::vector<std::uint32_t> UnlockScopedKeywordIndex::decompress(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> positions;
    positions.reserve(bytes.size());
    std::uint32_t running = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t value = 0;
        const bool complete = readNumber(bytes, i, value);
        if (!complete) break; // cut off by the end: dropped
        running = positions.empty() ? value : running + value;
        positions.push_back(running);
    }
    return positions;
}

bool UnlockScopedKeywordIndex::binarySearch(const std::vector<std::uint32_t>& sorted, std::uint32_t target) {
    return std::binary_search(sorted.begin(), sorted.end(), target);
}

std::vector<std::size_t> UnlockScopedKeywordIndex::orderedCandidates(const Postings& postings, std::size_t itemCount,
                                                                     std::string_view needle) {
    const std::string lower = SearchText::lowercased(needle);
    const std::vector<std::string_view> characters = SearchText::characters(lower);
    if (characters.size() < 3) {
        std::vector<std::size_t> all(itemCount);
        for (std::size_t i = 0; i < itemCount; ++i) all[i] = i;
        return all;
    }

    std::vector<const Bytes*> lists;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i + 3 <= characters.size(); ++i) {
        std::string trigram;
        trigram.append(characters[i]).append(characters[i + 1]).append(characters[i + 2]);
        if (std::find(seen.begin(), seen.end(), trigram) != seen.end()) continue;
        auto found = postings.find(trigram);
        if (found == postings.end() || found->second.empty()) return {};
        seen.push_back(std::move(trigram));
        lists.push_back(&found->second);
    }
    // The shortest compressed list stands for the rarest trigram.
    std::stable_sort(lists.begin(), lists.end(), [](const Bytes* a, const Bytes* b) { return a->size() < b->size(); });

    std::vector<std::uint32_t> current = decompress(*lists.front());
    for (std::size_t l = 1; l < lists.size(); ++l) {
        if (current.empty()) return {};
        const std::vector<std::uint32_t> next = decompress(*lists[l]);
        std::vector<std::uint32_t> kept;
        if (current.size() < 128) {
            for (std::uint32_t position : current) {
                if (binarySearch(next, position)) kept.push_back(position);
            }
        } else {
            std::set_intersection(current.begin(), current.end(), next.begin(), next.end(), std::back_inserter(kept));
        }
        current = std::move(kept);
    }
    return std::vector<std::size_t>(current.begin(), current.end());
}

std::vector<std::size_t> UnlockScopedKeywordIndex::candidatePositions(std::string_view freeText,
                                                                      std::size_t corpusCount) const {
    if (SearchText::characterCount(freeText) < 3) {
        std::vector<std::size_t> all(corpusCount);
        for (std::size_t i = 0; i < corpusCount; ++i) all[i] = i;
        return all;
    }
    const auto current = snapshot();
    return orderedCandidates(current->postings, current->itemCount, freeText);
}

std::vector<VelmoraItem> UnlockScopedKeywordIndex::search(const std::vector<VelmoraItem>& items, std::string_view query,
                                                          std::size_t maxVisible, std::size_t scannableContentLimit,
                                                          const Predicate& matching,
                                                          const FacetedQuery::MatchContext& context) const {
    if (maxVisible == 0) return {};
    const FacetedQuery parsed = FacetedQuery::parse(query);
    const auto current = snapshot(); // read once: a clear meanwhile does not change what we see
    std::vector<std::size_t> candidates;
    if (SearchText::characterCount(parsed.freeText) < 3) {
        candidates.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) candidates[i] = i;
    } else {
        candidates = orderedCandidates(current->postings, current->itemCount, parsed.freeText);
    }

    std::vector<VelmoraItem> kept;
    for (std::size_t position : candidates) {
        if (position >= items.size()) continue;
        const VelmoraItem& item = items[position];
        if (!parsed.matches(item, SearchText::prefix(item.content, scannableContentLimit), context)) continue;
        if (matching && !matching(item)) continue;
        kept.push_back(item);
        if (kept.size() >= maxVisible) break;
    }
    return kept;
}

} // namespace velmora
