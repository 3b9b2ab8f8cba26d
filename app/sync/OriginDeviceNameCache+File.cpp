/*
 * Keeps the device names between runs, either in memory or in one sealed file. Saving turns the
 * map into a JSON record, seals it under a fixed label and replaces the file; loading goes the
 * same way back and checks each layer. A load tells three outcomes apart: names, nothing stored,
 * and unavailable, which means the key cannot be had at the moment and the file may still be good.
 * The file operations hold ioLock_ throughout and first clear the old defaults entry.
 */
#include "app/sync/OriginDeviceNameCache.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/sync/SyncEnvelopeLabels.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Written into each record and compared on loading; a record with another number is treated as if
// nothing were stored.
constexpr std::int64_t originNamesFormatVersion = 1;

// A view into the given bytes, which must outlive it.
std::string_view originFileText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The record inside the envelope; none unless both keys are there with the
// right types and the format is the one written here.
std::optional<OriginDeviceNameCache::Names> namesFromRecord(const Bytes& plaintext) {
    try {
        const Json record = JsonCoding::parse(originFileText(plaintext));
        if (!record.is_object()) return std::nullopt;
        const auto version = record.find("formatVersion");
        const auto names = record.find("names");
        if (version == record.end() || names == record.end() || !names->is_object()) return std::nullopt;
        if (JsonCoding::readInt64(*version, "formatVersion") != originNamesFormatVersion) return std::nullopt;
        OriginDeviceNameCache::Names result;
        // A DecodingError from a single value discards the whole map, so a load never returns part
        // of the names.
        for (const auto& [key, value] : names->items()) result[key] = JsonCoding::readString(value, "names");
        return result;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

// --- in memory ---------------------------------------------------------------------

OriginDeviceNameCache::LoadResult OriginDeviceNameCache::InMemoryPersistence::load() {
    MutexLock guard(lock_);
    // An empty map that was saved comes back as loaded; only a store never written, or cleared
    // since, reports empty.
    return stored_ ? LoadResult::loadedWith(*stored_) : LoadResult::empty();
}

void OriginDeviceNameCache::InMemoryPersistence::save(const Names& names) {
    MutexLock guard(lock_);
    stored_ = names;
}

void OriginDeviceNameCache::InMemoryPersistence::clear() {
    MutexLock guard(lock_);
    stored_.reset();
}

// --- the sealed file -----------------------------------------------------------------

OriginDeviceNameCache::EncryptedFilePersistence::EncryptedFilePersistence(std::filesystem::path fileURL,
                                                                          Sealing sealing)
    : fileURL_(std::move(fileURL)), sealing_(std::move(sealing)) {
    // These three are called without a further check later on. The fourth function,
    // scrubLegacyDefaults, may be missing and is tested before use.
    if (!sealing_.seal || !sealing_.open || !sealing_.isKeyUnavailable) {
        throw std::invalid_argument("The origin-device name file needs sealing, opening and a key check");
    }
}

// The functions built here hold references to the encryption and key managers and the plain
// defaults pointer, so all of them have to outlive this object.
OriginDeviceNameCache::EncryptedFilePersistence::EncryptedFilePersistence(std::filesystem::path fileURL,
                                                                          const EncryptionManager& encryption,
                                                                          KeyRotationManager& keys,
                                                                          UserDefaults* legacyDefaults)
    : EncryptedFilePersistence(
          std::move(fileURL),
          Sealing{
              .seal =
                  [&encryption](std::span<const std::uint8_t> plaintext, const Bytes& associatedData) {
                      return encryption.encrypt(plaintext, associatedData);
                  },
              .open = [&encryption](const EncryptedData& envelope) { return encryption.decrypt(envelope); },
              // Loads the key once when that was never tried; unavailable only after a failed load.
              .isKeyUnavailable = [&keys] { return !keys.prepareActiveKey() && keys.isActiveKeyUnavailable(); },
              .scrubLegacyDefaults = legacyDefaults ? std::function<void()>([legacyDefaults] {
                  legacyDefaults->removeObject(OriginDeviceNameCache::legacyDefaultsKey);
              })
                                                    : std::function<void()>(),
          }) {}

// Sealing and loading share this one value; files sealed under a different label are no longer
// accepted.
const Bytes& OriginDeviceNameCache::EncryptedFilePersistence::label() {
    static const Bytes value = EnvelopeLabels::copy(SyncEnvelopeLabels::originDeviceNamesLabel);
    return value;
}

// For one device the record is {"formatVersion": 1, "names": {"id": "Desk"}}. Only its sealed,
// encoded form leaves this function as bytes.
Bytes OriginDeviceNameCache::EncryptedFilePersistence::sealedRecord(const Names& names, const Sealing& sealing) {
    Json namesObject = Json::object();
    for (const auto& [key, name] : names) namesObject[key] = name;
    Json record = Json::object();
    record["formatVersion"] = originNamesFormatVersion;
    record["names"] = std::move(namesObject);
    const std::string plaintext = JsonCoding::encode(record);
    const EncryptedData envelope =
        sealing.seal(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()), label());
    const std::string text = envelope.encode();
    return Bytes(text.begin(), text.end());
}

void OriginDeviceNameCache::EncryptedFilePersistence::scrubLegacyDefaults() const {
    if (sealing_.scrubLegacyDefaults) sealing_.scrubLegacyDefaults();
}

OriginDeviceNameCache::LoadResult OriginDeviceNameCache::EncryptedFilePersistence::load() {
    MutexLock guard(ioLock_);
    scrubLegacyDefaults();
    return loadLocked();
}

// Expects ioLock_ to be held by the caller.
OriginDeviceNameCache::LoadResult OriginDeviceNameCache::EncryptedFilePersistence::loadLocked() {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a file
    // that exists.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(fileURL_, error));
    // Asked even when there is no file, so that a missing key is reported as unavailable and not
    // as an empty store.
    const bool keyUnavailable = sealing_.isKeyUnavailable();
    if (!exists) return keyUnavailable ? LoadResult::unavailable() : LoadResult::empty();
    if (keyUnavailable) return LoadResult::unavailable();

    EncryptedData envelope;
    try {
        // A file that cannot be read or decoded counts as empty, because the key has no part in
        // that failure.
        const Bytes bytes = Files::readFile(fileURL_, maxFileBytes);
        envelope = EncryptedData::decode(originFileText(bytes));
    } catch (const std::exception&) {
        return LoadResult::empty();
    }
    // Opening is given nothing but the envelope, which carries its own associated data. Without
    // this comparison, data sealed with the same key for another purpose could be opened here and
    // taken for a name record.
    if (envelope.metadata.version != 2 || envelope.associatedData != label()) return LoadResult::empty();

    Bytes plaintext;
    try {
        plaintext = sealing_.open(envelope);
    } catch (const EncryptionError& failure) {
        // Only a missing key means that a later try may succeed; other encryption errors count as
        // an empty store. The handlers are tried in order, so the general one stays last and takes
        // just what the two before it leave.
        return failure.code() == EncryptionError::Code::keyNotAvailable ? LoadResult::unavailable()
                                                                        : LoadResult::empty();
    } catch (const KeychainError&) {
        return LoadResult::unavailable(); // the keyring could not answer; the key may be back later
    } catch (const std::exception&) {
        return LoadResult::empty();
    }
    auto names = namesFromRecord(plaintext);
    return names ? LoadResult::loadedWith(std::move(*names)) : LoadResult::empty();
}

void OriginDeviceNameCache::EncryptedFilePersistence::save(const Names& names) {
    MutexLock guard(ioLock_);
    scrubLegacyDefaults();
    // Nothing could be sealed without the key. Returning here leaves an existing file as it is, to
    // be read once the key is back.
    if (sealing_.isKeyUnavailable()) return;
    try {
        // Sealed before the folder or file is touched, so a failure to seal changes nothing on
        // disk.
        const Bytes bytes = sealedRecord(names, sealing_);
        try {
            // Has its own try so that a failure here does not skip the write. A bare file name has
            // no parent and needs no folder.
            if (fileURL_.has_parent_path()) Files::ensurePrivateDirectory(fileURL_.parent_path());
        } catch (const std::exception&) {
            // The write below says whether the folder is usable.
        }
        Files::atomicWrite(fileURL_, bytes);
    } catch (const std::exception&) {
        // The file keeps its previous content.
    }
}

void OriginDeviceNameCache::EncryptedFilePersistence::clear() {
    // The key is not asked for, so the names can be removed even while they cannot be read.
    MutexLock guard(ioLock_);
    scrubLegacyDefaults();
    try {
        Files::removeIfExists(fileURL_);
    } catch (const std::exception&) {
        // Nothing to remove, or it cannot be removed: the next save replaces it.
    }
}

} // namespace velmora
