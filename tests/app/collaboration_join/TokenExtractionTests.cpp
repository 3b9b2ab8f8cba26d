/*
 * Pins down which pasted texts yield an invitation token: a bare code, a signed token, or a link
 * carrying either in its query. One table lists inputs with their expected results, and a second
 * test feeds in tokens from the real signer, so that the accepted shape and the produced shape
 * cannot drift apart. Extraction sees nothing but the text, so it judges form and leaves validity
 * and expiry to others.
 */
#include "app/collaboration/JoinPinboardModel.hpp"
#include "tests/app/collaboration_join/JoinTestSupport.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace token_extraction_tests {

std::string code(std::size_t length, char fill = 'a') { return std::string(length, fill); }

// Escapes every byte except letters, digits, "-", "_" and ".". For example "+" is 0x2B, so its
// high half picks "2" and its low half "B", giving "%2B".
std::string percentEncoded(const std::string& text) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    // The bytes must be unsigned: a negative char is undefined input for std::isalnum and would
    // index before the start of the digit table.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

TEST(TokenExtraction, BareCodesAndLinksYieldOnlyWellFormedTokens) {
    // In a link, only the first item named exactly "token" counts. If it is empty, has no value or
    // is ill-formed, a good one after it is not tried. The value is percent-decoded before it is
    // checked, so an escaped newline or quote is refused just like a plain one.
    const std::string good = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE"; // 43, as the service makes them
    // A signed token's shape: Base64 payload "." Base64 signature, with "+", "/" and "=".
    const std::string signedToken = "eyJpbnZpdGF0aW9uSWQiOiJBQkMifQ+/==.c2lnbmF0dXJlK2J5dGVz+/w==";
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because one case holds a NUL byte in its middle.
        std::string text;
        // Empty means the text must be refused as a whole; no usable part is cut out of it.
        std::optional<std::string> expected;
    };
    // A bare code has 32 to 128 characters, both ends included, from letters, digits, "-" and "_".
    // The stray-character cases are 41 or 42 bytes long, so it is the character and not the length
    // that rejects them. "+", "/" and "=" are allowed only in the two-part signed form, which has
    // a higher cap: 2100 + 1 + 10 = 2111 characters is too long. An http address is not taken as a
    // link, so it is checked as a bare code and fails on its punctuation.
    const std::vector<Case> cases = {
        {"43-character code", good, good},
        {"exactly 32 characters", code(32), code(32)},
        {"exactly 128 characters", code(128, 'Z'), code(128, 'Z')},
        {"31 characters", code(31), std::nullopt},
        {"129 characters", code(129), std::nullopt},
        {"empty", "", std::nullopt},
        {"a dot in a short code", code(20) + "." + code(5), std::nullopt},
        {"a space inside", code(20) + " " + code(20), std::nullopt},
        {"a tab inside", code(20) + "\t" + code(20), std::nullopt},
        {"a plus without signature", code(40) + "+", std::nullopt},
        {"a slash without signature", code(40) + "/", std::nullopt},
        {"an equals sign without signature", code(40) + "=", std::nullopt},
        {"an accented letter", code(40) + "\xC3\xA9", std::nullopt},
        {"a NUL byte", code(20) + std::string(1, '\0') + code(20), std::nullopt},
        {"two codes", good + " " + good, std::nullopt},
        {"a signed token, bare", signedToken, signedToken},
        {"a signed token over the length cap", code(2100) + "." + code(10), std::nullopt},
        {"a signed token with a stray character", signedToken + "!", std::nullopt},
        {"velmora link", "velmora://invitation?token=" + good, good},
        {"velmora link, any host and path", "velmora://anything/deep/path?x=1&token=" + good, good},
        {"https link", "https://velmora.app/join?token=" + good, good},
        {"https link with a fragment", "https://example.org/a?token=" + good + "#frag", good},
        {"percent-encoded token is decoded", "velmora://invitation?token=" + percentEncoded(signedToken),
         signedToken},
        {"signed token unencoded in a link", "https://velmora.app/join?token=" + signedToken, signedToken},
        {"first token item is empty", "velmora://invitation?token=&token=" + good, std::nullopt},
        {"first token item has no value", "velmora://invitation?token&token=" + good, std::nullopt},
        {"first token item ill-formed", "https://x.example/?token=short&token=" + good, std::nullopt},
        {"first token item decides", "https://x.example/?token=" + good + "&token=short", good},
        {"item name is case-sensitive", "https://x.example/?Token=" + good, std::nullopt},
        {"link without a query", "velmora://invitation/" + good, std::nullopt},
        {"link without a token item", "velmora://invitation?code=" + good, std::nullopt},
        {"unencrypted web link is a bare code", "http://velmora.app/join?token=" + good, std::nullopt},
        {"link that does not parse", "velmora://invitation?token=" + good + " extra", std::nullopt},
        {"text around a link", "Join me: https://velmora.app/join?token=" + good, std::nullopt},
        {"script in the token", "velmora://invitation?token=%3Cscript%3Ealert(1)%3C%2Fscript%3E", std::nullopt},
        {"query injection", "https://x.example/?token=" + percentEncoded(good + "' OR 1=1 --"), std::nullopt},
        {"backslashes", "https://x.example/?token=..%5C..%5Cwindows%5C" + code(30), std::nullopt},
        {"broken escape", "https://x.example/?token=" + code(40) + "%G1", std::nullopt},
        {"decoded newline", "https://x.example/?token=" + code(20) + "%0A" + code(20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JoinPinboardModel::extractToken(c.text), c.expected);
    }
}

TEST(TokenExtraction, RealSignedTokensPassBareAndInLinks) {
    testing::TemporaryFolder folder;
    ManualClock clock;
    auto defaults = UserDefaults::makeInMemory();
    InvitationTokens tokens{std::make_shared<invitation_test_support::MemorySigningKeyStore>(), clock, *defaults};
    TokenPayload payload;
    payload.invitationId = Uuid::random();
    payload.pinboardId = Uuid::random();
    // The plus sign in the address goes into the signed payload as ordinary data and must not
    // disturb extraction.
    payload.email = "someone+tag@example.org";
    payload.issuedAt = Date::fromTimePoint(clock.wallNow());
    payload.expiresAt = payload.issuedAt.addingTimeInterval(86400);
    const std::string token = tokens.signToken(payload);

    // Signed tokens can contain "+", "/" and "=", so they are escaped for the links and must come
    // back exactly as signed.
    for (const std::string& text : {token, "velmora://invitation?token=" + percentEncoded(token),
                                    "https://velmora.app/join?token=" + percentEncoded(token)}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JoinPinboardModel::extractToken(text), token);
    }
}

} // namespace token_extraction_tests
} // namespace velmora
