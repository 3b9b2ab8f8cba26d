/*
 * Works out the texts and identifiers of a row's source line. The constructor resolves the item's
 * metadata and relative time once, and the accessors read only those stored values, so the time
 * does not advance with the clock. An authored item shows the snippet label in place of its source
 * application; otherwise the application shows when its name is not blank.
 */
#include "app/popup/list/SourceMetadataLine.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/list/ListRelativeTimes.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// Blank text becomes none, so a value that is present always has something to show.
std::optional<std::string> sourceLineTrimmed(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace

SourceMetadataLine::SourceMetadataLine(const VelmoraItem& item, bool showsTimestamp, std::string identifierPrefix,
                                       std::optional<int> index, Date now, const ListRelativeTimes* times)
    : showsTimestamp_(showsTimestamp),
      isAuthored_(item.isAuthored()),
      identifierPrefix_(std::move(identifierPrefix)),
      index_(index),
      sourceApplication_(resolvedSourceApplication(item)) {
    if (item.metadata) sourceBundleIdentifier_ = sourceLineTrimmed(item.metadata->sourceBundleIdentifier);
    // Filled only when shown; the timestamp accessors test showsTimestamp_ before they read it.
    if (showsTimestamp_) relativeTime_ = ListRelativeTimes::relativeTime(item.timestamp, now, times);
}

std::optional<std::string> SourceMetadataLine::resolvedSourceApplication(const VelmoraItem& item) {
    if (!item.metadata) return std::nullopt;
    return sourceLineTrimmed(item.metadata->sourceApplication);
}

bool SourceMetadataLine::showsAnything() const {
    return showsTimestamp_ || isAuthored_ || sourceApplication_.has_value();
}

std::optional<std::string> SourceMetadataLine::timestampText() const {
    if (!showsTimestamp_) return std::nullopt;
    return relativeTime_;
}

std::string SourceMetadataLine::timestampAccessibilityLabel() const {
    if (!showsTimestamp_) return {};
    return "Created " + relativeTime_;
}

bool SourceMetadataLine::showsSnippetLabel() const {
    return isAuthored_;
}

bool SourceMetadataLine::showsSourceApplication() const {
    return !isAuthored_ && sourceApplication_.has_value();
}

// Also given for an authored item, where the label and tooltip stay empty.
std::optional<std::string> SourceMetadataLine::sourceApplication() const {
    return sourceApplication_;
}

// A bundle identifier without an application name is withheld; a shown application may still have
// none.
std::optional<std::string> SourceMetadataLine::sourceBundleIdentifier() const {
    if (!showsSourceApplication()) return std::nullopt;
    return sourceBundleIdentifier_;
}

// The check also guards the dereference below.
std::string SourceMetadataLine::sourceLabelText() const {
    if (!showsSourceApplication()) return {};
    return "from " + *sourceApplication_;
}

std::string SourceMetadataLine::sourceTooltip() const {
    if (!showsSourceApplication()) return {};
    return "From " + *sourceApplication_;
}

std::string SourceMetadataLine::sourceIconIdentifier() const {
    return partIdentifier(".source-icon");
}

std::string SourceMetadataLine::snippetLabelIdentifier() const {
    return partIdentifier(".snippet-label");
}

// Prefix "row", part ".source-icon" and index 3 give "row.source-icon.3"; without an index the
// last dot and number are left out.
std::string SourceMetadataLine::partIdentifier(std::string_view part) const {
    std::string identifier = identifierPrefix_;
    identifier += part;
    if (index_) identifier += "." + std::to_string(*index_);
    return identifier;
}

} // namespace velmora
