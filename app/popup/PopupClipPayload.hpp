#pragma once

#include "app/model/ClipboardData.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace velmora {

class PopupClipList;

// A clip's payload as a view asks for it: the payload, or none when it could not be read or opened
// (the reason is logged here, with `purpose` naming what the view wanted it for). Views never see
// the history's errors; they show their placeholder for none.
Task<std::optional<ClipboardData>> readPopupClipPayload(PopupClipList& clips, std::string id, std::string purpose);

// The same for a read already made: its outcome instead of its error.
Task<std::optional<ClipboardData>> popupClipPayloadOutcome(Task<ClipboardData> reading, std::string purpose);

} // namespace velmora
