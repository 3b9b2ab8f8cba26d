#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// The record of the import batch in flight: the ids whose payload files an
// import is placing, written (0600, flushed) before the first of those files
// and removed once their rows have landed in history.sqlite or the files are
// gone again. A journal found at launch names the files a killed import may
// have left without a row; the sweep removes those and keeps every file whose
// row did land.
class ImportBatchJournal {
public:
    static constexpr const char* fileName = "import-batch.journal";

    // The journal's place in the data folder.
    static std::filesystem::path pathIn(const std::filesystem::path& dataFolder) { return dataFolder / fileName; }

    // Writes the ids, one a line, in place of any journal there. Throws the file system's error.
    static void record(const std::filesystem::path& journal, const std::vector<std::string>& ids);
    // Removes the journal; a missing one is no error.
    static void clear(const std::filesystem::path& journal) noexcept;
    // The ids the journal names; none when there is no journal (or it cannot be read).
    static std::optional<std::vector<std::string>> read(const std::filesystem::path& journal);

    struct SweepResult {
        // Payload files removed because no row holds them.
        std::size_t removed = 0;
        // Whether a journal was found.
        bool found = false;
    };
    // After a launch: removes the payload file (`payloadFileOf`) of every id the
    // journal names whose row `storedRowIDs` does not hold, then the journal.
    // When the rows cannot be read (`storedRowIDs` throws), nothing is removed
    // and the journal stays for the next launch.
    static SweepResult sweep(const std::filesystem::path& journal,
                             const std::function<std::filesystem::path(const std::string&)>& payloadFileOf,
                             const std::function<std::unordered_set<std::string>()>& storedRowIDs);
};

} // namespace velmora
