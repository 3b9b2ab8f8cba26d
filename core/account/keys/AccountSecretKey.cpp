/*
 * Creates, formats and checks Secret Keys and turns their symbols into key material. Random bytes
 * and tag digests go through the same unbiased symbol mapping. The address enters through its
 * login salt, which feeds both the tag that parse compares and the salt of secretPart. Locals
 * holding secret symbols are wiped on the way out.
 */
#include "core/account/keys/AccountSecretKey.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFInfo.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::uint8_t rejectionBound = 248; // 8 × 31

bool inAlphabet(char c) { return AccountSecretKey::alphabet.find(c) != std::string_view::npos; }

// Zeroes a working copy of key text when it goes out of scope.
class WipedOnExit {
public:
    // Keeps a reference, so the guard must be declared after its string to be destroyed before it.
    // What gets wiped is the string's content at scope exit, which lets parse guard compact while
    // it is still empty.
    explicit WipedOnExit(std::string& text) : text_(text) {}
    ~WipedOnExit() { secureZero(text_.data(), text_.size()); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::string& text_;
};

} // namespace

Bytes AccountSecretKey::systemRandom(std::size_t n) { return Random::bytes(n); }

std::string AccountSecretKey::symbols(std::span<const std::uint8_t> data, std::size_t count) {
    std::string result;
    for (const std::uint8_t byte : data) {
        if (result.size() >= count) break;
        // 256 is not a multiple of 31, so keeping bytes 248 to 255 would make the first eight
        // symbols more likely. Byte 40 gives 40 % 31 = 9, the symbol B; byte 250 is skipped.
        if (byte >= rejectionBound) continue;
        result.push_back(alphabet[byte % alphabet.size()]);
    }
    return result;
}

std::string AccountSecretKey::generate(std::string_view email, const RandomSource& random) {
    std::string secret;
    secret.reserve(secretLength); // one buffer, wiped at the end
    while (secret.size() < secretLength) {
        Bytes bytes = random(32);
        // Asks only for the symbols still missing, so the secret ends at exactly 26 however many
        // bytes each round skips.
        std::string drawn = symbols(bytes, secretLength - secret.size());
        secret += drawn;
        secureZero(drawn.data(), drawn.size());
        secureZero(bytes.data(), bytes.size());
    }
    const WipedOnExit wipeSecret(secret);
    return format(accountTag(email), secret);
}

std::string AccountSecretKey::accountTag(std::string_view email) {
    const AccountCrypto::LoginSalt salt = AccountCrypto::loginSalt(email);
    Sha256 hasher;
    hasher.update(std::span(reinterpret_cast<const std::uint8_t*>(tagLabel.data()), tagLabel.size()));
    const std::uint8_t separator = 0;
    // The zero byte marks where the label ends and the salt begins in the hashed data.
    hasher.update(std::span(&separator, 1));
    hasher.update(salt);
    Sha256::Digest digest = hasher.finalize();
    std::string tag = symbols(digest, tagLength);
    // Needed only when more than 26 of the 32 digest bytes are 248 or above. Hashing the digest
    // again supplies more bytes while keeping the tag a pure function of the address.
    while (tag.size() < tagLength) {
        digest = Sha256::hash(digest);
        tag += symbols(digest, tagLength - tag.size());
    }
    return tag;
}

std::string AccountSecretKey::format(std::string_view tag, std::string_view secret) {
    const std::vector<std::string_view> characters = Text::characters(secret);
    std::string text(version);
    text += "-";
    text += tag;
    // Runs on across the groups, so each one continues where the last stopped. Eight characters
    // fill a group of six and one of two, and the other three groups add just their hyphens.
    std::size_t next = 0;
    for (const std::size_t size : groups) {
        text += "-";
        for (std::size_t i = 0; i < size && next < characters.size(); ++i, ++next) text += characters[next];
    }
    return text;
}

std::string AccountSecretKey::parse(std::string_view text, std::string_view email) {
    std::string upper = Text::uppercased(text);
    const WipedOnExit wipeUpper(upper);
    std::string compact;
    const WipedOnExit wipeCompact(compact);
    // Dropping characters can't make the text longer than upper, so the buffer never grows and no
    // unwiped piece of the key is left in a released one.
    compact.reserve(upper.size());
    std::size_t offset = 0;
    while (offset < upper.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(upper, offset);
        if (c == U'-' || Text::isWhiteSpaceProperty(c)) continue;
        compact.append(upper, start, offset - start);
    }

    // Any character outside ASCII fails one of these two checks, so counting
    // bytes gives the same answer as counting characters.
    const std::size_t symbolCount = tagLength + secretLength;
    // The expected size is 2 + 6 + 26 = 34 bytes. The length test comes first, so the iterator
    // offset after the prefix stays within the string.
    const bool wellFormed = compact.size() == version.size() + symbolCount && compact.starts_with(version) &&
                            std::all_of(compact.begin() + static_cast<std::ptrdiff_t>(version.size()), compact.end(), inAlphabet);
    if (!wellFormed) throw AccountSecretKeyError(AccountSecretKeyError::Code::notASecretKey);
    // The tag sits right after the prefix, at bytes 2 to 7. It is compared once the form is known
    // to be good, so a typing error outside the alphabet is reported as notASecretKey and not as
    // another account.
    if (compact.compare(version.size(), tagLength, accountTag(email)) != 0) {
        throw AccountSecretKeyError(AccountSecretKeyError::Code::anotherAccount);
    }
    return compact.substr(version.size() + tagLength);
}

std::string AccountSecretKey::normalized(std::string_view text, std::string_view email) {
    std::string secret = parse(text, email);
    const WipedOnExit wipeSecret(secret);
    // parse has dropped the tag but has proved it equal to the one computed here, so the rebuilt
    // text is the same key in canonical spelling.
    return format(accountTag(email), secret);
}

SymmetricKey AccountSecretKey::secretPart(std::string_view secret, std::string_view email) {
    const AccountCrypto::LoginSalt salt = AccountCrypto::loginSalt(email);
    Bytes info(AccountKDFInfo::secretKeyV2.begin(), AccountKDFInfo::secretKeyV2.end());
    info.push_back(0);
    info.insert(info.end(), version.begin(), version.end());
    const std::span<const std::uint8_t> symbols(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size());
    return SymmetricKey(Hkdf::derive(symbols, salt, info, 32));
}

} // namespace velmora
