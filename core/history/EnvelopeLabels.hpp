#pragma once

#include "platform/foundation/Bytes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

// The fixed ASCII labels of sealed data, shared by the payload envelopes of
// EncryptionManager and the row envelopes of the history store. Sealed bytes
// travel between machines inside sync data, so these values never change:
// a new format gets a new label with a new version number. The four row
// labels are distinct and none is a prefix of another, so a label followed by
// a row id can never be mistaken for another label followed by another id.
struct EnvelopeLabels {
    // Put before the associated data of every version-2 envelope: "VE" for
    // Velmora envelope, "02" for the format version. Exactly four bytes.
    static constexpr std::string_view v2AADPrefix{"VE02"};
    // The HKDF info of the per-envelope item key of version 2.
    static constexpr std::string_view hkdfInfo{"velmora.envelope.item-key.v2"};

    // Associated-data labels of the history rows.
    static constexpr std::string_view metaLabel{"velmora.history.meta.v1"};
    static constexpr std::string_view overviewLabel{"velmora.history.overview.v1"};
    static constexpr std::string_view recentlyDeletedMetaLabel{"velmora.history.recently-deleted.v1"};
    static constexpr std::string_view migrationRecordLabel{"velmora.history.migration-record.v1"};
    // Associated data of the sealed Recently Deleted file, "recently-deleted.json".
    static constexpr std::string_view recentlyDeletedFileLabel{"velmora.recently-deleted.v1"};
    // Associated data of the sealed legacy history index, "history.json", and
    // of its set-aside copies.
    static constexpr std::string_view historyIndexFileLabel{"velmora.history-index.v1"};

    // The label's bytes, as they go into a cipher.
    static std::span<const std::uint8_t> bytes(std::string_view label) {
        return {reinterpret_cast<const std::uint8_t*>(label.data()), label.size()};
    }
    static Bytes copy(std::string_view label) { return Bytes(label.begin(), label.end()); }
};

static_assert(EnvelopeLabels::v2AADPrefix.size() == 4);

// v2AADPrefix followed by the caller's associated data, as the cipher takes
// it: on the stack when short, as the associated data of clips and rows are,
// so that opening a small envelope allocates nothing for it.
class V2CipherAssociatedData {
public:
    explicit V2CipherAssociatedData(std::span<const std::uint8_t> associatedData) {
        const std::string_view prefix = EnvelopeLabels::v2AADPrefix;
        const std::size_t size = prefix.size() + associatedData.size();
        std::uint8_t* out = inline_.data();
        if (size > inline_.size()) {
            heap_.resize(size);
            out = heap_.data();
        }
        std::copy(prefix.begin(), prefix.end(), out);
        std::copy(associatedData.begin(), associatedData.end(), out + prefix.size());
        bytes_ = std::span<const std::uint8_t>(out, size);
    }
    V2CipherAssociatedData(const V2CipherAssociatedData&) = delete;
    V2CipherAssociatedData& operator=(const V2CipherAssociatedData&) = delete;

    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, 256> inline_;
    Bytes heap_;
    std::span<const std::uint8_t> bytes_;
};

} // namespace velmora
