#include "platform/crypto/Hkdf.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <algorithm>
#include <array>

#include <openssl/sha.h>

namespace velmora {

namespace {

constexpr std::size_t hashLength = 32;
constexpr std::size_t blockLength = 64;

// Secret bytes on the stack, wiped when they go.
template <std::size_t Size>
struct SecretBlock {
    std::array<std::uint8_t, Size> bytes;
    ~SecretBlock() { secureZero(bytes.data(), bytes.size()); }
};

// OpenSSL 3 marks its SHA-256 block functions deprecated in favour of EVP;
// they are used here on purpose (see ThreadHmac and oneBlockHmac). The warning
// is silenced for those two only, so the file also compiles as part of a batch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// HMAC-SHA256 (RFC 2104) over OpenSSL's SHA-256 block functions on digest
// states kept per thread: a derivation fetches, allocates and dispatches
// nothing, which for the few blocks of a key derivation is most of the cost.
// Every secret of a derivation (key, pads, digest states) lives in `state_`,
// which is wiped when the derivation ends, however it ends.
class ThreadHmac {
public:
    static ThreadHmac& current() {
        thread_local ThreadHmac hmac;
        return hmac;
    }

    // Starts a MAC under `key` and keeps the padded key for restart().
    void start(std::span<const std::uint8_t> key) {
        std::uint8_t* padded = state_.paddedKey.data();
        std::fill(padded, padded + blockLength, 0);
        if (key.size() > blockLength) {
            check(SHA256_Init(&state_.outer) == 1 && SHA256_Update(&state_.outer, key.data(), key.size()) == 1 &&
                  SHA256_Final(padded, &state_.outer) == 1);
        } else {
            std::copy(key.begin(), key.end(), padded);
        }
        restart();
    }
    // Starts another MAC under the key of the last start.
    void restart() {
        for (std::size_t i = 0; i < blockLength; ++i) state_.scratch[i] = state_.paddedKey[i] ^ 0x36;
        check(SHA256_Init(&state_.inner) == 1 && SHA256_Update(&state_.inner, state_.scratch.data(), blockLength) == 1);
    }
    void update(std::span<const std::uint8_t> data) {
        if (!data.empty()) check(SHA256_Update(&state_.inner, data.data(), data.size()) == 1);
    }
    // outer = H(key ^ opad | H(key ^ ipad | message)), both in the scratch block.
    void finish(std::uint8_t* output) {
        for (std::size_t i = 0; i < blockLength; ++i) state_.scratch[i] = state_.paddedKey[i] ^ 0x5c;
        check(SHA256_Final(state_.scratch.data() + blockLength, &state_.inner) == 1 && SHA256_Init(&state_.outer) == 1 &&
              SHA256_Update(&state_.outer, state_.scratch.data(), state_.scratch.size()) == 1 &&
              SHA256_Final(output, &state_.outer) == 1);
    }
    void wipe() noexcept { secureZero(&state_, sizeof state_); }

private:
    ThreadHmac() = default;

    static void check(bool succeeded) {
        if (!succeeded) throw CryptoError::openSslFailure("HKDF SHA-256");
    }

