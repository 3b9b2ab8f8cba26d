/*
 * Makes random identifiers and converts them to and from the 36-character text form; the hash lets
 * them key unordered containers.
 */
#include "platform/foundation/Uuid.hpp"
#include "platform/foundation/Hex.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace velmora {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isHyphenPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

Uuid Uuid::random() {
    Storage bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the system random generator failed");
    }
    // The top four bits become 0100 and the low four stay random, so 0xFF turns into 0x4F; the
    // next line sets the top two bits to 10, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Storage bytes{};
    size_t byteIndex = 0;
    for (size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexDigitValue(text[i]);
        // Reading i + 1 stays in range: the length is 36 and the hyphens leave the digits in
        // pairs, the last starting at 34. The 32 digits fill the 16 bytes exactly.
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byteIndex++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // These byte indexes put the hyphens at characters 8, 13, 18 and 23, where parse() expects
        // them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hexDigits[bytes_[i] >> 4];
        text += hexDigits[bytes_[i] & 0x0F];
    }
    return text;
}

} // namespace velmora

std::size_t std::hash<velmora::Uuid>::operator()(const velmora::Uuid& uuid) const noexcept {
    // FNV-1a over the 16 bytes.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint8_t byte : uuid.bytes()) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(hash);
}
