#pragma once

#include "platform/foundation/TextRange.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Finds links in plain text, in order of appearance. A heuristic, covering:
//  - URLs with a scheme followed by "//" ("https://…", "ftp://…", "file:///…",
//    any scheme), and "mailto:" followed by an e-mail address; the link runs to
//    the next space, control character, quotation mark or angle bracket;
//  - host names without a scheme ("www.example.com", "example.com/path",
//    "example.co.uk:8080/x"), proposed as "http://" links;
//  - e-mail addresses, proposed as "mailto:" links.
// A link starts at a word boundary. Punctuation at its end (. , ! ? ; : ' and
// a closing bracket without its opening partner) is left out. A host name
// counts only when its last label is a common generic top-level domain or a
// country code ("uk", "de", "io"); host names are ASCII only.
class LinkFinder {
public:
    struct Link {
        TextRange range;
        // The link as found, or with "http://" / "mailto:" put in front.
        std::string url;
    };

    static std::vector<Link> findLinks(std::string_view text);
};

} // namespace velmora
