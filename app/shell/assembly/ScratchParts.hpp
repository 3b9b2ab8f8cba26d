#pragma once

#include "app/shell/ShellScratchServices.hpp"

#include <memory>

namespace velmora {

class Executor;

// The scratch folder's clean-ups at launch, as the container holds them: the staging files that
// exports and imports of an earlier run left behind, and scratch files older than an age. Each is
// posted to the background executor and not awaited; a failure is logged. Holds nothing else.
class ScratchParts final : public ShellScratchServices {
public:
    // The executor outlives the parts.
    struct Inputs {
        Executor* background = nullptr;
    };
    static std::unique_ptr<ScratchParts> build(Inputs inputs);
    ScratchParts(const ScratchParts&) = delete;
    ScratchParts& operator=(const ScratchParts&) = delete;

    void removeAbandonedExportStaging() override;
    void sweepStaleScratchFiles(double olderThanSeconds) override;

private:
    explicit ScratchParts(Inputs inputs);

    Inputs inputs_;
};

} // namespace velmora
