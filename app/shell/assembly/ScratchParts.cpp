/*
 * Posts two launch clean-ups to the background executor. Each task catches standard exceptions
 * itself, and neither captures this object.
 */
#include "app/shell/assembly/ScratchParts.hpp"

#include "app/crypto/storage/ScratchPaths.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

namespace velmora {

std::unique_ptr<ScratchParts> ScratchParts::build(Inputs inputs) {
    return std::unique_ptr<ScratchParts>(new ScratchParts(inputs));
}

ScratchParts::ScratchParts(Inputs inputs) : inputs_(inputs) {}

void ScratchParts::removeAbandonedExportStaging() {
    inputs_.background->post([] {
        try {
            const std::filesystem::path folder = ScratchPaths::container() / ScratchPaths::exportStagingName;
            std::error_code error;
            // symlink_status does not follow links, so a symbolic link standing in the folder's
            // place is not a directory here and is left alone. A missing folder also ends the task
            // quietly, as the error_code form does not throw.
            if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
            ExportArchiveWriter::removeAbandonedStagingFiles(folder);
        } catch (const std::exception& error) {
            Logger("ScratchPaths").error("Export staging sweep failed: {}", {pub(error.what())});
        }
    });
}

void ScratchParts::sweepStaleScratchFiles(double olderThanSeconds) {
    inputs_.background->post([olderThanSeconds] {
        try {
            // The time is read when the task runs, so a wait in the queue does not make the cutoff
            // out of date.
            ScratchPaths::sweepStale(olderThanSeconds, Date::now());
        } catch (const std::exception& error) {
            Logger("ScratchPaths").error("Stale scratch sweep failed: {}", {pub(error.what())});
        }
    });
}

} // namespace velmora
