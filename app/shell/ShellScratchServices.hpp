#pragma once

namespace velmora {

// What the application delegate asks of the scratch folder at launch: the clean-ups of what an
// earlier run left behind, each posted to the background executor and not awaited. The real
// implementation is the container's ScratchParts.
class ShellScratchServices {
public:
    virtual ~ShellScratchServices() = default;

    // Staging files of exports and imports that an earlier run left behind (a crash, a kill); a
    // file still locked by a live writer stays. The staging folder itself is kept.
    virtual void removeAbandonedExportStaging() = 0;
    // Scratch files not touched for `olderThanSeconds`.
    virtual void sweepStaleScratchFiles(double olderThanSeconds) = 0;
};

} // namespace velmora
