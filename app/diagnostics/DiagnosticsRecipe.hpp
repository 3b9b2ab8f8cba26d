#pragma once

#include "app/diagnostics/DiagnosticsDocument.hpp"

#include <functional>
#include <optional>

namespace velmora {

// The one way diagnostics are built, shared by the export sheet, the feedback
// form and the problem report: wait for the disk-encryption answer (a probe
// that reads the block devices, so off the main thread), then on the main
// thread take the snapshot, read the crash archive and make the document.
struct DiagnosticsRecipe {
    struct Outcome {
        DiagnosticsDocument document;
        // False when no crash archive is connected (the document then carries none).
        bool crashArchiveConnected = false;
    };

    // Everything the snapshot is taken from, read on the main thread; the
    // disk-encryption field is filled in from `probeDiskEncryption`.
    std::function<DiagnosticsSnapshot::Sources()> sources;
    // Answers on the main thread. Missing: "undetermined".
    std::function<void(std::function<void(FileVaultStatus)>)> probeDiskEncryption;

    // `done` runs on the main thread (at once when there is no probe).
    void build(std::function<void(Outcome)> done) const;

    // The part after the probe, for callers that already have the answer.
    Outcome buildNow(FileVaultStatus diskEncryption) const;
};

} // namespace velmora
