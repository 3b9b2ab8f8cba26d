/*
 * Pairs the message with a near-black panel fill for the dark scheme and a near-white one
 * otherwise.
 */
#include "app/collaboration/ProcessingOverlayContent.hpp"

#include <utility>

namespace velmora {

ProcessingOverlayContent ProcessingOverlayContent::of(std::string message, ColorScheme scheme) {
    const Rgb fill = scheme == ColorScheme::dark ? Rgb{0.12, 0.12, 0.12} : Rgb{0.946, 0.95, 0.954};
    return {std::move(message), fill};
}

} // namespace velmora
