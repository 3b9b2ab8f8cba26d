#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// Calls `onReadable` from the calling thread's event loop each time `descriptor`
// is readable (a QSocketNotifier), until the token goes. The descriptor stays
// the caller's, and must outlive the token; the token must not be dropped from
// within `onReadable`.
ObservationToken watchReadableDescriptor(int descriptor, std::function<void()> onReadable);

} // namespace velmora
