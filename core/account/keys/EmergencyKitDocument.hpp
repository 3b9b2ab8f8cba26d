#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class EmergencyKitPDFReader;

// The Emergency Kit as plain text, the grouping of the Recovery Key for
// display, and the reading of the credentials back out of a kit the user hands
// to the app (a kit PDF or a plain-text kit). Nothing here fails: unreadable
// input gives absent fields, and nothing found is checked against an account.
struct EmergencyKitDocument {
    struct ExtractedCredentials {
        // As written in the kit, trimmed (not lower-cased).
        std::optional<std::string> email;
        // Upper-cased; not validated against any account.
        std::optional<std::string> secretKey;
        // 64 lower-case hexadecimal digits without separators.
        std::optional<std::string> recoveryKeyHex;

        friend bool operator==(const ExtractedCredentials&, const ExtractedCredentials&) = default;
    };

    // The kit, line for line, without a final line feed. `secretKey` absent or
    // empty leaves the SECRET KEY section out; the ON A NEW COMPUTER section depends
    // only on its presence.
    static std::string plainText(std::string_view recoveryKeyHex, std::string_view email, Date generatedAt,
                                 bool hasMasterPassword, const std::optional<std::string>& secretKey,
                                 bool replacesEarlierKit = false);

    // Groups of 4 characters joined by single spaces; the last may be shorter.
    static std::string grouped(std::string_view text);

    static ExtractedCredentials extractCredentials(std::string_view text);
    // A kit PDF read through `reader` (its page texts and add-account links);
    // anything that gives nothing that way is read as text (UTF-8, else ISO
    // Latin 1). Without a reader only the text reading is tried.
    static ExtractedCredentials extractCredentialsFromPDFData(const Bytes& data, const EmergencyKitPDFReader* reader);
};

// What the kit extraction needs from a PDF library.
class EmergencyKitPDFReader {
public:
    struct Page {
        // The page's extracted text; absent when none could be extracted.
        std::optional<std::string> text;
        // The link of each annotation: its URL, else its URL action's URL.
        std::vector<std::string> links;

        friend bool operator==(const Page&, const Page&) = default;
    };

    virtual ~EmergencyKitPDFReader() = default;
    // The document's pages in order; absent when the data is no PDF.
    virtual std::optional<std::vector<Page>> pages(const Bytes& data) const = 0;
};

} // namespace velmora
