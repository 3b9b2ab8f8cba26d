#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the detail pane reads off a clip alone: the kind of content it draws, the
// clip's last edit, line and word counts, JSON re-indented and the files behind a
// file clip. Pure functions of their arguments; the pane's snapshot and the
// popup's model ask the same ones.
struct DetailPaneContent {
    // The seven kinds of content the pane tells apart, in test order.
    enum class ContentKind { image, file, color, url, json, code, text };

    struct EditLine {
        std::string label;
        Date date;
        bool operator==(const EditLine&) const = default;
    };

    // A line or word count over at most a limit of UTF-8 bytes.
    struct BoundedCount {
        std::int64_t count = 0;
        // The text goes on beyond the limit, so the true count may be higher.
        bool isCapped = false;
        bool operator==(const BoundedCount&) const = default;
    };
    static constexpr std::size_t defaultCountLimit = 5000;

    static ContentKind contentKind(const VelmoraItem& item, std::string_view content);
    static std::optional<EditLine> editLine(const VelmoraItem& item);

    static BoundedCount wordCount(std::string_view text, std::optional<std::size_t> limit = std::nullopt);
    static BoundedCount lineCount(std::string_view text, std::optional<std::size_t> limit = std::nullopt);

    // The text re-indented when it parses as a JSON object or array; unchanged otherwise.
    static std::string prettyPrintJSON(const std::string& text);

    // The existing files behind a file clip: the payload's file list when it has
    // one, else one path or file URL per line of the text. `home` is what a
    // leading "~" stands for.
    static std::vector<std::string> resolveFileTargets(const std::string& content,
                                                       const std::optional<ClipboardData>& clipboardData,
                                                       const std::filesystem::path& home);
};

} // namespace velmora
