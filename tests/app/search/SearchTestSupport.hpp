/*
 * Builds clips for the search tests and lists their ids in order, so that a test can state an
 * expected ranking as plain strings.
 */
#pragma once

#include "app/model/VelmoraItem.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A clip with the fields search reads; everything else at its default.
inline VelmoraItem makeClip(std::string id, std::string preview, std::string content = {},
                            ClipboardContentTypeSet types = {ClipboardContentType::text}) {
    VelmoraItem item;
    item.id = std::move(id);
    item.preview.text = std::move(preview);
    // Reads item.preview.text because the parameter has already been moved from. The size below is
    // the byte length of this content, so it has to be set first.
    item.content = content.empty() ? item.preview.text : std::move(content);
    item.contentTypes = types;
    item.checksum = "sum-" + item.id;
    item.size = static_cast<std::int64_t>(item.content.size());
    return item;
}

inline void setSource(VelmoraItem& item, std::optional<std::string> source) {
    // Takes id, timestamp, size and checksum from the item, so call it once those are final.
    // Existing metadata is replaced as a whole.
    item.metadata.emplace(item.id, "text", item.timestamp, item.size, item.checksum, 0, std::nullopt,
                          std::move(source), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

inline std::vector<std::string> idsOf(const std::vector<VelmoraItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

} // namespace velmora::testing
