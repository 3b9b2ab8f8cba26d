#include "platform/crypto/Hkdf.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/OpenSslHandles.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

constexpr std::size_t hashLength = 32;
constexpr std::size_t blockLength = 64;

// SHA-256, fetched once for the process.
const EVP_MD* sha256Algorithm() {
    static const std::unique_ptr<EVP_MD, OpenSslDeleter<&EVP_MD_free>> algorithm = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (fetched == nullptr) throw CryptoError::openSslFailure("HKDF SHA-256 fetch");
        return std::unique_ptr<EVP_MD, OpenSslDeleter<&EVP_MD_free>>(fetched);
    }();
    return algorithm.get();
}

// Secret bytes on the stack, wiped when they go.
template <std::size_t Size>
struct SecretBlock {
    std::array<std::uint8_t, Size> bytes;
    ~SecretBlock() { secureZero(bytes.data(), bytes.size()); }
};

// HMAC-SHA256 (RFC 2104) over two digest contexts per thread, made once when
// the thread first derives: a derivation fetches and allocates nothing. When a
// derivation ends, however it ends, both contexts are started afresh, so no key
// or intermediate state of it stays behind in them.
class ThreadHmac {
public:
    static ThreadHmac& current() {
        thread_local ThreadHmac hmac;
        return hmac;
    }

    // Starts a MAC under `key` and keeps the padded key for restart().
    void start(std::span<const std::uint8_t> key) {
        SecretBlock<hashLength> hashedKey;
        if (key.size() > blockLength) {
            digest(outer_.get(), key, {}, hashedKey.bytes.data());
            key = hashedKey.bytes;
        }
        paddedKey_.bytes.fill(0);
        std::copy(key.begin(), key.end(), paddedKey_.bytes.begin());
        restart();
    }
    // Starts another MAC under the key of the last start.
    void restart() {
        SecretBlock<blockLength> innerPad;
        for (std::size_t i = 0; i < blockLength; ++i) innerPad.bytes[i] = paddedKey_.bytes[i] ^ 0x36;
        begin(inner_.get());
        feed(inner_.get(), innerPad.bytes);
    }
    void update(std::span<const std::uint8_t> data) { feed(inner_.get(), data); }
    void finish(std::uint8_t* output) {
        SecretBlock<hashLength> innerHash;
        end(inner_.get(), innerHash.bytes.data());
        SecretBlock<blockLength> outerPad;
        for (std::size_t i = 0; i < blockLength; ++i) outerPad.bytes[i] = paddedKey_.bytes[i] ^ 0x5c;
        digest(outer_.get(), outerPad.bytes, innerHash.bytes, output);
    }
    // Forgets the key and starts both contexts afresh.
    void wipe() noexcept {
        secureZero(paddedKey_.bytes.data(), paddedKey_.bytes.size());
        EVP_DigestInit_ex2(inner_.get(), sha256Algorithm(), nullptr);
        EVP_DigestInit_ex2(outer_.get(), sha256Algorithm(), nullptr);
    }

private:
    ThreadHmac() : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()) {
        if (!inner_ || !outer_) throw CryptoError::openSslFailure("HKDF digest context");
    }

    static void begin(EVP_MD_CTX* context) {
        if (EVP_DigestInit_ex2(context, sha256Algorithm(), nullptr) != 1) {
            throw CryptoError::openSslFailure("HKDF digest init");
        }
    }
    static void feed(EVP_MD_CTX* context, std::span<const std::uint8_t> data) {
        if (!data.empty() && EVP_DigestUpdate(context, data.data(), data.size()) != 1) {
            throw CryptoError::openSslFailure("HKDF digest update");
        }
    }
    static void end(EVP_MD_CTX* context, std::uint8_t* output) {
        unsigned int written = 0;
        if (EVP_DigestFinal_ex(context, output, &written) != 1 || written != hashLength) {
            throw CryptoError::openSslFailure("HKDF digest final");
        }
    }
    static void digest(EVP_MD_CTX* context, std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                       std::uint8_t* output) {
        begin(context);
        feed(context, first);
        feed(context, second);
        end(context, output);
    }

    DigestContextHandle inner_;
    DigestContextHandle outer_;
    SecretBlock<blockLength> paddedKey_{};
};

