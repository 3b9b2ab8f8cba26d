#pragma once

#include "app/popup/linkpreview/LinkPageCheck.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// What the hover card shows for a link clip. Built at once from the link text
// and a locally known title, and rebuilt when fetched details arrive.
struct LinkHoverCardModel {
    std::string siteName{};
    std::string monogram{};
    std::string breadcrumbURL{};
    std::string title{};
    std::optional<std::string> descriptionText{};
    std::string fullURL{};
    bool isLoading = false;
    std::optional<std::string> localLinkTitle{};
    bool hasFetchedDetails = false;
    // A requested fetch gave nothing; set by the card's controller.
    bool detailsUnavailable = false;

    // Nothing for text that is not a link with a host.
    static std::optional<LinkHoverCardModel> build(const std::string& urlString,
                                                   const std::optional<std::string>& localLinkTitle,
                                                   const std::optional<LinkFetchedMetadata>& fetched, bool isLoading);
    // Whether the card offers to load details by hand: automatic previews off,
    // nothing loaded, loading or failed yet, and a link that may be fetched.
    bool offersLoadDetails(const UserDefaults& defaults) const;

    bool operator==(const LinkHoverCardModel&) const = default;

private:
    static std::string makeBreadcrumb(const LinkPreviewURL& url, const std::string& rawHost);
    static std::optional<std::string> humanizedSlug(const LinkPreviewURL& url);
    static std::string firstNonEmpty(const std::vector<std::optional<std::string>>& candidates,
                                     const std::string& fallback);
};

} // namespace velmora
