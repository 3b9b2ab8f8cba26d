#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/search/FacetedQuery.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// An in-memory trigram index over an ordered list of clips (a corpus), which
// knows clips only by their position in that list. It answers which clips could
// contain a free text; the caller checks each candidate with the parsed query.
//
// A trigram is three consecutive characters (grapheme clusters) of lower-cased
// text. Each trigram's positions are kept delta-coded in unsigned LEB128.
//
// The index holds fragments of clip text in clear: it lives in memory only and
// is cleared when the vault locks. The finished tables form one immutable
// snapshot; clear() swaps in an empty one, so a search running on another
// thread sees either the whole index or the empty one, and the old tables go
// when the last such search ends.
class UnlockScopedKeywordIndex {
public:
    using Postings = std::unordered_map<std::string, Bytes>;
    using Predicate = std::function<bool(const VelmoraItem&)>;

    // The searchable fields of one clip, as the history store's overview holds
    // them. Only the first 5000 characters of `searchableText` count.
    struct Overview {
        std::string previewText;
        std::optional<std::string> title;
        std::optional<std::string> note;
        std::optional<std::string> linkTitle;
        std::string searchableText;
    };
    static constexpr std::size_t overviewSearchableLimit = 5000;
    static constexpr std::size_t reservedTrigramsPerItem = 8;
    static constexpr std::size_t maxReservedTrigrams = 250000;

    UnlockScopedKeywordIndex();
    ~UnlockScopedKeywordIndex();
    UnlockScopedKeywordIndex(const UnlockScopedKeywordIndex&) = delete;
    UnlockScopedKeywordIndex& operator=(const UnlockScopedKeywordIndex&) = delete;

    // Builds the index of a list of loaded clips, replacing everything it held.
    void rebuild(const std::vector<VelmoraItem>& items, std::size_t scannableContentLimit);
    // The same, with the clips' fingerprint(items) already worked out.
    void rebuild(const std::vector<VelmoraItem>& items, std::size_t scannableContentLimit, std::uint64_t fingerprint);

    // A build driven by the caller, one stored clip at a time: beginBuild (which
    // clears the index and sizes the raw table), indexOverview for each entry,
    // then finishRebuild. Entries may come in any order of positions; runs of
    // increasing positions are cheapest (a list that went down is sorted once,
    // when the build ends).
    void beginBuild(std::size_t itemCount, std::uint64_t fingerprint);
    // `overview` is any record with the fields of Overview (the history store's
    // overview of a stored clip included).
    template <typename AnyOverview = Overview>
    void indexOverview(const AnyOverview& overview, const std::vector<std::string>& imageLabels,
                       const std::optional<std::string>& sourceApplication, std::uint32_t itemIndex) {
        indexFields(overview.previewText, overview.title, overview.note, overview.linkTitle, overview.searchableText,
                    imageLabels, sourceApplication, itemIndex);
    }
    // Within a build: takes the lists of `older` over, each of its positions p
    // becoming `newPositions[p]`, or left out where that is `notCarried` (or p is
    // past its end). The positions kept must increase with p, and none of them may
    // be indexed in this build as well: the lists are merged when the build ends.
    // False, and nothing taken, unless `older` holds an index of `olderItemCount`
    // clips at the moment of the call (it may have been cleared meanwhile).
    static constexpr std::uint32_t notCarried = UINT32_MAX;
    bool carryOver(const UnlockScopedKeywordIndex& older, std::size_t olderItemCount,
                   std::vector<std::uint32_t> newPositions);
    void finishRebuild();

    void clear();

    // Of the finished index.
    std::size_t itemCount() const;
    std::uint64_t fingerprint() const;
    std::size_t trigramCount() const;
    // The bytes of all compressed posting lists.
    std::size_t compressedBytes() const;

    // The positions that may contain `freeText`, ascending; every position
    // below `corpusCount` when the free text has fewer than 3 characters.
    std::vector<std::size_t> candidatePositions(std::string_view freeText, std::size_t corpusCount) const;

    // At most `maxVisible` clips of `items` (the list the index was built from)
    // that match the query and the predicate, in list order.
    std::vector<VelmoraItem> search(
        const std::vector<VelmoraItem>& items, std::string_view query, std::size_t maxVisible,
        std::size_t scannableContentLimit, const Predicate& matching = nullptr,
        const FacetedQuery::MatchContext& context = FacetedQuery::MatchContext::current()) const;

    static std::uint64_t fingerprint(const std::vector<VelmoraItem>& items);
    static std::vector<std::size_t> orderedCandidates(const Postings& postings, std::size_t itemCount,
                                                      std::string_view needle);
    static Bytes compress(std::vector<std::uint32_t> positions);
    static std::vector<std::uint32_t> decompress(std::span<const std::uint8_t> bytes);
    static bool binarySearch(const std::vector<std::uint32_t>& sorted, std::uint32_t target);

private:
    struct Snapshot {
        Postings postings;
        std::size_t itemCount = 0;
        std::uint64_t fingerprint = 0;
    };
    class RawPostings;

    std::shared_ptr<const Snapshot> snapshot() const;
    void publish(std::shared_ptr<const Snapshot> next);
    void indexHaystack(std::string_view text, std::uint32_t position);
    void indexFields(std::string_view previewText, const std::optional<std::string>& title,
                     const std::optional<std::string>& note, const std::optional<std::string>& linkTitle,
                     std::string_view searchableText, const std::vector<std::string>& imageLabels,
                     const std::optional<std::string>& sourceApplication, std::uint32_t itemIndex);

    mutable Mutex snapshotMutex_;
    std::shared_ptr<const Snapshot> snapshot_ GUARDED_BY(snapshotMutex_);
    // Build state, touched only by the one thread that builds.
    std::unique_ptr<RawPostings> raw_;
    std::size_t pendingItemCount_ = 0;
    std::uint64_t pendingFingerprint_ = 0;
    std::shared_ptr<const Snapshot> carried_;
    std::vector<std::uint32_t> carriedPositions_;
};

} // namespace velmora