// Wipes the thread's contexts however the derivation ends.
class WipeOnExit {
public:
    explicit WipeOnExit(ThreadHmac& hmac) : hmac_(hmac) {}
    ~WipeOnExit() { hmac_.wipe(); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    ThreadHmac& hmac_;
};

// PRK = HMAC(salt, IKM); an empty salt is HMAC's all-zero key, the same as HashLen zero bytes.
void extractInto(ThreadHmac& hmac, std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt,
                 std::uint8_t* pseudoRandomKey) {
    hmac.start(salt);
    hmac.update(inputKeyMaterial);
    hmac.finish(pseudoRandomKey);
}

// T(i) = HMAC(PRK, T(i-1) | info | i), output = T(1) | T(2) | ... cut to the output's length.
void expandInto(ThreadHmac& hmac, std::span<const std::uint8_t> pseudoRandomKey, std::span<const std::uint8_t> info,
                SecureBytes& output) {
    SecretBlock<hashLength> block;
    std::size_t filled = 0;
    hmac.start(pseudoRandomKey);
    for (std::uint8_t counter = 1; filled < output.size(); ++counter) {
        if (counter > 1) {
            hmac.restart();
            hmac.update(block.bytes);
        }
        hmac.update(info);
        hmac.update(std::span<const std::uint8_t>(&counter, 1));
        hmac.finish(block.bytes.data());
        const std::size_t take = std::min(hashLength, output.size() - filled);
        std::copy_n(block.bytes.begin(), take, output.begin() + filled);
        filled += take;
    }
}

void checkOutputLength(std::size_t outputLength) {
    if (outputLength == 0 || outputLength > Hkdf::maximumOutputLength) {
        throw CryptoError::invalidParameter("HKDF output length must be between 1 and 8160 bytes");
    }
}

} // namespace

SecureBytes Hkdf::extract(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt) {
    ThreadHmac& hmac = ThreadHmac::current();
    WipeOnExit wipe(hmac);
    SecureBytes pseudoRandomKey(hashLength);
    extractInto(hmac, inputKeyMaterial, salt, pseudoRandomKey.data());
    return pseudoRandomKey;
}

SecureBytes Hkdf::expand(std::span<const std::uint8_t> pseudoRandomKey, std::span<const std::uint8_t> info,
                         std::size_t outputLength) {
    checkOutputLength(outputLength);
    ThreadHmac& hmac = ThreadHmac::current();
    WipeOnExit wipe(hmac);
    SecureBytes output(outputLength);
    expandInto(hmac, pseudoRandomKey, info, output);
    return output;
}

SecureBytes Hkdf::derive(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt,
                         std::span<const std::uint8_t> info, std::size_t outputLength) {
    checkOutputLength(outputLength);
    ThreadHmac& hmac = ThreadHmac::current();
    WipeOnExit wipe(hmac);
    SecretBlock<hashLength> pseudoRandomKey;
    extractInto(hmac, inputKeyMaterial, salt, pseudoRandomKey.bytes.data());
    SecureBytes output(outputLength);
    expandInto(hmac, pseudoRandomKey.bytes, info, output);
    return output;
}

SymmetricKey Hkdf::deriveKey(const SymmetricKey& inputKeyMaterial, std::span<const std::uint8_t> salt,
                             std::span<const std::uint8_t> info, std::size_t outputByteCount) {
    if (outputByteCount != 16 && outputByteCount != 24 && outputByteCount != 32) {
        throw CryptoError::invalidKeySize();
    }
    return SymmetricKey(inputKeyMaterial.withUnsafeBytes(
        [&](std::span<const std::uint8_t> ikm) { return derive(ikm, salt, info, outputByteCount); }));
}

} // namespace velmora
