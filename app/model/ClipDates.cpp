/*
 * A JSON value passes two gates to become a date: it must be a number, and ExportDates must be
 * able to write it.
 */
#include "app/model/ClipDates.hpp"

#include "core/export/ExportDates.hpp"

#include <nlohmann/json.hpp>

namespace velmora::ClipDates {

bool isPlausible(Date date) { return ExportDates::isWritten(date); }

std::optional<Date> read(const Json* value) {
    if (value == nullptr || !value->is_number()) return std::nullopt;
    const Date date(value->get<double>());
    if (!isPlausible(date)) return std::nullopt;
    return date;
}

} // namespace velmora::ClipDates
