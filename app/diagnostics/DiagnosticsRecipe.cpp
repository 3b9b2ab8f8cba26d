/*
 * Turns the sources and a disk-encryption answer into a finished document: build obtains the
 * answer, and buildNow does the rest in one synchronous pass.
 */
#include "app/diagnostics/DiagnosticsRecipe.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

void DiagnosticsRecipe::build(std::function<void(Outcome)> done) const {
    if (!probeDiskEncryption) {
        static const Logger logger{"DiagnosticsRecipe"};
        logger.error("No disk-encryption probe is connected — diagnostics report it as undetermined.");
        done(buildNow(FileVaultStatus::undetermined));
        return;
    }
    // The callback owns a copy of the recipe, so the original may be destroyed before the probe
    // answers.
    auto recipe = *this;
    probeDiskEncryption([recipe, done = std::move(done)](FileVaultStatus status) { done(recipe.buildNow(status)); });
}

DiagnosticsRecipe::Outcome DiagnosticsRecipe::buildNow(FileVaultStatus diskEncryption) const {
    DiagnosticsSnapshot::Sources from = sources ? sources() : DiagnosticsSnapshot::Sources{};
    from.fileVault = diskEncryption;
    // No reader given: the stand-in logs that none is connected.
    UnconnectedCrashReportReader unconnected;
    // Set before live runs, so that the snapshot and the load below read through the same reader.
    if (!from.crashes) from.crashes = &unconnected;
    Outcome outcome;
    auto snapshot = DiagnosticsSnapshot::live(from);
    std::optional<std::vector<DiagnosticsCrashEntry>> reports;
    reports = from.crashes->load();
    // An empty archive and a missing one give the same document; this flag alone tells them apart.
    outcome.crashArchiveConnected = reports.has_value();
    outcome.document = DiagnosticsDocument::make(std::move(snapshot), reports.value_or(std::vector<DiagnosticsCrashEntry>{}));
    return outcome;
}

} // namespace velmora
