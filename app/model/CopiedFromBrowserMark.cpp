/*
 * Stores the optional flag as a JSON number, so absence is lost on a round trip: an empty mark is
 * written as 0 and reads back as false.
 */
#include "app/model/CopiedFromBrowserMark.hpp"

#include "app/model/json/JsonCoding.hpp"

namespace velmora {

Json CopiedFromBrowserMark::toJson() const { return wrappedValue_.value_or(false) ? 1 : 0; }

CopiedFromBrowserMark CopiedFromBrowserMark::fromJson(const Json& value) {
    try {
        switch (JsonCoding::readInt64(value, "copiedFromBrowser")) {
        case 0: return CopiedFromBrowserMark(false);
        case 1: return CopiedFromBrowserMark(true);
        default: return CopiedFromBrowserMark();
        }
    } catch (const DecodingError&) {
        return CopiedFromBrowserMark();
    }
}

} // namespace velmora
