#pragma once

#include "app/model/ClipboardContentType.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "app/model/VelmoraItem.hpp"
#include "core/history/HistoryStoreOverview.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// How header rows become clips: from the row alone (a placeholder), from the
// row and its sealed overview, or from the row and its opened payload.
struct HistoryRowItems {
    using StoredMetadata = std::function<std::optional<ClipboardMetadata>(const std::string& id)>;
    using PreviewMaker = std::function<ClipboardPreview(const ClipboardData&)>;
    // Tells the secret registry about a text that must stay masked.
    using SecretRegistrar = std::function<void(const std::string& text)>;

    // Text-bearing types: a large row with none of them is not opened at launch.
    static bool carriesText(const ClipboardHistoryMetadata& row);
    // More than 5 MiB and no text-bearing type.
    static bool isLargeWithoutText(const ClipboardHistoryMetadata& row);

    static ClipboardContentType primaryContentType(const std::vector<ClipboardContentType>& types);

    // The stored metadata with the row's category, sources and origin device
    // filled in where it has none; none when there is nothing to say.
    static std::optional<ClipboardMetadata> metadataOverlayingCategory(
        const std::optional<ClipboardMetadata>& existing, const ClipboardHistoryMetadata& row,
        ClipboardContentType previewType, const std::optional<std::string>& payloadOriginDeviceID);

    // What the row of a clip whose payload file is gone shows in place of its preview.
    static constexpr const char* contentMissingPreview = "Content missing";
    // Shows `item` as a clip whose content is missing: its text is emptied and its preview
    // and title give way to contentMissingPreview, so that nothing of it is shown as if it
    // could be pasted.
    static void markContentMissing(VelmoraItem& item);

    // What a clip built from its header row alone shows as its preview: its kind and its row's size.
    static std::string deferredPreviewText(const VelmoraItem& item);
    // A clip built from its header row alone; its payload is not read.
    static VelmoraItem deferredItem(const ClipboardHistoryMetadata& row, const StoredMetadata& stored = {});

    // A clip from its row and its overview (a placeholder without one).
    static VelmoraItem item(const ClipboardHistoryMetadata& row, const std::optional<HistoryStoreOverview>& overview,
                            bool categoriesForbidden, const StoredMetadata& stored = {},
                            const SecretRegistrar& registerSecret = {});

    static void applyOverviewSensitivity(const HistoryStoreOverview& overview, const ClipboardHistoryMetadata& row,
                                         ClipboardContentType previewType, VelmoraItem& item,
                                         const SecretRegistrar& registerSecret);

    // A clip from its row and its opened payload.
    static VelmoraItem rehydratedItem(const ClipboardHistoryMetadata& row, const ClipboardData& payload,
                                      const PreviewMaker& makePreview, const StoredMetadata& stored,
                                      const SecretRegistrar& registerSecret);

    // The preview when no capture preview maker is given: the start of the text,
    // else the kind of the clip.
    static ClipboardPreview plainPreview(const ClipboardData& payload);

    // Whether `item`, an image clip built without its payload (a placeholder, or a row whose
    // overview was written before overviews kept the image's size), is to learn its image's byte
    // count from `payload`, read for it since.
    static bool learnsImageByteCount(const VelmoraItem& item, const ClipboardData& payload);
    // Gives `item` the image's byte count of `payload`; a placeholder's text, which stated the
    // payload's size, then states the image's.
    static void takeImageByteCount(VelmoraItem& item, const ClipboardData& payload);
};

} // namespace velmora
