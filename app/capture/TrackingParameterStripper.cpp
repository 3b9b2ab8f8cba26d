#include "app/capture/TrackingParameterStripper.hpp"

#include "platform/foundation/LinkFinder.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <algorithm>

namespace velmora {

const std::set<std::string, std::less<>>& TrackingParameterStripper::trackingParameterNames() {
    static const std::set<std::string, std::less<>> names{
        "fbclid", "gclid",   "gbraid",      "wbraid",     "dclid",            "msclkid", "yclid",
        "twclid", "igshid",  "mc_eid",      "mc_cid",     "_hsenc",           "_hsmi",   "vero_id",
        "vero_conv", "oly_anon_id", "oly_enc_id", "ck_subscriber_id", "s_kwcid", "ttclid", "li_fat_id",
    };
    return names;
}

bool TrackingParameterStripper::isTrackingParameter(std::string_view name) {
    return name.starts_with("utm_") || trackingParameterNames().count(name) > 0;
}

std::vector<TrackingParameterStripper::Replacement> TrackingParameterStripper::replacements(std::string_view text) {
    std::vector<Replacement> result;
    if (text.empty()) return result;
    std::vector<std::string> done;
    for (const auto& link : LinkFinder::findLinks(text)) {
        std::string original(text.substr(link.range.utf8Offset, link.range.utf8Length));
        if (std::find(done.begin(), done.end(), original) != done.end()) continue;
        if (auto cleaned = strip(original)) {
            done.push_back(original);
            result.push_back({std::move(original), std::move(*cleaned)});
        }
    }
    return result;
}

std::optional<std::string> TrackingParameterStripper::strip(std::string_view urlString) {
    const auto url = UrlComponents::parse(urlString);
    if (!url) return std::nullopt;
    const auto scheme = url->lowercasedScheme();
    if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    const auto hash = urlString.find('#');
    const std::string_view head = urlString.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : urlString.substr(hash);
    if (head.empty()) return std::nullopt;
    const auto question = head.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    const std::string_view query = head.substr(question + 1);
    if (query.empty()) return std::nullopt;

    std::vector<std::string_view> kept;
    bool removed = false;
    std::size_t start = 0;
    for (;;) {
        const auto amp = query.find('&', start);
        const std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const std::string_view name = piece.substr(0, piece.find('='));
        if (isTrackingParameter(name)) {
            removed = true;
        } else {
            kept.push_back(piece);
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    if (!removed) return std::nullopt;
    std::string result(head.substr(0, question));
    if (!kept.empty()) {
        result += '?';
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i > 0) result += '&';
            result += kept[i];
        }
    }
    result += fragment;
    return result;
}

} // namespace velmora
