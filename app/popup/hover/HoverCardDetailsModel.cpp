/*
 * Turns a hover card's metadata and actions into the strings its details section and action bar
 * show. rows starts with the line from copyLine and adds a row for each further fact that has
 * something to say, while button maps an action to its label, symbol and identifier. All of it is
 * computed from the arguments, apart from one date formatter shared between calls.
 */
#include "app/popup/hover/HoverCardDetailsModel.hpp"

#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <cmath>

namespace velmora {

// The formatter is built on the first call and reused after that. The device and the application
// are left out when absent or empty, so the shortest line is the date alone.
std::string HoverCardDetailsModel::copyLine(const HoverCardMetadata& metadata) {
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    std::string line = formatter.format(metadata.copiedAt);
    if (metadata.originDeviceName && !metadata.originDeviceName->empty()) line += " on " + *metadata.originDeviceName;
    if (metadata.sourceAppName && !metadata.sourceAppName->empty()) {
        line += ClipHoverCardModel::separator;
        line += *metadata.sourceAppName;
    }
    return line;
}

std::vector<HoverCardDetailsModel::Row> HoverCardDetailsModel::rows(const HoverCardMetadata& metadata) {
    std::vector<Row> rows;
    const std::string copy = copyLine(metadata);
    rows.push_back({Row::Kind::copyLine, copy, "Copied " + copy});
    if (const auto& size = metadata.imagePixelSize) {
        // Tested before the casts, because converting NaN or infinity to an integer is undefined.
        // Fractions are cut off, not rounded: 1920.7 by 1080 reads "1920 × 1080 px".
        if (std::isfinite(size->width) && std::isfinite(size->height) && size->width > 0 && size->height > 0) {
            const auto width = static_cast<std::int64_t>(std::trunc(size->width));
            const auto height = static_cast<std::int64_t>(std::trunc(size->height));
            const std::string text = std::to_string(width) + " \xC3\x97 " + std::to_string(height) + " px";
            rows.push_back({Row::Kind::size, text, text});
        }
    }
    // A clip that was never pasted gets no row, and a count of one has its own wording.
    if (metadata.accessCount >= 1) {
        const std::string text =
            metadata.accessCount == 1 ? "Pasted once" : "Pasted " + std::to_string(metadata.accessCount) + " times";
        rows.push_back({Row::Kind::pasteCount, text, text});
    }
    if (metadata.note && !metadata.note->empty()) rows.push_back({Row::Kind::note, *metadata.note, *metadata.note});
    return rows;
}

// The identifier depends on the kind and not on the state, so Pin and Unpin share one identifier.
// The switch has no default; a value outside the listed kinds falls through to an empty button.
HoverCardDetailsModel::Button HoverCardDetailsModel::button(const HoverCardAction& action) {
    const std::string prefix = std::string(identifierPrefix) + ".action.";
    using Kind = HoverCardAction::Kind;
    switch (action.kind) {
    case Kind::edit:
        return {"Edit", "pencil", prefix + "edit"};
    case Kind::togglePin:
        return action.isPinned ? Button{"Unpin", "pin.slash", prefix + "pin"} : Button{"Pin", "pin", prefix + "pin"};
    case Kind::openLink:
        return {"Open Link", "safari", prefix + "open-link"};
    case Kind::quickLook:
        return {"Quick Look", "eye", prefix + "quick-look"};
    case Kind::showInFinder:
        return {"Show in file manager", "folder", prefix + "show-in-finder"};
    case Kind::copy:
        return {"Copy", "doc.on.doc", prefix + "copy"};
    }
    return {};
}

std::vector<HoverCardAction> HoverCardDetailsModel::shownActions(const HoverCardMetadata& metadata) {
    const auto& kinds = metadata.kindActions;
    // The minimum keeps the end iterator within the list when there are fewer than two actions; an
    // empty list gives an empty result.
    return {kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kinds.size(), 2))};
}

HoverCardDetailsModel::Button HoverCardDetailsModel::detailsButton() {
    return {"Details", "info.circle", std::string(identifierPrefix) + ".details"};
}

} // namespace velmora
