/*
 * Holds the non-template half of the migration: the digest, the id index and the sealed form of
 * the record. Digest and record go through one sorted-keys writer, so equal content gives equal
 * bytes whatever order its keys were inserted in. sealRecord and openRecord are a pair and must
 * agree on the "rowDigests" key and on the label.
 */
#include "core/history/HistoryStoreMigration.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <cstdio>
#include <stdexcept>

namespace velmora {

namespace {

std::string sortedJSON(const nlohmann::ordered_json& json) {
    FoundationJSONWriter::Options options;
    options.sortedKeys = true;
    return FoundationJSONWriter(options).write(json);
}

// The span borrows `text` and must not outlive it; a temporary passed here lasts to the end of the
// full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string HistoryStoreMigration::digestOfSortedJSON(const nlohmann::ordered_json& json) {
    return lowerHex(Sha256::hash(bytesOf(sortedJSON(json))));
}

// The index points into `rows`, which must stay alive and unchanged while it is used. A repeated
// id throws, where a plain emplace would quietly keep the first row.
std::map<std::string, const HistoryStore::StoredRow*> HistoryStoreMigration::indexStored(
    const std::vector<HistoryStore::StoredRow>& rows) {
    std::map<std::string, const HistoryStore::StoredRow*> index;
    for (const auto& row : rows) {
        if (!index.emplace(row.id, &row).second) throw HistoryStore::Failure::duplicateClipID(row.id);
    }
    return index;
}

Bytes HistoryStoreMigration::sealRecord(const Record& record, const HistoryStoreEnvelope::SealFunction& seal) {
    nlohmann::ordered_json digests = nlohmann::ordered_json::object();
    for (const auto& [id, digest] : record.rowDigests) digests[id] = digest;
    const std::string json = sortedJSON(nlohmann::ordered_json{{"rowDigests", digests}});
    return seal(bytesOf(json), EnvelopeLabels::bytes(HistoryStoreEnvelope::migrationRecordLabel));
}

HistoryStoreMigration::Record HistoryStoreMigration::openRecord(std::span<const std::uint8_t> sealed,
                                                                const HistoryStoreEnvelope::OpenFunction& open) {
    const Bytes plaintext = open(sealed, EnvelopeLabels::bytes(HistoryStoreEnvelope::migrationRecordLabel));
    const auto json = JSONReading::parse(plaintext);
    const auto& digests = json.at("rowDigests");
    // items() also walks arrays, so without this check ["ab"] would read as id "0" with digest
    // "ab".
    if (!digests.is_object()) throw std::invalid_argument("the migration record's rowDigests is not an object");
    Record record;
    for (const auto& [id, digest] : digests.items()) record.rowDigests.emplace(id, digest.get<std::string>());
    return record;
}

} // namespace velmora
