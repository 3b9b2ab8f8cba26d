/*
 * Turns rows of the history index into the clip items the list holds, at three depths of
 * knowledge: the row alone, the row with its stored overview, or the row with its payload read.
 * Each path first copies the row's own fields, then fills in preview, content and titles, and last
 * lays the row's category, source and origin over metadata kept elsewhere. Marking a clip
 * sensitive and registering its text as a secret come after that, because they work on the content
 * and metadata already set. The functions keep no state between calls; lookups, preview making and
 * secret registration come in as callables.
 */
#include "app/history/HistoryRowItems.hpp"

#include "app/model/PaddedOriginDeviceID.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Five MiB (5 × 1,048,576). The comparison is strict, so a row of exactly this size does not count
// as large.
constexpr std::int64_t largeRowBytes = 5'242'880;
// Counted in characters, not bytes. It is both where plainPreview cuts and the length from which
// previewLooksCut suspects a cut, so changing it also changes how overviews without a truncation
// flag are judged.
constexpr std::size_t plainPreviewCharacters = 200;

bool has(const std::vector<ClipboardContentType>& types, ClipboardContentType type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The set drops duplicates and the row's order, so code that needs the first type as listed has to
// read the row's vector instead.
ClipboardContentTypeSet asSet(const std::vector<ClipboardContentType>& types) {
    ClipboardContentTypeSet set;
    for (const auto type : types) set.insert(type);
    return set;
}

// Shared by every path that builds an item, so a new row field added here reaches all of them. The
// row's checksum fills both checksum and contentHash, and isSecure is set whatever the row says.
void copyRowFields(const ClipboardHistoryMetadata& row, VelmoraItem& item) {
    item.id = row.id;
    item.contentTypes = asSet(row.contentTypes);
    item.timestamp = row.timestamp;
    item.size = row.size;
    item.accessCount = row.accessCount;
    item.checksum = row.checksum;
    item.lastAccessed = row.lastAccessed;
    item.isPinned = row.isPinned;
    item.pinnedAt = row.pinnedAt;
    item.syncRevision = row.syncRevision;
    item.contentModifiedAt = row.contentModifiedAt;
    item.edit = row.edit;
    item.kind = row.kind;
    item.isSecure = true;
    item.contentHash = row.checksum;
}

// Whether the preview of an overview that does not say (rows written before it always said) was
// cut from a longer text: a cut preview is as long as previews are cut. A shorter one is the whole
// preview even where the text is longer, as a link's is (the link alone, ahead of the words after it).
bool previewLooksCut(const HistoryStoreOverview& overview) {
    // With a 450-character text, a 200-character preview counts as cut and a 40-character one does
    // not. A text of exactly 200 characters shown whole is not cut either, since the preview is
    // then no shorter than the text.
    const std::size_t previewCharacters = Text::characterCount(overview.previewText);
    return previewCharacters >= plainPreviewCharacters &&
           previewCharacters < Text::characterCount(overview.searchableText);
}

// What a row stands for before its payload is read: its kind and a size.
std::string deferredRowPreviewText(bool isFile, std::int64_t bytes) {
    // takeImageByteCount recognises a placeholder by comparing against this exact string, so the
    // wording must be produced only here.
    return std::string(isFile ? "File" : "Image") + " \u2014 " + ByteCountFormatter::format(bytes);
}

} // namespace

// Matches the preview deferredItem gave the item, as types and size were copied from the row. Once
// takeImageByteCount has put the image's own size in the preview, the two can differ.
std::string HistoryRowItems::deferredPreviewText(const VelmoraItem& item) {
    return deferredRowPreviewText(item.contentTypes.contains(ClipboardContentType::file), item.size);
}

// One text-bearing type is enough: a row listing both an image and html carries text.
bool HistoryRowItems::carriesText(const ClipboardHistoryMetadata& row) {
    using T = ClipboardContentType;
    for (const T type : {T::text, T::code, T::url, T::webLink, T::rtf, T::html, T::richText}) {
        if (has(row.contentTypes, type)) return true;
    }
    return false;
}

bool HistoryRowItems::isLargeWithoutText(const ClipboardHistoryMetadata& row) {
    return row.size > largeRowBytes && !carriesText(row);
}

// The list is a priority order, not the row's: html and image together give image. Types outside
// the list, such as code or url, are reached only when none of these is present, through the first
// member of the set; no types at all give unknown.
ClipboardContentType HistoryRowItems::primaryContentType(const std::vector<ClipboardContentType>& types) {
    using T = ClipboardContentType;
    for (const T type : {T::text, T::image, T::file, T::color, T::rtf, T::html, T::custom}) {
        if (has(types, type)) return type;
    }
    const auto members = asSet(types).members();
    return members.empty() ? T::unknown : members.front();
}

