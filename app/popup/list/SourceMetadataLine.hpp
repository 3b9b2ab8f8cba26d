#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ListRelativeTimes;
struct VelmoraItem;

// The subtitle line under a clip in the popup's list, as values: how long ago the
// clip was copied, then "Snippet" for a clip the user wrote or the application it
// came from. Drawing it, and whether the application's name fits beside its icon,
// is the row painter's part.
class SourceMetadataLine {
public:
    // The label of a clip the user wrote, shown in place of the source.
    static constexpr std::string_view snippetLabelText = "Snippet";

    // `identifierPrefix` starts the accessibility identifiers of the line's parts;
    // `index`, when given, ends them. `now` is the reference for the relative time;
    // `times`, when given for that same reference, supplies it already worked out.
    SourceMetadataLine(const VelmoraItem& item, bool showsTimestamp, std::string identifierPrefix,
                       std::optional<int> index, Date now, const ListRelativeTimes* times = nullptr);

    // The clip metadata's source application trimmed of white space and line
    // breaks; absent without metadata, without a name or when only blanks remain.
    static std::optional<std::string> resolvedSourceApplication(const VelmoraItem& item);

    // False when there is neither a time, a snippet label nor a source: the line
    // then takes no space.
    bool showsAnything() const;

    // The relative copy time; absent when the line shows no time.
    std::optional<std::string> timestampText() const;
    // "Created " followed by the relative copy time; empty when no time shows.
    std::string timestampAccessibilityLabel() const;

    // A clip the user wrote shows "Snippet" and never its source application.
    bool showsSnippetLabel() const;
    // The source application shows: not a snippet, and a name is known.
    bool showsSourceApplication() const;

    // The resolved source application name, whether or not it is shown.
    std::optional<std::string> sourceApplication() const;
    // The application identity the metadata carries (desktop-entry id or
    // WM_CLASS), trimmed, for looking up its icon; absent when the line shows no
    // source application or the metadata carries none.
    std::optional<std::string> sourceBundleIdentifier() const;

    // "from " followed by the name; empty when no source application shows.
    std::string sourceLabelText() const;
    // "From " followed by the name: the tooltip and the spoken label of the
    // source; empty when no source application shows.
    std::string sourceTooltip() const;

    // identifierPrefix + ".source-icon" (+ "." + index when given).
    std::string sourceIconIdentifier() const;
    // identifierPrefix + ".snippet-label" (+ "." + index when given).
    std::string snippetLabelIdentifier() const;

private:
    std::string partIdentifier(std::string_view part) const;

    bool showsTimestamp_;
    bool isAuthored_;
    std::string identifierPrefix_;
    std::optional<int> index_;
    std::optional<std::string> sourceApplication_;
    std::optional<std::string> sourceBundleIdentifier_;
    std::string relativeTime_;
};

} // namespace velmora
