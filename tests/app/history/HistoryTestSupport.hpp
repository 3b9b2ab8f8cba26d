#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace velmora::testing {

// A captured text clip at `timestamp` (seconds since the reference date).
inline VelmoraItem clip(std::string id, double timestamp, std::int64_t size = 10) {
    VelmoraItem item;
    item.id = std::move(id);
    item.timestamp = Date(timestamp);
    item.size = size;
    item.contentTypes = {ClipboardContentType::text};
    item.checksum = "sum-" + item.id;
    item.content = "text of " + item.id;
    return item;
}

inline VelmoraItem pinnedClip(std::string id, double timestamp, std::optional<double> pinnedAt) {
    VelmoraItem item = clip(std::move(id), timestamp);
    item.isPinned = true;
    if (pinnedAt) item.pinnedAt = Date(*pinnedAt);
    return item;
}

inline VelmoraItem snippet(std::string id, double timestamp) {
    VelmoraItem item = clip(std::move(id), timestamp);
    item.kind = ClipboardItemKind::authored;
    return item;
}

inline ClipboardHistoryMetadata rowOf(const VelmoraItem& item) { return ClipboardHistoryMetadata::fromItem(item); }

template <typename List>
std::vector<std::string> idsOf(const List& list) {
    std::vector<std::string> ids;
    for (const auto& element : list) ids.push_back(element.id);
    return ids;
}

} // namespace velmora::testing

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"

namespace velmora::testing {

// A key provider holding one fixed master key (bytes 0..31), or none.
class FixedKeyProvider : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override {
        if (onSeal) onSeal();
        if (!hasKey) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        return {handedOut(), "history-test-key"};
    }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override {
        if (onKeyLookup) onKeyLookup();
        if (!hasKey) return std::nullopt;
        return handedOut();
    }
    static SymmetricKey key() {
        std::array<std::uint8_t, 32> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
        return SymmetricKey(std::span<const std::uint8_t>(bytes));
    }
    bool hasKey = true;
    // Told as a seal asks for the key.
    std::function<void()> onSeal;
    // Told as an envelope being opened asks for its key.
    std::function<void()> onKeyLookup;
    // The keyring holds another key than the one the history was sealed with (replaced, or a
    // data folder from another computer): every envelope sealed before fails to open.
    bool holdsAnotherKey = false;

private:
    SymmetricKey handedOut() const {
        if (!holdsAnotherKey) return key();
        std::array<std::uint8_t, 32> bytes{};
        bytes.fill(0xA5);
        return SymmetricKey(std::span<const std::uint8_t>(bytes));
    }
};

} // namespace velmora::testing
