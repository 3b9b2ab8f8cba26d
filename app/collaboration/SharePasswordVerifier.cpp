/*
 * Turns a share password into a text that can be stored, and later checks a password against such
 * a text. The text has four fields joined by "$": scheme, round count, salt and digest. Checking
 * derives a digest again from the stored salt and rounds, then compares the two.
 */
#include "app/collaboration/SharePasswordVerifier.hpp"

#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/Pbkdf2.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"

#include <charconv>
#include <span>
#include <vector>

namespace velmora {

namespace {

// The name and both lengths are part of the stored format: matches() rejects a text that differs
// in any of them, so changing one invalidates existing verifiers.
constexpr std::string_view verifierSchemeName = "pbkdf2-sha256";
constexpr std::size_t verifierSaltLength = 16;
constexpr std::size_t verifierDigestLength = 32;

std::span<const std::uint8_t> verifierPasswordBytes(std::string_view password) {
    return {reinterpret_cast<const std::uint8_t*>(password.data()), password.size()};
}

SecureBytes verifierDigest(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t rounds) {
    return Pbkdf2::derive(Pbkdf2::PseudoRandomFunction::hmacSha256, verifierPasswordBytes(password), salt, rounds,
                          verifierDigestLength);
}

// Empty fields are kept, so "a$$b" gives three parts and an empty text gives one. The parts are
// views into the text and must not outlive it.
std::vector<std::string_view> verifierFields(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('$', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

} // namespace

std::optional<std::string> SharePasswordVerifier::make(std::string_view password) {
    if (password.empty()) {
        return std::nullopt;
    }
    const Bytes salt = Random::bytes(verifierSaltLength);
    const SecureBytes digest = verifierDigest(password, salt, rounds);
    // Base64 never contains "$", so the separators stay unambiguous.
    return std::string(verifierSchemeName) + "$" + std::to_string(rounds) + "$" + Base64::encode(salt) + "$" +
           Base64::encode(std::span<const std::uint8_t>(digest.data(), digest.size()));
}

bool SharePasswordVerifier::matches(std::string_view verifier, std::string_view password) {
    const auto parts = verifierFields(verifier);
    if (parts.size() != 4 || parts[0] != verifierSchemeName) {
        return false;
    }
    std::uint32_t storedRounds = 0;
    const auto* roundsEnd = parts[1].data() + parts[1].size();
    const auto parsed = std::from_chars(parts[1].data(), roundsEnd, storedRounds);
    // The whole field must be a number, so "12x" fails on the leftover "x". The upper bound limits
    // the work a stored text can demand.
    if (parsed.ec != std::errc() || parsed.ptr != roundsEnd || storedRounds < minimumRounds ||
        storedRounds > maximumRounds) {
        return false;
    }
    const auto salt = Base64::decode(parts[2]);
    const auto expected = Base64::decode(parts[3]);
    if (!salt || !expected || salt->size() != verifierSaltLength || expected->size() != verifierDigestLength) {
        return false;
    }
    // Uses the stored round count, not the current one, so verifiers made with another count
    // within the bounds still match.
    const SecureBytes digest = verifierDigest(password, *salt, storedRounds);
    return constantTimeEquals(std::span<const std::uint8_t>(digest.data(), digest.size()), *expected);
}

} // namespace velmora
