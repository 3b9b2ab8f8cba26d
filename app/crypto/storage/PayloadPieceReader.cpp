#include "app/crypto/storage/PayloadPieceReader.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/json/StreamedLongString.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Logger.hpp"

#include <string_view>
#include <utility>

namespace velmora {

namespace {

std::string_view pieceText(std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Wipes what was opened from a record unless the record proved authentic and was read.
struct OpenedPayloadWipe {
    Bytes& picture;
    std::string& rest;
    bool kept = false;
    ~OpenedPayloadWipe() {
        if (kept) return;
        if (!picture.empty()) secureZero(picture.data(), picture.size());
        if (!rest.empty()) secureZero(rest.data(), rest.size());
    }
};

} // namespace

std::optional<ClipboardData> PayloadPieceReader::read(const SecureStorageManager& storage, const std::string& itemID,
                                                      const OpenInPieces& open, const Options& options) {
    const std::unique_ptr<Files::PieceReader> file = storage.openStoredPayloadFile(itemID);
    if (file->size() < options.smallestFile) return std::nullopt;

    // First the record's small values, the ciphertext's text passed over.
    LongStringSplitter record("ciphertext", nullptr);
    file->read(0, file->size(), options.pieceSize,
               [&record](std::span<const std::uint8_t> piece) { record.feed(pieceText(piece)); });
    record.finish();
    if (!record.found()) return std::nullopt;
    const EncryptedData header = EncryptedData::decode(record.rest());
    const std::unique_ptr<AesGcm::PieceOpener> opener = open(header);
    if (!opener) return std::nullopt;

    // Then the ciphertext: Base64 to ciphertext to plaintext to the payload's JSON, with the
    // picture's Base64 to the picture, a piece at a time.
    const std::uint64_t ciphertextText = record.stringEnd() - record.stringBegin();
    Bytes picture;
    Base64PieceDecoder pictureText(
        [&picture](std::span<const std::uint8_t> bytes) { picture.insert(picture.end(), bytes.begin(), bytes.end()); });
    LongStringSplitter payload("image", &pictureText);
    OpenedPayloadWipe wipe{picture, payload.rest()};
    // At most the plaintext's Base64 decoded: pages beyond what is written are never touched.
    picture.reserve(static_cast<std::size_t>(ciphertextText / 4 * 3 / 4 * 3));
    Bytes plain;
    Base64PieceDecoder ciphertext([&](std::span<const std::uint8_t> sealed) {
        if (plain.size() < sealed.size()) {
            Bytes().swap(plain);
            plain.resize(sealed.size());
        }
        opener->update(sealed, plain.data());
        payload.feed(pieceText(std::span<const std::uint8_t>(plain.data(), sealed.size())));
        secureZero(plain.data(), sealed.size());
    });
    file->read(record.stringBegin(), ciphertextText, options.pieceSize,
               [&ciphertext](std::span<const std::uint8_t> piece) { ciphertext.feed(pieceText(piece)); });
    ciphertext.finish();
    payload.finish();
    pictureText.finish();
    opener->finish(header.tag);

    // Authentic from here on.
    ClipboardData data = ClipboardData::decode(payload.rest());
    if (payload.found()) data.image = std::move(picture);
    wipe.kept = true;
    return data;
}

std::optional<ClipboardData> PayloadPieceReader::readOrLeaveWhole(const SecureStorageManager& storage,
                                                                  const std::string& itemID, const OpenInPieces& open) {
    static const Logger logger("PayloadPieceReader");
    try {
        return read(storage, itemID, open);
    } catch (const std::exception& error) {
        logger.debug("The payload did not read in pieces, so it is read whole: {}", {priv(std::string(error.what()))});
    }
    return std::nullopt;
}

} // namespace velmora
