/*
 * Turns the bytes of a history index into header rows. decode calls rowsJSON to take off a
 * possible envelope, parses the resulting text as a JSON array and converts it element by element,
 * so a bad element costs one row and not the whole list.
 */
#include "app/history/HistoryIndexCodec.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/SalvagedHistoryRow.hpp"
#include "core/history/EnvelopeLabels.hpp"

#include <string_view>

namespace velmora {

const Bytes& HistoryIndexCodec::sealedLabel() {
    // Built on the first call; later calls get a reference to the same bytes.
    static const Bytes label = EnvelopeLabels::copy(EnvelopeLabels::historyIndexFileLabel);
    return label;
}

HistoryIndexCodec::RowsJSON HistoryIndexCodec::rowsJSON(const Bytes& data, const Opener& open) {
    EncryptedData envelope;
    try {
        envelope = EncryptedData::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const DecodingError&) {
        // Not an envelope: the index of an older build, written readable.
        return {data, true};
    }
    if (!envelope.associatedData || *envelope.associatedData != sealedLabel()) throw Failure();
    return {open(envelope), false};
}

HistoryIndexCodec::Decoded HistoryIndexCodec::decode(const Bytes& data, const Opener& open, Date readingTime) {
    RowsJSON unwrapped = rowsJSON(data, open);
    const Json array = JsonCoding::parse(
        std::string_view(reinterpret_cast<const char*>(unwrapped.json.data()), unwrapped.json.size()));
    // elements is a reference, so the parsed value stays in a named local that outlives the loop.
    const Json& elements = JsonCoding::readArray(array, "");
    Decoded decoded;
    decoded.wasReadableForm = unwrapped.wasReadableForm;
    decoded.rows.reserve(elements.size());
    for (const Json& element : elements) {
        SalvagedHistoryRow salvaged = SalvagedHistoryRow::fromJson(element, readingTime);
        if (salvaged.row) decoded.rows.push_back(std::move(*salvaged.row));
    }
    // Three elements of which one yields no row give 3 - 2 = 1.
    decoded.droppedRowCount = static_cast<std::int64_t>(elements.size() - decoded.rows.size());
    return decoded;
}

} // namespace velmora
