#pragma once

#include "platform/pasteboard/Pasteboard.hpp"

#include <string>

namespace velmora {

// The clipboard of a desktop that gives this program none to watch or write: it has no
// content and its change count never moves, so a capture polling it stays idle; a write or a
// clear is refused with PasteboardUnavailableError, whose text is `reason`.
class UnavailablePasteboard final : public Pasteboard {
public:
    explicit UnavailablePasteboard(std::string reason);

    const std::string& reason() const { return reason_; }

    std::int64_t changeCount() const override { return 0; }
    std::vector<std::string> types() const override { return {}; }
    std::optional<Bytes> data(std::string_view) const override { return std::nullopt; }
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;

private:
    std::string reason_;
};

} // namespace velmora
