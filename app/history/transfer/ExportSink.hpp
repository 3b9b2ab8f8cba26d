#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Executor;
class ExportArchiveWriter;
class PasswordKDF;
struct ExportItem;

// The one writer of an export, owned by an actor on the executor it is given:
// every operation runs there, and its caller awaits each before the next, so
// the writer sees one call at a time. Released unfinished, the writer removes
// its staging file.
class ExportSink {
public:
    // Makes the writer on `queue` (the password function runs there); the
    // writer's errors propagate and nothing is left on disk.
    static Task<std::unique_ptr<ExportSink>> open(Executor& queue, std::filesystem::path destination,
                                                  std::optional<std::string> password, std::string generator,
                                                  Date exportedAt, const PasswordKDF& passwordKDF,
                                                  std::filesystem::path stagingDirectory);
    ~ExportSink();
    ExportSink(const ExportSink&) = delete;
    ExportSink& operator=(const ExportSink&) = delete;

    Task<void> append(ExportItem item);
    Task<void> finish();
    // Never throws; after a finish it does nothing.
    Task<void> cancel();

private:
    ExportSink(Executor& queue, std::unique_ptr<ExportArchiveWriter> writer);

    Executor& queue_;
    std::unique_ptr<ExportArchiveWriter> writer_;
};

} // namespace velmora
