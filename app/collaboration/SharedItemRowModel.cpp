/*
 * Builds the finished texts, symbols and colours of one clip row from the clip, its selection
 * state and the drawing context. The time comes from the context's `now`, not from a clock, so a
 * row's time text changes only when it is built again.
 */
#include "app/collaboration/SharedItemRowModel.hpp"

#include "app/popup/ContentTypeDetector.hpp"
#include "app/popup/list/ClipboardFormatters.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"

namespace velmora {

std::string SharedItemRowModel::typeSymbolFor(const ClipboardContentTypeSet& types) {
    const auto members = types.members();
    // front() on an empty list is undefined, so a clip without types is answered first.
    if (members.empty()) return "doc";
    return std::string(iconName(members.front()));
}

SharedItemRowModel SharedItemRowModel::of(const VelmoraItem& item, bool isSelected, const Context& context) {
    SharedItemRowModel row;
    row.id = item.id;
    if (isSelected) {
        row.selectionSymbol = "checkmark.circle.fill";
        row.selectionColor = DynamicColor::fixed(context.colorScheme == ColorScheme::dark ? selectedMarkDark
                                                                                           : RGBAColor::whiteColor());
    } else {
        row.selectionSymbol = "circle";
        row.selectionColor = SystemColor::secondaryLabel;
    }
    row.typeSymbol = typeSymbolFor(item.contentTypes);
    // The `false` keeps the preview unrevealed. The runs below are cut from this presentation, so
    // it must be filled first.
    row.preview = RedactedPreviewRule::presentation(item.content, false, context.redactionPolicy, std::nullopt);
    row.previewRuns = RedactedPreviewRule::runs(row.preview);
    row.timeText = ClipboardFormatters::namedRelativeTime(item.timestamp, context.now);
    row.sizeText = ByteCountFormatter::format(item.size);
    row.showsPin = item.isPinned;
    row.viewsText = std::to_string(item.accessCount) + " views";
    SecretRedactionModifier::SensitivityCheck check = context.looksSensitive;
    if (!check) {
        check = [](const std::string& id, std::string_view content) {
            return ContentTypeDetector::sensitivityLevel(id, content).has_value();
        };
    }
    row.privacy = SecretRedactionModifier::mark(item, check);
    return row;
}

} // namespace velmora
