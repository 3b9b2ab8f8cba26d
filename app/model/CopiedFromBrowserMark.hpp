#pragma once

#include "app/model/json/Json.hpp"

#include <optional>

namespace velmora {

// Whether a clip payload was copied from a web browser. Always written, as 0 or 1.
class CopiedFromBrowserMark {
public:
    CopiedFromBrowserMark() = default;
    CopiedFromBrowserMark(std::optional<bool> value) : wrappedValue_(value) {}
    CopiedFromBrowserMark& operator=(std::optional<bool> value) {
        wrappedValue_ = value;
        return *this;
    }

    const std::optional<bool>& wrappedValue() const { return wrappedValue_; }

    bool operator==(const CopiedFromBrowserMark&) const = default;

    // 1 for true; 0 for false and for absent.
    Json toJson() const;
    // Never fails: 1 reads true, 0 false, anything else absent.
    static CopiedFromBrowserMark fromJson(const Json& value);

private:
    std::optional<bool> wrappedValue_;
};

} // namespace velmora
