#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct DetailPreviewPanel;
struct VelmoraItem;

// What the top of the detail pane and its note section show for a clip: the
// tinted icon disc, the title and copy date, the trailing caption, the pin and
// lock marks, the header's buttons and the note. Plain values; the pane's
// widget draws them.
struct DetailPaneHeading {
    static constexpr std::string_view editHelp = "Edit (Ctrl+E)";
    static constexpr std::string_view editIdentifier = "detail-panel.edit";
    static constexpr std::string_view closeTitle = "Close Info";
    static constexpr std::string_view closeHelp = "Close Info (\u2190 or Esc)";
    static constexpr std::string_view closeIdentifier = "velmora-popup.detail-panel.close";
    static constexpr std::string_view editNoteTitle = "Edit Note";
    static constexpr std::string_view editNoteIdentifier = "detail-panel.edit-note";
    static constexpr std::string_view snippetCaptionIdentifier = "detail-panel.snippet-label";
    static constexpr std::string_view editSymbol = "square.and.pencil";
    static constexpr std::string_view closeSymbol = "xmark";
    static constexpr std::string_view noteSymbol = "note.text";
    static constexpr std::string_view pinSymbol = "pin.fill";
    static constexpr std::string_view lockSymbol = "lock.fill";

    // The icon disc's symbol and colour (the disc is this colour at 0.12).
    std::string icon;
    RGBAColor accent;
    // The visible title, else the type label.
    std::string title;
    std::string dateText;
    // "Snippet" or "from <source>"; none for none.
    std::optional<std::string> trailingCaption;
    // The snippet caption's identifier; empty for the source caption.
    std::string trailingCaptionIdentifier;
    // The source caption's parts: the application's name and the bundle identifier (trimmed;
    // either may be empty). Empty both for the snippet caption.
    std::string sourceApplication;
    std::string sourceIdentifier;
    bool showsPin = false;
    RGBAColor pinColor;
    bool showsLock = false;
    RGBAColor lockColor;
    std::string accessibilityLabel;
    bool showsEdit = false;
    bool showsClose = false;
    // The note section: shown when `note` is present.
    std::optional<std::string> note;
    bool showsEditNote = false;

    // The clip's title or note trimmed; none while the screen is observed, or when empty.
    static std::optional<std::string> visibleTitle(const DetailPreviewPanel& panel);
    static std::optional<std::string> visibleNote(const DetailPreviewPanel& panel);
    // By the preview's type, or green for an authored clip.
    static DynamicColor accentColor(const VelmoraItem& item);
    static RGBAColor resolvedAccentColor(const VelmoraItem& item, ColorScheme scheme, ColorSchemeContrast contrast);
    static std::string_view contentIcon(const VelmoraItem& item);
    static std::string_view contentTypeLabel(const VelmoraItem& item);
    static std::string accessibilityLabelFor(const DetailPreviewPanel& panel);

    // The trailing caption as it fits in `width` (in the units of `measure`): whole when it
    // fits; else a source caption drops its parenthesised identifier ("from Text Editor");
    // else the name is shortened in the middle by `elideMiddle` after "from ", so the
    // shortening never cuts through the parentheses. Empty when there is no caption.
    using TextMeasure = std::function<double(const std::string&)>;
    using MiddleElider = std::function<std::string(const std::string&, double width)>;
    std::string fittedTrailingCaption(double width, const TextMeasure& measure, const MiddleElider& elideMiddle) const;

    // `formatDate` writes the copy date (abbreviated date, short time).
    static DetailPaneHeading make(const DetailPreviewPanel& panel, ColorScheme scheme, ColorSchemeContrast contrast,
                                  const std::function<std::string(Date)>& formatDate);
};

} // namespace velmora
