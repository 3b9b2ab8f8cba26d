#pragma once

#include "app/history/RecentlyDeletedRow.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Bytes.hpp"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace velmora {

class EncryptionManager;

// The sealed file "recently-deleted.json": one envelope, in its JSON form, whose
// associated data is the Recently Deleted label and whose plaintext is the JSON
// array of the bin's rows.
class RecentlyDeletedFile {
public:
    static constexpr const char* fileName = "recently-deleted.json";

    class Failure : public std::runtime_error {
    public:
        enum class Code { notSealed, notRecentlyDeleted };
        explicit Failure(Code code);
        Code code() const { return code_; }
        bool operator==(const Failure& other) const { return code_ == other.code_; }

    private:
        Code code_;
    };

    // The label's bytes.
    static const Bytes& sealedLabel();

    // Rows from the file's bytes. `open` unseals the envelope; its errors pass
    // through. Throws Failure, or DecodingError for malformed rows (no row is
    // salvaged from a file that does not read whole).
    static std::vector<RecentlyDeletedRow> decode(const Bytes& data,
                                                  const std::function<Bytes(const EncryptedData&)>& open);

    // Seals and writes the whole bin atomically (file and folder flushed). True
    // when the file was replaced; false leaves the old file as it was. Never throws.
    static bool write(const std::vector<RecentlyDeletedRow>& rows, const std::filesystem::path& url,
                      const EncryptionManager& encryption);

    // Flushes the file at `path`, then the folder holding it, so that they reach
    // the disk before any later write. Never fails its caller.
    static void orderBeforeLaterWrites(const std::filesystem::path& path);
};

} // namespace velmora
