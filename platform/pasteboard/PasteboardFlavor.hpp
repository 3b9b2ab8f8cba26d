#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/pasteboard/PromisedBytes.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// One representation of the pasteboard's content: a type and its bytes, or, for a form made only
// when a program asks for it, the promise that makes them (then `data` is empty).
struct PasteboardFlavor {
    std::string type;
    Bytes data;
    std::shared_ptr<PromisedBytes> promised = nullptr;

    // The bytes, made now on the calling thread when they are promised and not made yet; none when
    // the promise could not make them.
    std::optional<Bytes> resolved() const {
        if (!promised) return data;
        auto made = promised->get();
        if (!made) return std::nullopt;
        return *made;
    }
};

} // namespace velmora
