/*
 * Seals and opens data with AES-GCM through OpenSSL's EVP interface, in one call or piece by
 * piece. Both ways keep the same order: key and nonce, then associated data, then the payload,
 * then the tag. The one-shot calls, seal and open, go through their detached forms and borrow a
 * context that is reused within the thread. The piece classes own a context each, so their work
 * can spread over many calls without disturbing the one-shot calls. Failures surface as
 * CryptoError, and a tag that does not match has its own error, authenticationFailure.
 */
#include "platform/crypto/AesGcm.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/OpenSslHandles.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <openssl/err.h>

#include <algorithm>

namespace velmora {

namespace {

// OpenSSL takes lengths as int, so long inputs go through in chunks.
constexpr std::size_t maximumChunk = std::size_t{1} << 30;

using CipherHandle = std::unique_ptr<EVP_CIPHER, OpenSslDeleter<&EVP_CIPHER_free>>;

// An explicit fetch returns a reference the caller owns, so it goes straight into a handle that
// frees it.
CipherHandle fetchCipher(const char* name) {
    EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (fetched == nullptr) throw CryptoError::openSslFailure("AES-GCM fetch");
    return CipherHandle(fetched);
}

// The key length picks the variant: 16 bytes give AES-128, 24 give AES-192, 32 give AES-256, and
// other lengths fall out of the switch and throw. Each cipher is fetched on first use and then
// kept, so the same key length yields the same pointer again, which ThreadCipherContext relies on
// when it compares ciphers. If a fetch throws, its static stays uninitialised and the next call
// tries again.
const EVP_CIPHER* cipherFor(const SymmetricKey& key) {
    switch (key.byteCount()) {
    case 16: {
        static const CipherHandle cipher = fetchCipher("AES-128-GCM");
        return cipher.get();
    }
    case 24: {
        static const CipherHandle cipher = fetchCipher("AES-192-GCM");
        return cipher.get();
    }
    case 32: {
        static const CipherHandle cipher = fetchCipher("AES-256-GCM");
        return cipher.get();
    }
    }
    throw CryptoError::invalidKeySize();
}

using CipherUpdate = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// A null output pointer is how OpenSSL is told that the bytes are associated data: authenticated
// but not encrypted. This has to come before any payload. Empty data makes no call at all.
void feedAssociatedData(EVP_CIPHER_CTX* context, CipherUpdate update, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const std::size_t chunk = std::min(data.size(), maximumChunk);
        int written = 0;
        if (update(context, nullptr, &written, data.data(), static_cast<int>(chunk)) != 1) {
            throw CryptoError::openSslFailure("AES-GCM associated data");
        }
        data = data.subspan(chunk);
    }
}

// Runs the cipher over `input` into `output` (same length; GCM has no padding).
bool transform(EVP_CIPHER_CTX* context, CipherUpdate update, std::span<const std::uint8_t> input,
               std::uint8_t* output) {
    while (!input.empty()) {
        // The chunk limit of 2^30 fits in an int, whose largest value is 2^31 - 1. An input of 2.5
        // GiB goes through as 1, 1 and 0.5 GiB, and the cipher state carries over between the
        // calls.
        const std::size_t chunk = std::min(input.size(), maximumChunk);
        int written = 0;
        // GCM gives out as many bytes as it takes in, so any other count is treated as a failure.
        // The output may then be partly written; the caller turns false into an exception.
        if (update(context, output, &written, input.data(), static_cast<int>(chunk)) != 1 ||
            static_cast<std::size_t>(written) != chunk) {
            return false;
        }
        input = input.subspan(chunk);
        output += chunk;
    }
    return true;
}

} // namespace

AesGcm::Nonce::Nonce() { Random::fill(bytes_); }

AesGcm::Nonce::Nonce(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != nonceSize) throw CryptoError::invalidNonce();
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

