#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace velmora {

// The texts of the last concealed copies, so that the same text offered again without its markers
// (a desktop that takes over the clipboard when the copying program quits offers it bare) is
// recognised as concealed too. Only a keyed digest of each text is held, under a key drawn at
// random for this memory and never stored: the texts themselves cannot be recovered from it.
// Thread-safe.
class ConcealedContentMemory {
public:
    // How many of the last concealed texts are recognised.
    static constexpr std::size_t remembered = 32;

    ConcealedContentMemory();
    ~ConcealedContentMemory();
    ConcealedContentMemory(const ConcealedContentMemory&) = delete;
    ConcealedContentMemory& operator=(const ConcealedContentMemory&) = delete;

    // Whether the content is concealed: it is when `marked` (its markers say so), and its text
    // (read through `text` only when needed) is then remembered; otherwise, when its text is one
    // remembered. Content with no text, or empty text, is concealed only when marked.
    bool concealed(bool marked, const std::function<std::optional<Bytes>()>& text);

private:
    using Digest = std::array<std::uint8_t, 32>;
    Digest digestOf(const Bytes& text) const;

    std::array<std::uint8_t, 32> key_{};
    Mutex mutex_;
    std::deque<Digest> digests_ GUARDED_BY(mutex_);
};

} // namespace velmora