std::optional<ClipboardMetadata> HistoryRowItems::metadataOverlayingCategory(
    const std::optional<ClipboardMetadata>& existing, const ClipboardHistoryMetadata& row,
    ClipboardContentType previewType, const std::optional<std::string>& payloadOriginDeviceID) {
    std::optional<std::string> origin;
    // An authored row gets no origin here. For others the kept metadata wins over the row, and the
    // row over the payload.
    if (!row.isAuthoredRow()) {
        if (existing && existing->originDeviceID) {
            origin = existing->originDeviceID;
        } else if (row.originDeviceID()) {
            origin = row.originDeviceID();
        } else {
            origin = payloadOriginDeviceID;
        }
        origin = PaddedOriginDeviceID::normalize(origin);
    }
    const bool categoryGap = row.category && (!existing || !existing->category);
    const bool sourceGap = row.sourceApplication() && (!existing || !existing->sourceApplication);
    const bool bundleGap = row.sourceBundleIdentifier() && (!existing || !existing->sourceBundleIdentifier);
    // When the row has nothing to add, the kept metadata is returned untouched, and stays absent
    // if there was none, so a row with no category, source or origin does not gain an empty
    // record.
    if (!categoryGap && !sourceGap && !bundleGap && (!origin || (existing && existing->originDeviceID))) {
        return existing;
    }
    // The row fills gaps only: a kept category "Work" stays even when the row says "Home".
    auto pick = [](const std::optional<std::string>& mine, const std::optional<std::string>& fallback) {
        return mine ? mine : fallback;
    };
    if (existing) {
        return ClipboardMetadata(existing->identifier, existing->contentType, existing->timestamp, existing->size,
                                 existing->checksum, existing->accessCount, existing->lastAccessed,
                                 pick(existing->sourceApplication, row.sourceApplication()),
                                 pick(existing->sourceBundleIdentifier, row.sourceBundleIdentifier()),
                                 pick(existing->category, row.category), existing->language,
                                 existing->hasSensitiveData, origin);
    }
    return ClipboardMetadata(row.id, std::string(rawValue(previewType)), row.timestamp, row.size, row.checksum,
                             row.accessCount, row.lastAccessed, row.sourceApplication(), row.sourceBundleIdentifier(),
                             row.category, std::nullopt, std::nullopt, origin);
}

VelmoraItem HistoryRowItems::deferredItem(const ClipboardHistoryMetadata& row, const StoredMetadata& stored) {
    VelmoraItem item;
    copyRowFields(row, item);
    const bool isFile = has(row.contentTypes, ClipboardContentType::file);
    item.preview.text = deferredRowPreviewText(isFile, row.size);
    item.preview.isTruncated = false;
    // An image type wins wherever it stands in the row. A row that is both file and image
    // therefore has the image type while its text still says File.
    if (has(row.contentTypes, ClipboardContentType::image)) {
        item.preview.type = ClipboardContentType::image;
    } else {
        item.preview.type = row.contentTypes.empty() ? ClipboardContentType::unknown : row.contentTypes.front();
    }
    item.metadata = metadataOverlayingCategory(stored ? stored(row.id) : std::nullopt, row, item.preview.type,
                                               std::nullopt);
    return item;
}

void HistoryRowItems::applyOverviewSensitivity(const HistoryStoreOverview& overview,
                                               const ClipboardHistoryMetadata& row, ClipboardContentType previewType,
                                               VelmoraItem& item, const SecretRegistrar& registerSecret) {
    // Both false and an unstated flag stop here, so an overview can raise the sensitive mark but
    // never lowers one the metadata already has.
    if (overview.hasSensitiveData != true) return;
    if (item.metadata) {
        if (item.metadata->hasSensitiveData != true) {
            ClipboardMetadata& m = *item.metadata;
            m = ClipboardMetadata(m.identifier, m.contentType, m.timestamp, m.size, m.checksum, m.accessCount,
                                  m.lastAccessed, m.sourceApplication, m.sourceBundleIdentifier, m.category,
                                  m.language, true, PaddedOriginDeviceID::normalize(m.originDeviceID));
        }
    } else {
        item.metadata = ClipboardMetadata(
            row.id, std::string(rawValue(previewType)), row.timestamp, row.size, row.checksum, row.accessCount,
            row.lastAccessed, row.sourceApplication(), row.sourceBundleIdentifier(), row.category, std::nullopt, true,
            row.isAuthoredRow() ? std::nullopt : PaddedOriginDeviceID::normalize(row.originDeviceID()));
    }
    // Runs even when the metadata was already marked. The caller must have set the content before
    // this point, or nothing is registered.
    if (!item.content.empty() && registerSecret) registerSecret(item.content);
}

void HistoryRowItems::markContentMissing(VelmoraItem& item) {
    // The row names itself by its title: the text it would show is not there.
    item.content.clear();
    item.preview.text = contentMissingPreview;
    item.title = contentMissingPreview;
}

