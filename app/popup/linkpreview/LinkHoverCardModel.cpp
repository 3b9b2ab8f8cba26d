/*
 * Builds the hover card's contents from a link's text, a locally known title and, once there are
 * any, fetched details. build() is a pure function of its arguments, so it can run first without
 * details and again with them. It cleans and parses the link, then fills each line from the best
 * source at hand, down to the bare host. offersLoadDetails() later judges the finished model by
 * its flags and its stored link.
 */
#include "app/popup/linkpreview/LinkHoverCardModel.hpp"

#include "app/popup/linkpreview/LinkHeadMetadataParser.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

std::optional<LinkHoverCardModel> LinkHoverCardModel::build(const std::string& urlString,
                                                            const std::optional<std::string>& localLinkTitle,
                                                            const std::optional<LinkFetchedMetadata>& fetched,
                                                            bool isLoading) {
    const std::string cleaned = LinkHeadMetadataParser::stripControlAndBidi(Text::trimmingSpacesAndNewlines(urlString));
    if (cleaned.empty()) return std::nullopt;
    const auto url = LinkPreviewURL::parse(cleaned);
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    const std::string& host = *url->host();

    std::string displayHost = Text::lowercased(host).starts_with("www.") ? host.substr(4) : host;
    displayHost = LinkHeadMetadataParser::stripControlAndBidi(displayHost);

    LinkHoverCardModel model;
    model.siteName = fetched && fetched->siteName ? *fetched->siteName : displayHost;
    model.monogram = displayHost.empty() ? std::string("\u2022") : Text::uppercased(Text::prefix(displayHost, 1));
    model.breadcrumbURL = LinkHeadMetadataParser::stripControlAndBidi(makeBreadcrumb(*url, host));
    std::optional<std::string> localTitle;
    if (localLinkTitle) localTitle = LinkHeadMetadataParser::stripControlAndBidi(*localLinkTitle);
    // Candidates in order of preference; blank ones are passed over, so a fetched title of spaces
    // does not hide the local one.
    model.title =
        firstNonEmpty({fetched ? fetched->title : std::nullopt, localTitle, humanizedSlug(*url), displayHost}, "");
    if (fetched) model.descriptionText = fetched->descriptionText;
    model.fullURL = cleaned;
    model.isLoading = isLoading;
    model.localLinkTitle = localLinkTitle;
    model.hasFetchedDetails = fetched.has_value();
    model.detailsUnavailable = false;
    return model;
}

bool LinkHoverCardModel::offersLoadDetails(const UserDefaults& defaults) const {
    if (LinkHoverPreviewPreferences::isEnabled(defaults)) return false;
    if (hasFetchedDetails || isLoading || detailsUnavailable) return false;
    // fullURL holds the cleaned link from build(), so it is parsed again here instead of keeping
    // the parsed form in the model.
    const auto url = LinkPreviewURL::parse(fullURL);
    return url && LinkHoverURLSafety::allowsWithoutDNS(*url);
}

std::string LinkHoverCardModel::makeBreadcrumb(const LinkPreviewURL& url, const std::string& rawHost) {
    std::string prefix;
    if (url.components().scheme) prefix = Text::lowercased(*url.components().scheme) + "://";
    prefix += rawHost;
    const auto segments = url.pathComponents();
    if (segments.empty()) return prefix;
    std::string crumb = prefix;
    for (std::size_t i = 0; i < segments.size() && i < 3; ++i) crumb += " \u203A " + segments[i];
    if (segments.size() >= 4) crumb += " \u203A \u2026";
    return crumb;
}

// Makes a title from the last path segment: "my-first_post.html" loses its extension and becomes
// "my first post". A segment of separators alone gives nothing.
std::optional<std::string> LinkHoverCardModel::humanizedSlug(const LinkPreviewURL& url) {
    const auto segments = url.pathComponents();
    if (segments.empty()) return std::nullopt;
    std::string last = segments.back();
    const std::size_t dot = last.rfind('.');
    // A dot in first place is part of the name, not the start of an extension, so ".profile" stays
    // whole.
    if (dot != std::string::npos && dot > 0) last.resize(dot);
    for (char& c : last) {
        if (c == '-' || c == '_') c = ' ';
    }
    std::string joined = LinkHeadMetadataParser::joiningWords(last);
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::string LinkHoverCardModel::firstNonEmpty(const std::vector<std::optional<std::string>>& candidates,
                                              const std::string& fallback) {
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        std::string trimmed = Text::trimmingSpacesAndNewlines(*candidate);
        if (!trimmed.empty()) return trimmed;
    }
    return fallback;
}

} // namespace velmora