AesGcm::SealedBox::SealedBox(Nonce nonce, Bytes ciphertext, std::span<const std::uint8_t> tag)
    : nonce_(nonce), ciphertext_(std::move(ciphertext)) {
    if (tag.size() != tagSize) throw CryptoError::invalidParameter("an AES-GCM tag must be 16 bytes long");
    std::copy(tag.begin(), tag.end(), tag_.begin());
}

// A box of 40 bytes splits into 12 of nonce, 12 of ciphertext and 16 of tag; one of exactly 28 has
// an empty ciphertext. The size check must come first, because the unsigned subtraction below
// would wrap around on a shorter input.
AesGcm::SealedBox AesGcm::SealedBox::fromCombined(std::span<const std::uint8_t> combined) {
    if (combined.size() < nonceSize + tagSize) {
        throw CryptoError::invalidParameter("a sealed AES-GCM box must be at least 28 bytes long");
    }
    const auto ciphertext = combined.subspan(nonceSize, combined.size() - nonceSize - tagSize);
    return SealedBox(Nonce(combined.first(nonceSize)), Bytes(ciphertext.begin(), ciphertext.end()),
                     combined.last(tagSize));
}

Bytes AesGcm::SealedBox::combined() const {
    Bytes result;
    result.reserve(nonceSize + ciphertext_.size() + tagSize);
    result.insert(result.end(), nonce_.bytes().begin(), nonce_.bytes().end());
    result.insert(result.end(), ciphertext_.begin(), ciphertext_.end());
    result.insert(result.end(), tag_.begin(), tag_.end());
    return result;
}

namespace {

using CipherInit = int (*)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*, const unsigned char*);

// A context started one way (sealing or opening) under the key and nonce, with the associated data fed.
CipherContextHandle startContext(const SymmetricKey& key, const AesGcm::Nonce& nonce,
                                 std::span<const std::uint8_t> associatedData, CipherInit init, CipherUpdate update) {
    const EVP_CIPHER* cipher = cipherFor(key);
    // The handle owns the context from here on, so the throws below free it.
    CipherContextHandle context(EVP_CIPHER_CTX_new());
    if (!context) throw CryptoError::openSslFailure("AES-GCM context");
    const bool started = key.withUnsafeBytes([&](std::span<const std::uint8_t> keyBytes) {
        // No nonce length is set, because OpenSSL's default for GCM is 12 bytes, the same as
        // nonceSize.
        return init(context.get(), cipher, nullptr, keyBytes.data(), nonce.bytes().data()) == 1;
    });
    if (!started) throw CryptoError::openSslFailure("AES-GCM init");
    feedAssociatedData(context.get(), update, associatedData);
    return context;
}

// A context ready to encrypt under the key and nonce, with the associated data fed.
CipherContextHandle startSealing(const SymmetricKey& key, const AesGcm::Nonce& nonce,
                                 std::span<const std::uint8_t> associatedData) {
    return startContext(key, nonce, associatedData, EVP_EncryptInit_ex, EVP_EncryptUpdate);
}

// One context per thread and direction for the one-shot seal and open, set
// up with its cipher once and then only given each call's key and nonce:
// building and freeing a context costs more than sealing or opening a small
// record. A context that fails part way is started afresh by the next call.
class ThreadCipherContext {
public:
    // Being thread-local, the context needs no lock. Each start replaces the key and nonce, so one
    // operation must be complete before the same thread starts another in the same direction.
    static ThreadCipherContext& sealing() {
        thread_local ThreadCipherContext context(true);
        return context;
    }
    static ThreadCipherContext& opening() {
        thread_local ThreadCipherContext context(false);
        return context;
    }

