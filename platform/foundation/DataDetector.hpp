#pragma once

#include "platform/foundation/TextRange.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Finds links, telephone numbers, dates and postal addresses in plain text, in
// text order. Links come from LinkFinder (an e-mail address is a link with the
// "mailto" scheme), telephone numbers from libphonenumber's matcher in the
// region of the user's locale, dates from a matcher of our own (numeric dates,
// ISO dates, and day/month-name forms in English with an optional time).
// Postal addresses are not detected: no address parser exists here, so the
// address kind finds nothing.
class DataDetector {
public:
    enum class Kind { link, phoneNumber, date, address };

    struct AddressComponents {
        bool street = false;
        bool city = false;
        bool zip = false;
        bool state = false;
    };

    struct Match {
        TextRange range;
        // Links: the URL, with the scheme put in front where the text has none.
        std::optional<std::string> url;
        // Addresses: which components the match holds.
        AddressComponents address;
    };

    // Every match of the kind in the whole text. Bounded: the phone and date
    // matchers look at the first `scanLimitBytes` bytes only.
    static std::vector<Match> matches(Kind kind, std::string_view text);
    static std::optional<Match> firstMatch(Kind kind, std::string_view text);

    static constexpr std::size_t scanLimitBytes = 1 << 20;

    // The region telephone numbers without a country code are read in:
    // the user's locale's country ("US" when it names none).
    static std::string defaultRegion();
};

// The lower-cased scheme of a URL ("mailto", "https"); empty when it has none.
std::string urlScheme(std::string_view url);

} // namespace velmora
