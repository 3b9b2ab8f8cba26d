#include "app/shell/links/InvitationLinkNotice.hpp"

#include "app/shell/links/DeepLinkRoute.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

namespace {

// The link's host and path pieces, decoded and lower-cased, name exactly "invitation".
bool namesInvitationRoute(const UrlComponents& url) {
    std::vector<std::string> key;
    if (url.host && !url.host->empty()) {
        key.push_back(Text::lowercased(UrlComponents::percentDecode(*url.host).value_or(*url.host)));
    }
    std::string_view path = url.path;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (!piece.empty()) {
            key.push_back(Text::lowercased(UrlComponents::percentDecode(piece).value_or(std::string(piece))));
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return key == std::vector<std::string>{"invitation"};
}

} // namespace

InvitationLinkNotice::Reading InvitationLinkNotice::read(const std::vector<std::string>& urls,
                                                         bool collaborationEnabled) {
    Reading reading;
    for (const auto& text : urls) {
        const auto url = UrlComponents::parse(text);
        if (!url || url->lowercasedScheme() != "velmora" || !namesInvitationRoute(*url)) continue;
        if (DeepLinkRoute::parse(text).kind != DeepLinkRoute::Kind::invitation) ++reading.malformed;
        if (!collaborationEnabled) reading.noticeDue = true;
    }
    return reading;
}

} // namespace velmora