    // The context keyed for `key` and `nonce`, with nothing fed yet.
    EVP_CIPHER_CTX* start(const SymmetricKey& key, const AesGcm::Nonce& nonce) {
        // Looked up before the context is touched, so a key of the wrong size throws and leaves
        // the context as it was.
        const EVP_CIPHER* cipher = cipherFor(key);
        if (!context_) {
            context_.reset(EVP_CIPHER_CTX_new());
            if (!context_) throw CryptoError::openSslFailure("AES-GCM context");
            // A new context has no cipher yet; a null here makes sure the cipher is given below.
            cipher_ = nullptr;
        }
        // The cipher is given only when it changes; otherwise the context keeps it.
        const EVP_CIPHER* given = cipher == cipher_ ? nullptr : cipher;
        const auto init = encrypting_ ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
        const bool started = key.withUnsafeBytes([&](std::span<const std::uint8_t> keyBytes) {
            // A null cipher tells OpenSSL to keep the current one and take only the new key and
            // nonce. Two AES-256 calls in a row pass the cipher once; an AES-128 call after them
            // passes its own.
            return init(context_.get(), given, nullptr, keyBytes.data(), nonce.bytes().data()) == 1;
        });
        if (!started) {
            // Context and remembered cipher are dropped together, since a cipher_ that outlived
            // its context would make the next start skip giving the cipher.
            context_.reset();
            cipher_ = nullptr;
            throw CryptoError::openSslFailure("AES-GCM init");
        }
        cipher_ = cipher;
        return context_.get();
    }

private:
    explicit ThreadCipherContext(bool encrypting) : encrypting_(encrypting) {}

    CipherContextHandle context_;
    // The cipher context_ was last started with, or null when there is none; not owned, as
    // cipherFor keeps it.
    const EVP_CIPHER* cipher_ = nullptr;
    bool encrypting_ = false;
};

std::array<std::uint8_t, AesGcm::tagSize> finishSealing(EVP_CIPHER_CTX* context) {
    // GCM writes nothing at the end; the buffer only satisfies the interface.
    std::array<std::uint8_t, 16> finalBlock;
    std::array<std::uint8_t, AesGcm::tagSize> tag{};
    int written = 0;
    // The tag exists only once the final call has run, and the short-circuit keeps the two in that
    // order.
    if (EVP_EncryptFinal_ex(context, finalBlock.data(), &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(AesGcm::tagSize), tag.data()) != 1) {
        throw CryptoError::openSslFailure("AES-GCM final");
    }
    return tag;
}

} // namespace

// release passes the context to the raw member, which the destructor frees. If startSealing
// throws, its own handle has already cleaned up.
AesGcm::PieceSealer::PieceSealer(const SymmetricKey& key, const Nonce& nonce,
                                 std::span<const std::uint8_t> associatedData)
    : context_(startSealing(key, nonce, associatedData).release()) {}

AesGcm::PieceSealer::~PieceSealer() { EVP_CIPHER_CTX_free(context_); }

void AesGcm::PieceSealer::update(std::span<const std::uint8_t> plaintext, Bytes& ciphertext) {
    if (plaintext.empty()) return;
    // The old size is kept as an index because resize may move the buffer. With 100 bytes already
    // there, a piece of 20 lands at 100 to 119. For the same reason the plaintext must not lie
    // inside this buffer.
    const std::size_t start = ciphertext.size();
    ciphertext.resize(start + plaintext.size());
    if (!transform(context_, EVP_EncryptUpdate, plaintext, ciphertext.data() + start)) {
        throw CryptoError::openSslFailure("AES-GCM encrypt");
    }
}

std::array<std::uint8_t, AesGcm::tagSize> AesGcm::PieceSealer::finish() { return finishSealing(context_); }

AesGcm::PieceVerifier::PieceVerifier(const SymmetricKey& key, const Nonce& nonce,
                                     std::span<const std::uint8_t> associatedData)
    : context_(EVP_CIPHER_CTX_new()) {
    if (!context_) throw CryptoError::openSslFailure("AES-GCM context");
    const EVP_CIPHER* cipher = cipherFor(key);
    const bool started = key.withUnsafeBytes([&](std::span<const std::uint8_t> keyBytes) {
        return EVP_DecryptInit_ex(context_, cipher, nullptr, keyBytes.data(), nonce.bytes().data()) == 1;
    });
    if (!started) {
        // The destructor does not run for a constructor that throws, so the raw context is freed
        // by hand here and in the catch below.
        EVP_CIPHER_CTX_free(context_);
        throw CryptoError::openSslFailure("AES-GCM init");
    }
    try {
        feedAssociatedData(context_, EVP_DecryptUpdate, associatedData);
    } catch (...) {
        EVP_CIPHER_CTX_free(context_);
        throw;
    }
}

