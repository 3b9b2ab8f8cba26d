/*
 * Judges whether the head fields of a fetched page describe the link that was asked for, and picks
 * the title and description to show. Redirects that look like a sign-in, a wrapper around the
 * original address or a fall back to the home page are rejected first, then pages whose own fields
 * give them away. What is left goes through a ranked list of titles, where one that merely repeats
 * the site's name is passed over. Having no result is the normal answer for a page that says
 * nothing useful about the link.
 */
#include "app/popup/linkpreview/LinkPageCheck.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>

#include <array>
#include <unordered_set>

namespace velmora {

namespace {

// Compared with whole path segments and whole host labels, in lower case. "/login" and
// "login.example.com" match, "/login-tips" does not.
const std::unordered_set<std::string>& signInSteps() {
    static const std::unordered_set<std::string> steps{"login",   "log-in",    "log_in",        "signin",
                                                       "sign-in", "sign_in",   "sso",           "oauth",
                                                       "oauth2",  "authorize", "authorization", "auth"};
    return steps;
}

constexpr std::array<std::string_view, 6> signInTitleStarts{"sign in", "sign-in", "signin",
                                                            "log in",  "log-in",  "login"};

std::vector<std::string> pageHostLabels(const std::string& host) {
    std::vector<std::string> labels;
    std::string lower = Text::lowercased(host);
    std::size_t start = 0;
    while (start <= lower.size()) {
        const std::size_t dot = lower.find('.', start);
        std::string label = lower.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!label.empty()) labels.push_back(std::move(label));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return labels;
}

// Slashes at the end are always removed, those at the start on request. The path "/" becomes empty
// either way, which is how the callers recognize a root.
std::string pageTrimSlashes(std::string path, bool leading) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (leading) {
        while (!path.empty() && path.front() == '/') path.erase(0, 1);
    }
    return path;
}

std::string pageWithoutWWW(const std::string& host) {
    const std::string lower = Text::lowercased(host);
    return lower.starts_with("www.") ? lower.substr(4) : lower;
}

} // namespace

// Reduces text to lowercase letters, marks and numbers so that spacing and punctuation do not
// matter: "My-Site!" and "my site" both become "mysite". Text made of symbols alone becomes empty.
std::string LinkPageCheck::comparable(const std::string& text) {
    std::string out;
    const std::string lower = Text::lowercased(text);
    std::size_t offset = 0;
    while (offset < lower.size()) {
        const char32_t c = Text::nextCodePoint(lower, offset);
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) Text::appendCodePoint(out, c);
    }
    return out;
}

std::string LinkPageCheck::comparablePath(const LinkPreviewURL& url) {
    return pageTrimSlashes(url.decodedPath(), false);
}

std::optional<LinkFetchedMetadata> LinkPageCheck::usableMetadata(const LinkHeadFields& fields,
                                                                 const LinkPreviewURL& requestedURL,
                                                                 const LinkPreviewURL& landedURL) {
    if (fields.isEmpty()) return std::nullopt;
    // These tests apply only when the address changed. A link that itself leads to a login path is
    // not refused for its path, though its title can still rule it out below.
    if (requestedURL.absoluteString() != landedURL.absoluteString() &&
        (namesSignInStep(landedURL) || carriesAddress(requestedURL, landedURL) ||
         collapsesToRoot(requestedURL, landedURL))) {
        return std::nullopt;
    }
    if (isBareAppShell(fields)) return std::nullopt;
    if (fields.htmlTitle && startsLikeSignIn(*fields.htmlTitle)) return std::nullopt;
    // When the page's declared address has another path, its social tags are taken to describe
    // that other page and are left out below.
    const bool otherPage = namesAnotherPage(fields, landedURL);
    // The HTML title says the same as the distrusted social title, so it describes the other page
    // too and nothing usable remains.
    if (otherPage && fields.htmlTitle && fields.ogTitle &&
        comparable(*fields.htmlTitle) == comparable(*fields.ogTitle)) {
        return std::nullopt;
    }
    // The Open Graph description is preferred to the Twitter one. It stays empty for another page,
    // so only the meta description can be shown then.
    const std::optional<std::string> fallback =
        otherPage ? std::nullopt : (fields.ogDescription ? fields.ogDescription : fields.twitterDescription);

    // Both hosts count, because after a redirect the title may repeat the name of either one.
    std::vector<std::string> hosts;
    if (requestedURL.host()) hosts.push_back(*requestedURL.host());
    if (landedURL.host()) hosts.push_back(*landedURL.host());

    struct Candidate {
        std::optional<std::string> title;
        std::optional<std::string> description;
    };
    // Order is preference. The HTML title goes first with the meta description, while the social
    // titles go first with the social description; each uses the other kind when its own is
    // absent.
    const std::array<Candidate, 3> candidates{{
        {fields.htmlTitle, fields.metaDescription ? fields.metaDescription : fallback},
        {otherPage ? std::nullopt : fields.ogTitle, fallback ? fallback : fields.metaDescription},
        {otherPage ? std::nullopt : fields.twitterTitle, fallback ? fallback : fields.metaDescription},
    }};
    for (const auto& candidate : candidates) {
        if (!candidate.title || candidate.title->empty()) continue;
        // A sign-in title ends the search, whereas a bare site name only moves it on. With
        // "Example" as HTML title on example.com and "Ten soups" as Open Graph title, the second
        // is returned.
        if (startsLikeSignIn(*candidate.title)) return std::nullopt;
        if (isOnlyTheSiteName(*candidate.title, fields.siteName, hosts)) continue;
        return LinkFetchedMetadata{candidate.title, candidate.description, fields.siteName};
    }
    return std::nullopt;
}

