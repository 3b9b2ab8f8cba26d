#pragma once

namespace velmora {

// Where the launch load of the history stands: whether the history counts as loaded, whether
// its writes go to history.sqlite (the load cut over to it), whether the first write cuts over
// (a history built without the launch load) and whether the history index waits for its key.
// The launch load alone changes it; the store's writer, its recovery and the removal, built
// before the launch load, read it.
struct HistoryLoadProgress {
    bool isHistoryLoaded = false;
    bool isHistoryStoreCutOver = false;
    bool cutsOverOnFirstWrite = false;
    bool historyIndexAwaitsKey = false;
};

} // namespace velmora