AesGcm::PieceVerifier::~PieceVerifier() {
    // An update that threw may have left plaintext in the buffer before reaching its own wipe.
    if (!scratch_.empty()) secureZero(scratch_.data(), scratch_.size());
    EVP_CIPHER_CTX_free(context_);
}

void AesGcm::PieceVerifier::update(std::span<const std::uint8_t> ciphertext) {
    while (!ciphertext.empty()) {
        // Pieces of at most 64 KiB bound the scratch buffer whatever the input size: 150000 bytes
        // go through as 65536, 65536 and 18928.
        const std::size_t piece = std::min<std::size_t>(ciphertext.size(), 65536);
        if (scratch_.size() < piece) scratch_.resize(piece);
        // The plaintext is unwanted, but the ciphertext has to pass through decryption to count
        // towards the tag. A null output would not do, as OpenSSL would then take the bytes for
        // associated data.
        if (!transform(context_, EVP_DecryptUpdate, ciphertext.first(piece), scratch_.data())) {
            throw CryptoError::openSslFailure("AES-GCM decrypt");
        }
        // The plaintext is not authenticated yet and is not wanted: it never stays.
        secureZero(scratch_.data(), piece);
        ciphertext = ciphertext.subspan(piece);
    }
}

void AesGcm::PieceVerifier::finish(std::span<const std::uint8_t> tag) {
    if (tag.size() != tagSize) throw CryptoError::invalidParameter("an AES-GCM tag must be 16 bytes long");
    std::array<std::uint8_t, tagSize> expectedTag;
    std::copy(tag.begin(), tag.end(), expectedTag.begin());
    // The expected tag must be set before the final call, which does the comparison. It is passed
    // from a copy because the control call takes a non-const pointer.
    if (EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), expectedTag.data()) != 1) {
        throw CryptoError::openSslFailure("AES-GCM tag");
    }
    std::array<std::uint8_t, 16> finalBlock;
    int written = 0;
    if (EVP_DecryptFinal_ex(context_, finalBlock.data(), &written) != 1) {
        // The mismatch is reported by the exception, so OpenSSL's per-thread error queue is
        // emptied to keep its entries from being mistaken for a later failure's.
        ERR_clear_error();
        throw CryptoError::authenticationFailure();
    }
}

namespace {

// A context ready to decrypt under the key and nonce, with the associated data fed.
CipherContextHandle startOpening(const SymmetricKey& key, const AesGcm::Nonce& nonce,
                                 std::span<const std::uint8_t> associatedData) {
    // The init and update functions must be of the same direction; startSealing passes the
    // encrypting pair.
    return startContext(key, nonce, associatedData, EVP_DecryptInit_ex, EVP_DecryptUpdate);
}

// Checks the tag once every piece is in; throws authenticationFailure when it does not match.
void finishOpening(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> tag) {
    if (tag.size() != AesGcm::tagSize) throw CryptoError::invalidParameter("an AES-GCM tag must be 16 bytes long");
    std::array<std::uint8_t, AesGcm::tagSize> expectedTag;
    std::copy(tag.begin(), tag.end(), expectedTag.begin());
    if (EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(AesGcm::tagSize), expectedTag.data()) !=
        1) {
        throw CryptoError::openSslFailure("AES-GCM tag");
    }
    std::array<std::uint8_t, 16> finalBlock;
    int written = 0;
    // Any result but 1 here means the key, nonce, associated data, ciphertext or tag does not fit
    // the others; GCM cannot tell which.
    if (EVP_DecryptFinal_ex(context, finalBlock.data(), &written) != 1) {
        ERR_clear_error();
        throw CryptoError::authenticationFailure();
    }
}

} // namespace

