/*
 * Converts export headers, key-derivation settings, items and end records to and from JSON, and
 * holds the limits and nonce layout for encrypted archives. Encoding builds a JSON object and
 * dumps it; decoding parses an object, pulls out required and optional fields, and throws when the
 * shape is wrong. Decoding does not judge whether the values are acceptable: that is left to the
 * header check, which relies on the key-derivation range test. Callers should therefore run the
 * check on a decoded header before deriving a key from its settings.
 */
#include "core/export/ExportArchive.hpp"

#include "core/export/ExportArchiveError.hpp"
#include "core/export/ExportItem.hpp"
#include "core/export/ExportJSON.hpp"

#include "platform/crypto/Random.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace ExportArchive {

// Bytes 0 to 2 stay zero, bytes 3 to 10 hold the index with the highest byte first, and byte 11
// flags the last one. Index 258 that is not last gives 1 in byte 9, 2 in byte 10 and 0 elsewhere.
// Different pairs of index and flag give different nonces, but a pair must not be used twice under
// one key, since AES-GCM loses its protection when a nonce repeats.
AesGcm::Nonce nonce(std::uint64_t index, bool last) {
    std::array<std::uint8_t, AesGcm::nonceSize> bytes{};
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(3 + i)] = static_cast<std::uint8_t>(index >> (56 - 8 * i));
    bytes[11] = last ? 0x01 : 0x00;
    return AesGcm::Nonce(bytes);
}

Bytes randomBytes(std::size_t count) { return Random::bytes(count); }

namespace {

nlohmann::json kdfObject(const ExportKDF& kdf) {
    return nlohmann::json{{"algorithm", kdf.algorithm},
                          {"iterations", kdf.iterations},
                          {"memoryKiB", kdf.memoryKiB},
                          {"parallelism", kdf.parallelism},
                          {"salt", ExportJSON::dataValue(kdf.salt)}};
}

// Checks shape only. Out-of-range numbers and salts of odd sizes pass through here and are caught
// by isAccepted.
ExportKDF kdfFrom(const nlohmann::json& object) {
    if (!object.is_object()) throw ExportCodingError("kdf is not an object");
    ExportKDF kdf;
    kdf.algorithm = ExportJSON::requiredString(object, "algorithm");
    kdf.memoryKiB = ExportJSON::requiredInt(object, "memoryKiB");
    kdf.iterations = ExportJSON::requiredInt(object, "iterations");
    kdf.parallelism = ExportJSON::requiredInt(object, "parallelism");
    kdf.salt = ExportJSON::requiredData(object, "salt");
    return kdf;
}

nlohmann::json itemObject(const ExportItem& item) {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = item.id;
    object["kind"] = item.kind;
    object["createdAt"] = ExportJSON::dateValue(item.createdAt);
    object["pinned"] = item.pinned;
    // Optional fields are left out when unset instead of being written as null. The test is for
    // presence, not value, so a secret flag of false, an empty title or an empty file list is
    // still written and differs from an unset one after decoding.
    if (item.pinnedAt) object["pinnedAt"] = ExportJSON::dateValue(*item.pinnedAt);
    if (item.modifiedAt) object["modifiedAt"] = ExportJSON::dateValue(*item.modifiedAt);
    if (item.title) object["title"] = *item.title;
    if (item.linkTitle) object["linkTitle"] = *item.linkTitle;
    if (item.note) object["note"] = *item.note;
    if (item.category) object["category"] = *item.category;
    if (item.sourceApp) object["sourceApp"] = *item.sourceApp;
    if (item.secret) object["secret"] = *item.secret;
    if (item.text) object["text"] = *item.text;
    if (item.rtf) object["rtf"] = ExportJSON::dataValue(*item.rtf);
    if (item.html) object["html"] = ExportJSON::dataValue(*item.html);
    if (item.url) object["url"] = *item.url;
    if (item.image) {
        object["image"] = nlohmann::json{{"data", ExportJSON::dataValue(item.image->data)}, {"format", item.image->format}};
    }
    if (item.files) {
        nlohmann::json files = nlohmann::json::array();
        for (const auto& file : *item.files) files.push_back(nlohmann::json{{"name", file.name}, {"path", file.path}});
        object["files"] = std::move(files);
    }
    return object;
}

} // namespace

