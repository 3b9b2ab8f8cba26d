#include "app/model/SalvagedHistoryRow.hpp"

#include "app/model/json/JsonCoding.hpp"

namespace velmora {

SalvagedHistoryRow SalvagedHistoryRow::fromJson(const Json& value, Date readingTime) {
    try {
        return SalvagedHistoryRow{ClipboardHistoryMetadata::fromJson(value, readingTime)};
    } catch (const DecodingError&) {
        return SalvagedHistoryRow{};
    }
}

} // namespace velmora
