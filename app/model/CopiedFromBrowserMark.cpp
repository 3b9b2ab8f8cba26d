#include "app/model/CopiedFromBrowserMark.hpp"

namespace velmora {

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