    struct State {
        SHA256_CTX inner;
        SHA256_CTX outer;
        std::array<std::uint8_t, blockLength> paddedKey;
        std::array<std::uint8_t, blockLength + hashLength> scratch;
    };
    State state_{};
};

// HMAC-SHA256 for a key of at most one block and a message short enough to
// end in the block after the padded key: four calls of the SHA-256 block
// function and nothing else (no buffering, no length bookkeeping). `state`
// holds every secret of the computation; the caller wipes it.
struct OneBlockHmacState {
    SHA256_CTX inner;
    SHA256_CTX outer;
    std::array<std::uint8_t, blockLength> paddedKey;
    std::array<std::uint8_t, blockLength> block;
};

constexpr std::size_t oneBlockKeyLimit = blockLength;
// A message, its 0x80 end mark and the 8-byte bit length fit in one block.
constexpr std::size_t oneBlockMessageLimit = blockLength - 9;

void storeBigEndian32(std::uint32_t value, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// The last block of a message of 64 + `size` bytes whose tail is `tail`.
void lastBlock(std::array<std::uint8_t, blockLength>& block, const std::uint8_t* tail, std::size_t size) {
    std::fill(block.begin(), block.end(), 0);
    std::copy_n(tail, size, block.begin());
    block[size] = 0x80;
    const std::uint64_t bits = (blockLength + size) * 8;
    storeBigEndian32(static_cast<std::uint32_t>(bits >> 32), block.data() + 56);
    storeBigEndian32(static_cast<std::uint32_t>(bits), block.data() + 60);
}

void oneBlockHmac(OneBlockHmacState& state, std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                  std::uint8_t* output) {
    auto& block = state.block;
    auto& padded = state.paddedKey;
    std::fill(padded.begin(), padded.end(), 0);
    std::copy(key.begin(), key.end(), padded.begin());
    // Whole-block loops without a branch: the compiler makes them a few vector operations.
    for (std::size_t i = 0; i < blockLength; ++i) block[i] = padded[i] ^ 0x36;
    SHA256_Init(&state.inner);
    SHA256_Transform(&state.inner, block.data());
    for (std::size_t i = 0; i < blockLength; ++i) block[i] = padded[i] ^ 0x5c;
    SHA256_Init(&state.outer);
    SHA256_Transform(&state.outer, block.data());

    lastBlock(block, message.data(), message.size());
    SHA256_Transform(&state.inner, block.data());
    // The inner digest is the outer message; it is written straight into the block.
    std::fill(block.begin(), block.end(), 0);
    for (std::size_t i = 0; i < 8; ++i) storeBigEndian32(state.inner.h[i], block.data() + 4 * i);
    block[hashLength] = 0x80;
    const std::uint64_t bits = (blockLength + hashLength) * 8;
    storeBigEndian32(static_cast<std::uint32_t>(bits), block.data() + 60);
    SHA256_Transform(&state.outer, block.data());
    for (std::size_t i = 0; i < 8; ++i) storeBigEndian32(state.outer.h[i], output + 4 * i);
}

#pragma GCC diagnostic pop

// HKDF of the shape of key derivations (a salt and input key of at most a
// block, a short info, one hash of output) in eight block-function calls.
bool fitsOneBlockDerivation(std::size_t inputKeyMaterial, std::size_t salt, std::size_t info, std::size_t output) {
    return salt <= oneBlockKeyLimit && inputKeyMaterial <= oneBlockMessageLimit && info + 1 <= oneBlockMessageLimit &&
           output <= hashLength;
}

struct OneBlockDerivation {
    OneBlockHmacState hmac;
    std::array<std::uint8_t, hashLength> pseudoRandomKey;
    std::array<std::uint8_t, hashLength> block;
    ~OneBlockDerivation() { secureZero(this, sizeof *this); }
};

void deriveOneBlock(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt,
                    std::span<const std::uint8_t> info, SecureBytes& output) {
    OneBlockDerivation derivation;
    oneBlockHmac(derivation.hmac, salt, inputKeyMaterial, derivation.pseudoRandomKey.data());
    // T(1) = HMAC(PRK, info | 0x01).
    std::array<std::uint8_t, oneBlockMessageLimit> message;
    std::copy(info.begin(), info.end(), message.begin());
    message[info.size()] = 1;
    oneBlockHmac(derivation.hmac, derivation.pseudoRandomKey,
                 std::span<const std::uint8_t>(message.data(), info.size() + 1), derivation.block.data());
    std::copy_n(derivation.block.begin(), output.size(), output.begin());
}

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
    if (fitsOneBlockDerivation(inputKeyMaterial.size(), salt.size(), info.size(), outputLength)) {
        SecureBytes output(outputLength);
        deriveOneBlock(inputKeyMaterial, salt, info, output);
        return output;
    }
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
