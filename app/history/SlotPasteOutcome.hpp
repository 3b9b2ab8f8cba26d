#pragma once

namespace velmora {

// What became of a request to paste the clip of a quick-paste slot: its paste
// started (the paste itself may still fail, and says so), no clip owns the
// slot, or the clip holds a secret and is pasted only from the popup.
enum class SlotPasteOutcome { started, emptySlot, refusedSecret };

} // namespace velmora
