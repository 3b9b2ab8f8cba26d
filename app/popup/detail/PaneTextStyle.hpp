#pragma once

namespace velmora {

// The fonts the detail pane shows read-only clip text in.
enum class PaneTextStyle { body, bodyMonospaced, captionMonospaced, callout };

} // namespace velmora