bool LinkPageCheck::namesSignInStep(const LinkPreviewURL& url) {
    for (const auto& component : url.pathComponents()) {
        if (signInSteps().contains(Text::lowercased(component))) return true;
    }
    if (url.host()) {
        for (const auto& label : pageHostLabels(*url.host())) {
            if (signInSteps().contains(label)) return true;
        }
    }
    return false;
}

bool LinkPageCheck::carriesAddress(const LinkPreviewURL& requested, const LinkPreviewURL& landed) {
    if (!requested.host() || requested.host()->empty()) return false;
    std::string needle = Text::lowercased(*requested.host());
    const std::string path = pageTrimSlashes(requested.decodedPath(), true);
    if (!path.empty()) {
        needle += '/';
        needle += Text::lowercased(path);
    }
    for (const auto& item : landed.components().queryItems()) {
        // queryItems() gives each value decoded once: that value is tested,
        // then after one and after two further decodings.
        std::string value = item.value.value_or("");
        if (Text::lowercased(value).find(needle) != std::string::npos) return true;
        for (int level = 0; level < 2; ++level) {
            auto decoded = UrlComponents::percentDecode(value);
            // Stops when decoding fails or changes nothing, since a further round could not give
            // new text.
            if (!decoded || *decoded == value) break;
            value = *decoded;
            if (Text::lowercased(value).find(needle) != std::string::npos) return true;
        }
    }
    return false;
}

bool LinkPageCheck::collapsesToRoot(const LinkPreviewURL& requested, const LinkPreviewURL& landed) {
    if (comparablePath(requested).empty() || !comparablePath(landed).empty()) return false;
    if (!requested.host() && !landed.host()) return true;
    if (!requested.host() || !landed.host()) return false;
    return pageWithoutWWW(*requested.host()) == pageWithoutWWW(*landed.host());
}

// A one-word title with no other field is what a page gives when its content is filled in later by
// script. Any whitespace in the title, or any other field, is enough to keep the page.
bool LinkPageCheck::isBareAppShell(const LinkHeadFields& fields) {
    if (!fields.htmlTitle) return false;
    if (Text::containsCodePoint(*fields.htmlTitle, &Text::isSpaceOrNewline)) return false;
    return !fields.metaDescription && !fields.ogTitle && !fields.ogDescription && !fields.twitterTitle &&
           !fields.twitterDescription && !fields.siteName && !fields.ogURL && !fields.canonicalURL;
}

bool LinkPageCheck::startsLikeSignIn(const std::string& text) {
    const std::string lower = Text::lowercased(Text::trimmingSpacesAndNewlines(text));
    for (std::string_view phrase : signInTitleStarts) {
        if (!std::string_view(lower).starts_with(phrase)) continue;
        if (lower.size() == phrase.size()) return true;
        std::size_t offset = phrase.size();
        const char32_t next = Text::nextCodePoint(lower, offset);
        // The phrase must end at a word boundary: "Login - Example" matches, "Loginova" does not,
        // because a letter follows.
        if (!u_isalpha(static_cast<UChar32>(next))) return true;
    }
    return false;
}

bool LinkPageCheck::namesAnotherPage(const LinkHeadFields& fields, const LinkPreviewURL& landedURL) {
    const std::string landedPath = comparablePath(landedURL);
    for (const auto* address : {&fields.ogURL, &fields.canonicalURL}) {
        if (!*address) continue;
        // Declared addresses may be relative, so they are resolved against the landing page first;
        // those that cannot be resolved are ignored. Only paths are compared, so a different host,
        // query or final slash does not make it another page.
        const auto resolved = landedURL.resolving(**address);
        if (!resolved) continue;
        if (comparablePath(*resolved) != landedPath) return true;
    }
    return false;
}

bool LinkPageCheck::isOnlyTheSiteName(const std::string& title, const std::optional<std::string>& siteName,
                                      const std::vector<std::string>& hosts) {
    const std::string t = comparable(title);
    // A title without any letter or number tells the reader nothing, so it is treated like a bare
    // site name.
    if (t.empty()) return true;
    if (siteName && comparable(*siteName) == t) return true;
    for (const auto& host : hosts) {
        for (const auto& label : pageHostLabels(host)) {
            if (comparable(label) == t) return true;
        }
    }
    return false;
}

} // namespace velmora
