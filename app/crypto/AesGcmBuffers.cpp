/*
 * Encrypts and decrypts with AES-GCM through OpenSSL's EVP interface. Both directions begin with
 * the same setup, which puts the key, nonce and associated data into a fresh context, and then
 * feed the payload through in int-sized pieces. They part at the end: sealing reads the tag after
 * the final step, while opening must supply the tag before the final step, which checks it.
 */
#include "app/crypto/AesGcmBuffers.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/OpenSslHandles.hpp"

#include <openssl/err.h>

#include <algorithm>
#include <climits>

namespace velmora {

namespace {

// The key length alone picks the variant: 32 bytes gives AES-256, and a length other than 16, 24
// or 32 throws.
const EVP_CIPHER* cipherFor(const SymmetricKey& key) {
    switch (key.byteCount()) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: throw CryptoError::invalidKeySize();
    }
}

// OpenSSL takes lengths as int: longer inputs go through in pieces.
template <typename Update>
bool inChunks(std::span<const std::uint8_t> input, std::uint8_t* output, Update update) {
    // An input of 2,500,000,000 bytes goes in as two pieces of 1,073,741,823 and one of
    // 352,516,354. Empty input makes no call and counts as success.
    constexpr std::size_t chunk = INT_MAX / 2;
    for (std::size_t offset = 0; offset < input.size(); offset += chunk) {
        const int length = static_cast<int>(std::min(chunk, input.size() - offset));
        int written = 0;
        // GCM puts out as many bytes as it takes in, so the input offset serves for the output too
        // and the written count is not needed.
        if (update(output ? output + offset : nullptr, &written, input.data() + offset, length) != 1) return false;
    }
    return true;
}

CipherContextHandle start(const SymmetricKey& key, const AesGcm::Nonce& nonce, bool encrypting,
                          std::span<const std::uint8_t> associatedData) {
    CipherContextHandle context(EVP_CIPHER_CTX_new());
    if (!context) throw CryptoError::openSslFailure("AES-GCM context");
    const bool started = key.withUnsafeBytes([&](std::span<const std::uint8_t> keyBytes) {
        // No nonce length is set, so OpenSSL reads its GCM default of 12 bytes.
        return EVP_CipherInit_ex(context.get(), cipherFor(key), nullptr, keyBytes.data(), nonce.bytes().data(),
                                 encrypting ? 1 : 0) == 1;
    });
    if (!started) throw CryptoError::openSslFailure("AES-GCM init");
    // A null output marks the bytes as associated data; they have to go in before the payload.
    const bool authenticated = inChunks(associatedData, nullptr, [&](std::uint8_t*, int* written, const std::uint8_t* in,
                                                                     int length) {
        return EVP_CipherUpdate(context.get(), nullptr, written, in, length);
    });
    if (!authenticated) throw CryptoError::openSslFailure("AES-GCM associated data");
    return context;
}

} // namespace

AesGcmBuffers::Sealed AesGcmBuffers::seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                                          const AesGcm::Nonce& nonce, std::span<const std::uint8_t> associatedData) {
    CipherContextHandle context = start(key, nonce, true, associatedData);
    Sealed sealed;
    sealed.ciphertext.resize(plaintext.size());
    const bool encrypted = inChunks(plaintext, sealed.ciphertext.data(), [&](std::uint8_t* out, int* written,
                                                                             const std::uint8_t* in, int length) {
        return EVP_EncryptUpdate(context.get(), out, written, in, length);
    });
    if (!encrypted) throw CryptoError::openSslFailure("AES-GCM encrypt");
    std::array<std::uint8_t, 16> finalBlock{}; // GCM writes nothing here
    int finalLength = 0;
    // The tag covers the whole message, so it can be read only after the final call.
    if (EVP_EncryptFinal_ex(context.get(), finalBlock.data(), &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, AesGcm::tagSize, sealed.tag.data()) != 1) {
        throw CryptoError::openSslFailure("AES-GCM final");
    }
    return sealed;
}

Bytes AesGcmBuffers::open(std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                          const AesGcm::Nonce& nonce, const SymmetricKey& key,
                          std::span<const std::uint8_t> associatedData) {
    // Checked first because the tag is copied below into an array of exactly 16 bytes.
    if (tag.size() != AesGcm::tagSize) throw CryptoError::invalidParameter("the AES-GCM tag must be 16 bytes long");
    CipherContextHandle context = start(key, nonce, false, associatedData);
    Bytes plaintext(ciphertext.size());
    const bool decrypted = inChunks(ciphertext, plaintext.data(), [&](std::uint8_t* out, int* written,
                                                                      const std::uint8_t* in, int length) {
        return EVP_DecryptUpdate(context.get(), out, written, in, length);
    });
    if (!decrypted) throw CryptoError::openSslFailure("AES-GCM decrypt");
    std::array<std::uint8_t, AesGcm::tagSize> expected{};
    std::copy(tag.begin(), tag.end(), expected.begin());
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, AesGcm::tagSize, expected.data()) != 1) {
        throw CryptoError::openSslFailure("AES-GCM tag");
    }
    std::array<std::uint8_t, 16> finalBlock{}; // GCM writes nothing here
    int finalLength = 0;
    // The plaintext was written before this check, so a mismatch has to throw: no unverified bytes
    // are returned.
    if (EVP_DecryptFinal_ex(context.get(), finalBlock.data(), &finalLength) != 1) {
        // An entry left on the thread's OpenSSL error queue could be taken for the failure of a
        // later call.
        ERR_clear_error();
        std::fill(plaintext.begin(), plaintext.end(), std::uint8_t{0});
        throw CryptoError::authenticationFailure();
    }
    return plaintext;
}

} // namespace velmora
