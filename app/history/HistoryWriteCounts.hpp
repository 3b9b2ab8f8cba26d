#pragma once

namespace velmora {

// The saves of the whole history that went through the history store since
// the manager was built.
struct HistoryWriteCounts {
    // Saves that blocked their caller; none do, so this stays 0.
    int blocking = 0;
    // Fire-and-forget saves (saveClipboardHistoryAsync) once the store is cut over.
    int background = 0;
    // Durable saves (saveClipboardHistoryDurably) once the store is cut over.
    int awaited = 0;

    bool operator==(const HistoryWriteCounts&) const = default;
};

} // namespace velmora
