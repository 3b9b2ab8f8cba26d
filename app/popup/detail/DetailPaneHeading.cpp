/*
 * Turns a panel snapshot into the plain values drawn at the top of the detail pane. The make
 * function gathers them from small static helpers that choose the icon, colour, label and visible
 * text, and it derives the button flags from which callbacks the panel carries. The authored check
 * comes before the content type in the helpers, so a snippet looks the same whatever it contains.
 * The finished heading keeps the caption both whole and in parts, which lets fittedTrailingCaption
 * shorten it later for a given width.
 */
#include "app/popup/detail/DetailPaneHeading.hpp"

#include "app/design/VLColors.hpp"
#include "app/popup/ClipboardItemMetadataFormatter.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

constexpr std::string_view headingSnippetLabel = "Snippet";
constexpr std::string_view headingUnknownSource = "Unknown source";

// Gives no text when the screen is obscured, when the text is absent, or when trimming leaves
// nothing. So "  Invoice \n" becomes "Invoice", while "  \n" counts as no title and callers fall
// back to the type label.
std::optional<std::string> headingTrimmedUnlessObserved(const DetailPreviewPanel& panel,
                                                        const std::optional<std::string>& text) {
    if (panel.isScreenObscured || !text) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace

std::optional<std::string> DetailPaneHeading::visibleTitle(const DetailPreviewPanel& panel) {
    return headingTrimmedUnlessObserved(panel, panel.item.title);
}

std::optional<std::string> DetailPaneHeading::visibleNote(const DetailPreviewPanel& panel) {
    return headingTrimmedUnlessObserved(panel, panel.item.note);
}

DynamicColor DetailPaneHeading::accentColor(const VelmoraItem& item) {
    // An authored clip leaves here, so its preview type has no effect on the colour; an authored
    // clip of type image is green, not pink.
    if (item.isAuthored()) return SystemColor::green;
    using T = ClipboardContentType;
    switch (item.preview.type) {
    case T::html:
    case T::webLink:
    case T::url: return SystemColor::blue;
    case T::image: return SystemColor::pink;
    case T::file: return SystemColor::brown;
    case T::code: return SystemColor::purple;
    case T::color: return SystemColor::orange;
    // These types have no colour of their own and share the neutral label colour below. There is
    // no default label, so a compiler that checks enum switches can report a type added later.
    case T::text:
    case T::rtf:
    case T::richText:
    case T::custom:
    case T::mixed:
    case T::unknown: break;
    }
    return SystemColor::secondaryLabel;
}

RGBAColor DetailPaneHeading::resolvedAccentColor(const VelmoraItem& item, ColorScheme scheme,
                                                 ColorSchemeContrast contrast) {
    // Normal contrast uses accentColor. Increased contrast takes its colours from other tables, so
    // the authored case has to be tested again here; a change to a colour in accentColor alone
    // does not reach the increased contrast variant.
    if (contrast != ColorSchemeContrast::increased) return accentColor(item).resolve(scheme);
    if (item.isAuthored()) return VLAccent::highContrast(SystemColor::green, scheme);
    return VLContentTint::forType(item.preview.type, scheme, contrast).resolve(scheme);
}

std::string_view DetailPaneHeading::contentIcon(const VelmoraItem& item) {
    if (item.isAuthored()) return "text.quote";
    using T = ClipboardContentType;
    switch (item.preview.type) {
    case T::text: return "doc.text";
    case T::rtf:
    case T::richText: return "doc.richtext";
    case T::html: return "globe";
    case T::image: return "photo";
    case T::file: return "doc";
    case T::custom: return "square.grid.2x2";
    case T::mixed: return "square.stack";
    case T::webLink:
    case T::url: return "link";
    case T::code: return "curlybraces";
    case T::color: return "paintpalette";
    case T::unknown: break;
    }
    return "questionmark.square";
}

std::string_view DetailPaneHeading::contentTypeLabel(const VelmoraItem& item) {
    if (item.isAuthored()) return headingSnippetLabel;
    using T = ClipboardContentType;
    switch (item.preview.type) {
    case T::text: return "Text";
    case T::rtf:
    case T::richText: return "Rich Text";
    case T::html: return "HTML";
    case T::image: return "Image";
    case T::file: return "File";
    case T::custom: return "Custom";
    case T::mixed: return "Mixed";
    case T::webLink: return "Web Link";
    case T::url: return "URL";
    case T::code: return "Code";
    case T::color: return "Color";
    case T::unknown: break;
    }
    return "Unknown";
}

// A titled snippet reads "Detail preview for Greeting, Snippet". An untitled one takes the second
// return, where the type label is already "Snippet", so the word is not spoken twice. Since the
// title comes from visibleTitle, an obscured screen leaves it out of the label as well.
std::string DetailPaneHeading::accessibilityLabelFor(const DetailPreviewPanel& panel) {
    const auto title = visibleTitle(panel);
    std::string label = "Detail preview for ";
    if (panel.item.isAuthored() && title) return label + *title + ", " + std::string(headingSnippetLabel);
    return label + title.value_or(std::string(contentTypeLabel(panel.item)));
}

std::string DetailPaneHeading::fittedTrailingCaption(double width, const TextMeasure& measure,
                                                     const MiddleElider& elideMiddle) const {
    if (!trailingCaption) return {};
    const std::string& whole = *trailingCaption;
    if (measure(whole) <= width) return whole;
    // Both parts are empty for the snippet caption, which has no "from " form, so the whole text
    // is shortened instead.
    if (sourceApplication.empty() && sourceIdentifier.empty()) return elideMiddle(whole, width);
    static constexpr std::string_view from = "from ";
    // The bundle identifier stands in when the application has no name.
    const std::string name = sourceApplication.empty() ? sourceIdentifier : sourceApplication;
    const std::string alone = std::string(from) + name;
    if (measure(alone) <= width) return alone;
    // The prefix is measured apart and stays whole. With a width of 100 and "from " measuring 30,
    // the name is shortened to 70.
    return std::string(from) + elideMiddle(name, width - measure(std::string(from)));
}

DetailPaneHeading DetailPaneHeading::make(const DetailPreviewPanel& panel, ColorScheme scheme,
                                          ColorSchemeContrast contrast,
                                          const std::function<std::string(Date)>& formatDate) {
    const VelmoraItem& item = panel.item;
    DetailPaneHeading heading;
    heading.icon = std::string(contentIcon(item));
    heading.accent = resolvedAccentColor(item, scheme, contrast);
    const auto title = visibleTitle(panel);
    heading.title = title.value_or(std::string(contentTypeLabel(item)));
    // Without a formatter the date text stays empty.
    heading.dateText = formatDate ? formatDate(item.timestamp) : std::string();
    if (item.isAuthored()) {
        // An untitled snippet already shows "Snippet" as its title, so the caption is set only
        // beside a real title.
        if (title) {
            heading.trailingCaption = std::string(headingSnippetLabel);
            heading.trailingCaptionIdentifier = std::string(snippetCaptionIdentifier);
        }
    } else if (item.metadata) {
        const std::string source = ClipboardItemMetadataFormatter::source(item.metadata->sourceApplication,
                                                                          item.metadata->sourceBundleIdentifier);
        // The comparison is by exact text. A source that reads "Unknown source" gets no caption,
        // and both source parts stay empty.
        if (source != headingUnknownSource) {
            heading.trailingCaption = "from " + source;
            // An absent text becomes an empty string, and one of spaces alone trims to empty too,
            // so fittedTrailingCaption can decide with empty() whether to use the name or the
            // identifier.
            auto trimmed = [](const std::optional<std::string>& text) {
                return text ? Text::trimmingSpacesAndNewlines(*text) : std::string();
            };
            heading.sourceApplication = trimmed(item.metadata->sourceApplication);
            heading.sourceIdentifier = trimmed(item.metadata->sourceBundleIdentifier);
        }
    }
    heading.showsPin = item.isPinned;
    heading.pinColor = contrast == ColorSchemeContrast::increased ? VLAccent::highContrast(VLAccent::pinned, scheme)
                                                                  : VLAccent::pinned.resolve(scheme);
    heading.showsLock = item.isSecure;
    heading.lockColor = VLStatus::positive.resolve(scheme);
    heading.accessibilityLabel = accessibilityLabelFor(panel);
    // An open inline edit hides both header buttons even though their callbacks are set. The
    // note's button below does not depend on it.
    const bool editing = panel.inlineEdit.has_value();
    heading.showsEdit = !editing && static_cast<bool>(panel.onEdit);
    heading.showsClose = !editing && static_cast<bool>(panel.onClose);
    heading.note = visibleNote(panel);
    heading.showsEditNote = static_cast<bool>(panel.onEditNote);
    return heading;
}

} // namespace velmora