std::string encodeHeader(const ExportHeader& header) {
    nlohmann::json object{{"format", header.format},
                          {"version", header.version},
                          {"encryption", header.encryption},
                          {"exportedAt", ExportJSON::dateValue(header.exportedAt)},
                          {"generator", header.generator}};
    if (header.kdf) object["kdf"] = kdfObject(*header.kdf);
    if (header.fileSalt) object["fileSalt"] = ExportJSON::dataValue(*header.fileSalt);
    if (header.cipher) object["cipher"] = *header.cipher;
    return ExportJSON::dump(object);
}

std::string encodeKDF(const ExportKDF& kdf) { return ExportJSON::dump(kdfObject(kdf)); }

std::string encodeEnd(const ExportEnd& end) {
    return ExportJSON::dump(nlohmann::json{{"items", end.items}, {"type", end.type}});
}

std::string encodeItem(const ExportItem& item) { return ExportJSON::dump(itemObject(item)); }

// The same object as encodeItem with a type field added to tell it from an end record. The item
// decoder ignores that field, so it reads both forms.
std::string encodeItemRecord(const ExportItem& item) {
    nlohmann::json object = itemObject(item);
    object["type"] = "item";
    return ExportJSON::dump(object);
}

// Needs just these two fields, so a header whose other fields are missing or differ can still be
// identified before decodeHeader is tried.
ExportHeaderPrefix decodeHeaderPrefix(std::span<const std::uint8_t> json) {
    const auto object = ExportJSON::parseObject(json);
    return ExportHeaderPrefix{ExportJSON::requiredString(object, "format"), ExportJSON::requiredInt(object, "version")};
}

ExportHeader decodeHeader(std::span<const std::uint8_t> json) {
    const auto object = ExportJSON::parseObject(json);
    ExportHeader header;
    header.format = ExportJSON::requiredString(object, "format");
    header.version = ExportJSON::requiredInt(object, "version");
    header.encryption = ExportJSON::requiredString(object, "encryption");
    // The encryption fields are optional at this stage, because an unencrypted header has none.
    // Whether they are present when needed is decided by check.
    if (const auto* kdf = ExportJSON::optionalValue(object, "kdf")) header.kdf = kdfFrom(*kdf);
    header.fileSalt = ExportJSON::optionalData(object, "fileSalt");
    header.cipher = ExportJSON::optionalString(object, "cipher");
    header.exportedAt = ExportJSON::requiredDate(object, "exportedAt");
    header.generator = ExportJSON::requiredString(object, "generator");
    return header;
}

ExportKDF decodeKDF(std::span<const std::uint8_t> json) { return kdfFrom(ExportJSON::parseObject(json)); }

namespace {

// The four constructor arguments are required and a missing one fails the whole item; the
// remaining fields may be absent. The kind is not compared with the content fields that are
// present.
ExportItem itemFromRecordObject(const nlohmann::json& object) {
    ExportItem item(ExportJSON::requiredString(object, "id"), ExportJSON::requiredString(object, "kind"),
                    ExportJSON::requiredDate(object, "createdAt"), ExportJSON::requiredBool(object, "pinned"));
    item.pinnedAt = ExportJSON::optionalDate(object, "pinnedAt");
    item.modifiedAt = ExportJSON::optionalDate(object, "modifiedAt");
    item.title = ExportJSON::optionalString(object, "title");
    item.linkTitle = ExportJSON::optionalString(object, "linkTitle");
    item.note = ExportJSON::optionalString(object, "note");
    item.category = ExportJSON::optionalString(object, "category");
    item.sourceApp = ExportJSON::optionalString(object, "sourceApp");
    item.secret = ExportJSON::optionalBool(object, "secret");
    item.text = ExportJSON::optionalString(object, "text");
    item.rtf = ExportJSON::optionalData(object, "rtf");
    item.html = ExportJSON::optionalData(object, "html");
    item.url = ExportJSON::optionalString(object, "url");
    if (const auto* image = ExportJSON::optionalValue(object, "image")) {
        if (!image->is_object()) throw ExportCodingError("image is not an object");
        item.image = ExportImage{ExportJSON::requiredString(*image, "format"), ExportJSON::requiredData(*image, "data")};
    }
    // One malformed entry throws and rejects the whole item, so a partly read file list is never
    // returned.
    if (const auto* files = ExportJSON::optionalValue(object, "files")) {
        if (!files->is_array()) throw ExportCodingError("files is not an array");
        std::vector<ExportFile> decoded;
        decoded.reserve(files->size());
        for (const auto& file : *files) {
            if (!file.is_object()) throw ExportCodingError("file is not an object");
            decoded.push_back(ExportFile{ExportJSON::requiredString(file, "name"), ExportJSON::requiredString(file, "path")});
        }
        item.files = std::move(decoded);
    }
    return item;
}

} // namespace

