#pragma once

#include "app/popup/linkpreview/LinkHeadMetadataParser.hpp"
#include "app/popup/linkpreview/LinkPreviewURL.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The details a link preview shows, taken from a fetched page.
struct LinkFetchedMetadata {
    std::optional<std::string> title{};
    std::optional<std::string> descriptionText{};
    std::optional<std::string> siteName{};
    bool operator==(const LinkFetchedMetadata&) const = default;
};

// Whether the head of a fetched page describes the page the user copied. A
// sign-in wall, a bare single-page-application shell, the site's home page
// after a redirect, or a head that names another page all give nothing: no
// preview is better than a wrong one. Stateless and thread-safe.
class LinkPageCheck {
public:
    LinkPageCheck() = delete;

    static std::optional<LinkFetchedMetadata> usableMetadata(const LinkHeadFields& fields,
                                                             const LinkPreviewURL& requestedURL,
                                                             const LinkPreviewURL& landedURL);

private:
    static bool namesSignInStep(const LinkPreviewURL& url);
    static bool carriesAddress(const LinkPreviewURL& requested, const LinkPreviewURL& landed);
    static bool collapsesToRoot(const LinkPreviewURL& requested, const LinkPreviewURL& landed);
    static std::string comparablePath(const LinkPreviewURL& url);
    static bool isBareAppShell(const LinkHeadFields& fields);
    static bool startsLikeSignIn(const std::string& text);
    static bool namesAnotherPage(const LinkHeadFields& fields, const LinkPreviewURL& landedURL);
    static bool isOnlyTheSiteName(const std::string& title, const std::optional<std::string>& siteName,
                                  const std::vector<std::string>& hosts);
    static std::string comparable(const std::string& text);
};

} // namespace velmora