AesGcm::PieceOpener::PieceOpener(const SymmetricKey& key, const Nonce& nonce,
                                 std::span<const std::uint8_t> associatedData)
    : context_(startOpening(key, nonce, associatedData).release()) {}

AesGcm::PieceOpener::~PieceOpener() { EVP_CIPHER_CTX_free(context_); }

// The output needs room for as many bytes as the ciphertext has. An empty piece returns before the
// pointer is used.
void AesGcm::PieceOpener::update(std::span<const std::uint8_t> ciphertext, std::uint8_t* plaintext) {
    if (ciphertext.empty()) return;
    if (!transform(context_, EVP_DecryptUpdate, ciphertext, plaintext)) {
        throw CryptoError::openSslFailure("AES-GCM decrypt");
    }
}

void AesGcm::PieceOpener::finish(std::span<const std::uint8_t> tag) { finishOpening(context_, tag); }

AesGcm::Detached AesGcm::sealDetached(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                                      const Nonce& nonce, std::span<const std::uint8_t> associatedData) {
    // The context belongs to the thread's holder and must not be freed here.
    EVP_CIPHER_CTX* context = ThreadCipherContext::sealing().start(key, nonce);
    feedAssociatedData(context, EVP_EncryptUpdate, associatedData);
    Detached sealed;
    sealed.ciphertext.resize(plaintext.size());
    if (!transform(context, EVP_EncryptUpdate, plaintext, sealed.ciphertext.data())) {
        throw CryptoError::openSslFailure("AES-GCM encrypt");
    }
    // Taken after the whole payload. An empty plaintext still gets a tag, which then covers just
    // the associated data.
    sealed.tag = finishSealing(context);
    return sealed;
}

Bytes AesGcm::openDetached(std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                           const Nonce& nonce, const SymmetricKey& key, std::span<const std::uint8_t> associatedData) {
    // Checked before any decryption, and before the copy into the fixed 16-byte array below.
    if (tag.size() != tagSize) throw CryptoError::invalidParameter("an AES-GCM tag must be 16 bytes long");
    EVP_CIPHER_CTX* context = ThreadCipherContext::opening().start(key, nonce);

    feedAssociatedData(context, EVP_DecryptUpdate, associatedData);
    Bytes plaintext(ciphertext.size());
    if (!transform(context, EVP_DecryptUpdate, ciphertext, plaintext.data())) {
        throw CryptoError::openSslFailure("AES-GCM decrypt");
    }
    std::array<std::uint8_t, tagSize> expectedTag;
    std::copy(tag.begin(), tag.end(), expectedTag.begin());
    std::array<std::uint8_t, 16> finalBlock;
    int written = 0;
    if (EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), expectedTag.data()) != 1) {
        throw CryptoError::openSslFailure("AES-GCM tag");
    }
    // Until this call succeeds the plaintext is unproven, so it is returned only afterwards.
    if (EVP_DecryptFinal_ex(context, finalBlock.data(), &written) != 1) {
        // Unauthenticated plaintext never leaves this function.
        secureZero(plaintext.data(), plaintext.size());
        ERR_clear_error();
        throw CryptoError::authenticationFailure();
    }
    return plaintext;
}

AesGcm::SealedBox AesGcm::seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                               std::optional<Nonce> nonce, std::span<const std::uint8_t> associatedData) {
    // A random nonce is drawn only when none is given. The one used is stored in the box, because
    // open needs it again.
    const Nonce usedNonce = nonce ? *nonce : Nonce();
    Detached sealed = sealDetached(plaintext, key, usedNonce, associatedData);
    return SealedBox(usedNonce, std::move(sealed.ciphertext), sealed.tag);
}

Bytes AesGcm::open(const SealedBox& box, const SymmetricKey& key, std::span<const std::uint8_t> associatedData) {
    return openDetached(box.ciphertext(), box.tag(), box.nonce(), key, associatedData);
}

} // namespace velmora
