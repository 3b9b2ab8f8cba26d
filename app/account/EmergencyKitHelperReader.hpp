#pragma once

#include "core/account/keys/EmergencyKitDocument.hpp"

#include <chrono>
#include <filesystem>
#include <memory>

namespace velmora {

// Reads a kit PDF in the kit reading helper ("velmora-kit-read"), a process of its own under
// its own limits, so that a hostile file can crash or exhaust only the helper. Each call starts
// one helper, hands it the file on its standard input and reads its answer, within a time limit
// and the answer's bound (EmergencyKitPagesWire); a helper that runs over either is killed.
// Data that does not start as a PDF is not handed over at all. Blocking (for up to the time
// limit): call it away from the main thread. Thread-safe.
class EmergencyKitHelperReader : public EmergencyKitPDFReader {
public:
    static constexpr const char* helperName = "velmora-kit-read";
    static constexpr std::chrono::milliseconds defaultTimeLimit{10'000};

    explicit EmergencyKitHelperReader(std::filesystem::path helper,
                                      std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // The helper beside the running program; empty when the program's own path is unknown.
    static std::filesystem::path helperBesideExecutable();
    // The program's reader: the helper beside the executable, with the default time limit.
    static std::shared_ptr<const EmergencyKitPDFReader> makeForThisProgram();

    // Absent when the data is no PDF, or the helper could not be started, failed, ran out of
    // time or answered out of bounds (each logged, without the file's contents).
    std::optional<std::vector<Page>> pages(const Bytes& data) const override;

private:
    std::filesystem::path helper_;
    std::chrono::milliseconds timeLimit_;
};

} // namespace velmora
