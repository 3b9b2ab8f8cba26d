#pragma once

#include "app/collaboration/SharedPinboardModel.hpp"
#include "app/collaboration/views/SharedPinboardView.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>

class QWidget;

namespace velmora {

// Shows the shared pinboards browser in a window of its own, the way the shell opens it (also
// after an invitation was joined, with the joined pinboard as `initialPinboardID`).
namespace SharedPinboardWindow {

inline constexpr const char* title = "Shared Pinboards";
inline constexpr int width = 900;
inline constexpr int height = 600;

// A resizable window titled "Shared Pinboards", 900 × 600 points, centred on the screen of
// `near` (or the primary screen), in front and active. It is deleted when closed; the managers
// in `sources` must outlive it. Throws std::invalid_argument for a missing source.
SharedPinboardView* show(SharedPinboardModel::Sources sources, std::optional<Uuid> initialPinboardID,
                         SharedPinboardViewHooks hooks, const QWidget* near = nullptr);

} // namespace SharedPinboardWindow

} // namespace velmora