VelmoraItem HistoryRowItems::item(const ClipboardHistoryMetadata& given,
                                  const std::optional<HistoryStoreOverview>& overview, bool categoriesForbidden,
                                  const StoredMetadata& stored, const SecretRegistrar& registerSecret) {
    // The category is stripped from the row here and from the kept metadata in storedFor. Both are
    // needed, since metadataOverlayingCategory would otherwise bring it back from whichever still
    // had it.
    const ClipboardHistoryMetadata row = categoriesForbidden ? given.withCategory(std::nullopt) : given;
    auto storedFor = [&](const std::string& id) {
        auto metadata = stored ? stored(id) : std::nullopt;
        if (metadata && categoriesForbidden) metadata = metadata->withCategory(std::nullopt);
        return metadata;
    };
    if (!overview) return deferredItem(row, storedFor);
    VelmoraItem item;
    copyRowFields(row, item);
    item.preview.text = overview->previewText;
    // The stored flag decides when there is one; the guess from lengths serves only rows without
    // it.
    item.preview.isTruncated = overview->isPreviewTruncated.value_or(previewLooksCut(*overview));
    item.preview.type = primaryContentType(row.contentTypes);
    item.preview.imageByteCount = overview->imageByteCount;
    item.content = overview->searchableText;
    item.title = overview->title;
    item.note = overview->note;
    item.linkTitle = overview->linkTitle;
    item.metadata = metadataOverlayingCategory(storedFor(row.id), row, item.preview.type, std::nullopt);
    applyOverviewSensitivity(*overview, row, item.preview.type, item, registerSecret);
    return item;
}

ClipboardPreview HistoryRowItems::plainPreview(const ClipboardData& payload) {
    ClipboardPreview preview;
    preview.type = payload.primaryContentType();
    if (payload.text) {
        const std::string trimmed = Text::trimmingSpacesAndNewlines(*payload.text);
        preview.text = Text::prefix(trimmed, plainPreviewCharacters);
        // Both strings are measured in bytes, which is sound because one is a prefix of the other.
        // Trimmed whitespace alone does not count as truncation.
        preview.isTruncated = preview.text.size() < trimmed.size();
    } else {
        preview.text = std::string(rawValue(preview.type));
    }
    if (payload.image) preview.imageByteCount = static_cast<std::int64_t>(payload.image->size());
    return preview;
}

bool HistoryRowItems::learnsImageByteCount(const VelmoraItem& item, const ClipboardData& payload) {
    if (!payload.image || !item.contentTypes.contains(ClipboardContentType::image)) return false;
    // An item with no count yet compares unequal to any size, so it too has something to learn,
    // even from an image of zero bytes.
    return item.preview.imageByteCount != static_cast<std::int64_t>(payload.image->size());
}

void HistoryRowItems::takeImageByteCount(VelmoraItem& item, const ClipboardData& payload) {
    if (!payload.image) return;
    const auto bytes = static_cast<std::int64_t>(payload.image->size());
    const bool isFile = item.contentTypes.contains(ClipboardContentType::file);
    // Decided before the count is set below, since a known count rules out a placeholder. For an
    // image row of 3,000,000 bytes whose image holds 2,400,000, the text is rewritten with the
    // smaller figure; a real preview or a file's text is kept, and only the count changes.
    const bool isPlaceholder =
        !item.preview.imageByteCount && item.preview.text == deferredRowPreviewText(isFile, item.size);
    if (isPlaceholder && !isFile) item.preview.text = deferredRowPreviewText(false, bytes);
    item.preview.imageByteCount = bytes;
}

VelmoraItem HistoryRowItems::rehydratedItem(const ClipboardHistoryMetadata& row, const ClipboardData& payload,
                                            const PreviewMaker& makePreview, const StoredMetadata& stored,
                                            const SecretRegistrar& registerSecret) {
    VelmoraItem item;
    copyRowFields(row, item);
    item.preview = makePreview ? makePreview(payload) : plainPreview(payload);
    // Without text in the payload the preview's text stands in as content, so the preview has to
    // be made first.
    item.content = payload.text ? *payload.text : item.preview.text;
    item.title = payload.title;
    item.linkTitle = payload.linkTitle;
    item.note = payload.note;
    item.contentRuleCategory = payload.contentRuleCategory.label();
    if (payload.ocrResult) item.imageLabels = payload.ocrResult->classificationLabels();
    item.metadata = metadataOverlayingCategory(stored ? stored(row.id) : std::nullopt, row, item.preview.type,
                                               payload.originDeviceID.wrappedValue());
    // A payload marked sensitive is registered outright. Otherwise the text must both come from a
    // browser and look like a password, so ordinary text copied from a browser is not registered.
    if (registerSecret && !item.content.empty()) {
        if (payload.hasSensitiveData == true) {
            registerSecret(item.content);
        } else if (payload.copiedFromBrowser.wrappedValue() == true &&
                   BrowserCopyHeuristic::isPasswordShaped(item.content)) {
            registerSecret(item.content);
        }
    }
    return item;
}

} // namespace velmora
