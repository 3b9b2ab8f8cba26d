/*
 * Maps each filter case to fixed English text; a value outside the enum drops past the switch and
 * also reads "All".
 */
#include "app/collaboration/PinboardFilter.hpp"

namespace velmora {

std::string_view label(PinboardFilter filter) {
    switch (filter) {
    case PinboardFilter::all:
        return "All";
    case PinboardFilter::active:
        return "Active";
    case PinboardFilter::recent:
        return "Recent";
    case PinboardFilter::myPinboards:
        return "My Pinboards";
    case PinboardFilter::sharedWithMe:
        return "Shared with Me";
    }
    return "All";
}

} // namespace velmora