ExportItem decodeItem(std::span<const std::uint8_t> json) { return itemFromRecordObject(ExportJSON::parseObject(json)); }

} // namespace ExportArchive

// Defined in this file because the function it forwards to sits in an unnamed namespace and can't
// be reached from elsewhere.
ExportItem ExportJSON::itemFromObject(const nlohmann::json& object) { return ExportArchive::itemFromRecordObject(object); }

// All bounds are inclusive and the algorithm name must match exactly. The upper limits matter as
// much as the lower ones, since they cap the memory and time that settings read from a file can
// demand.
bool ExportKDF::isAccepted() const {
    return algorithm == ExportArchive::kdfAlgorithm && memoryKiB >= ExportArchive::minMemoryKiB &&
           memoryKiB <= ExportArchive::maxMemoryKiB && iterations >= ExportArchive::minIterations &&
           iterations <= ExportArchive::maxIterations && parallelism >= ExportArchive::minParallelism &&
           parallelism <= ExportArchive::maxParallelism && salt.size() >= ExportArchive::minSaltBytes &&
           salt.size() <= ExportArchive::maxSaltBytes;
}

// Estimates the record size for content carried as base64, which turns every started group of 3
// bytes into 4 characters, plus 65536 bytes for the other fields. For 100 bytes: 102 / 3 = 34
// groups, 136 characters, 65672 in total. Zero or negative sizes get the allowance alone, and
// larger results are capped at maxRecordBytes.
std::size_t ExportArchive::largestRecordCarrying(std::int64_t contentBytes) {
    if (contentBytes <= 0) return 65536;
    const auto content = static_cast<std::uint64_t>(contentBytes);
    if (content >= maxRecordBytes) return maxRecordBytes;
    const std::uint64_t encoded = (content + 2) / 3 * 4 + 65536;
    return static_cast<std::size_t>(std::min<std::uint64_t>(encoded, maxRecordBytes));
}

bool ExportKDF::isSlowToStretch() const {
    // Divided rather than multiplied: the values come from the file and may be of any size.
    if (memoryKiB <= 0 || iterations <= 0) return false;
    // For positive integers this equals asking whether memory times iterations exceeds the limit,
    // without a product that could overflow. With a limit of 100 and 3 iterations the quotient is
    // 33, so 34 is slow (102) and 33 is not (99). The guard above also rules out division by zero.
    return memoryKiB > ExportArchive::slowKeyStretchWork / iterations;
}

void ExportHeader::check() const {
    // An unencrypted header passes whatever its other encryption fields hold. Any name other than
    // the two known ones ends in the throw below.
    if (encryption == ExportArchive::encryptionNone) return;
    // Presence is tested before each dereference, so this order must stay. The file salt is held
    // to the same size limits as the key-derivation salt.
    if (encryption == ExportArchive::encryptionPassword && kdf && kdf->isAccepted() && cipher &&
        *cipher == ExportArchive::cipherName && fileSalt && fileSalt->size() >= ExportArchive::minSaltBytes &&
        fileSalt->size() <= ExportArchive::maxSaltBytes) {
        return;
    }
    throw ExportArchiveError(ExportArchiveError::Code::unsupportedParameters);
}

} // namespace velmora
