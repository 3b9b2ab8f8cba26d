#pragma once

namespace velmora {

// What became of a save of the history: written to the store, held back until
// the launch load is in (or while the legacy index waits for its key), or not
// written at all.
enum class HistoryWriteOutcome { written, deferredUntilLoaded, deferredIndexUnread, notWritten };

} // namespace velmora
