#pragma once

// The JSON side of sealing and opening header rows. Kept apart from
// HistoryStoreEnvelope.hpp so that the many files that only name the envelope's
// types do not parse the JSON library; include this where rows are sealed or opened.

#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/FlatJSONObject.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

template <HistoryStoreRowMetadata Row>
Bytes HistoryStoreEnvelope::sealMeta(const Row& row, std::int64_t overviewRevision, std::string_view label,
                                     const SealFunction& seal) {
    if (overviewRevision < 0) throw Failure::invalidOverviewRevision();
    const Bytes associatedData = metaAAD(HistoryStoreRowID<Row>::of(row), label);
    nlohmann::ordered_json wire = row.toJson();
    wire["overviewRevision"] = overviewRevision;
    const std::string json = FoundationJSONWriter().write(wire);
    const Bytes padded = padMeta(asBytes(json));
    return seal(padded, associatedData);
}

template <HistoryStoreRowMetadata Row>
HistoryStoreEnvelope::OpenedMeta<Row> HistoryStoreEnvelope::openMeta(std::span<const std::uint8_t> sealed,
                                                                     const std::string& rowID, std::string_view label,
                                                                     const OpenFunction& open) {
    const Bytes associatedData = metaAAD(rowID, label);
    const Bytes padded = open(sealed, associatedData);
    const std::span<const std::uint8_t> json = unpaddedMeta(padded);
    const std::string_view text(reinterpret_cast<const char*>(json.data()), json.size());
    // Nearly every row is read straight from its text into the row.
    if constexpr (requires(std::int64_t & revision) { Row::fromStoredText(text, revision); }) {
        std::int64_t revision = 0;
        if (auto row = Row::fromStoredText(text, revision)) {
            if (HistoryStoreRowID<Row>::of(*row) != rowID) throw Failure::rowIDMismatch();
            return OpenedMeta<Row>{std::move(*row), revision};
        }
    }
    // The rest of the flat objects are read without building a document.
    if constexpr (requires(const FlatJSONObject& object) { Row::fromFlatJSON(object); }) {
        if (const auto flat = FlatJSONObject::parse(text)) {
            if (const auto revision = flatOverviewRevision(*flat)) {
                if (auto row = Row::fromFlatJSON(*flat)) {
                    if (HistoryStoreRowID<Row>::of(*row) != rowID) throw Failure::rowIDMismatch();
                    return OpenedMeta<Row>{std::move(*row), *revision};
                }
            }
        }
    }
    nlohmann::ordered_json wire = JSONReading::parseOrdered(json);
    const std::int64_t revision = takeOverviewRevision(wire);
    Row row = Row::fromJson(wire);
    if (HistoryStoreRowID<Row>::of(row) != rowID) throw Failure::rowIDMismatch();
    return OpenedMeta<Row>{std::move(row), revision};
}

} // namespace velmora
