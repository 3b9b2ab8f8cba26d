/*
 * Counts malformed invitation links and decides whether one notice is due, across all links of a
 * delivery.
 */
#include "app/shell/links/InvitationLinkNotice.hpp"

#include "app/shell/links/DeepLinkRoute.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

InvitationLinkNotice::Reading InvitationLinkNotice::read(const std::vector<std::string>& urls,
                                                         bool collaborationEnabled) {
    Reading reading;
    for (const auto& text : urls) {
        const auto url = UrlComponents::parse(text);
        if (!url || url->lowercasedScheme() != "velmora") continue;
        // The route key is tested before the full parse, because parse() answers unknown both for
        // a malformed invitation and for an unrelated link.
        if (DeepLinkRoute::routeKey(*url) != std::vector<std::string>{"invitation"}) continue;
        if (DeepLinkRoute::parse(text).kind != DeepLinkRoute::Kind::invitation) ++reading.malformed;
        if (!collaborationEnabled) reading.noticeDue = true;
    }
    return reading;
}

} // namespace velmora
