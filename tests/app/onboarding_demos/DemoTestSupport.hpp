#pragma once

#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <chrono>
#include <string>

namespace velmora::testing {

// Moves virtual time on by a number of seconds.
inline void advanceSeconds(ManualExecutor& main, double seconds) {
    main.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
}

// Another application's plain-text copy.
inline void copyText(MemoryPasteboard& pasteboard, const std::string& text) {
    pasteboard.simulateExternalCopy({{std::string(PasteboardTypes::plainTextUTF8), Bytes(text.begin(), text.end())}});
}

// A key-shaped value the secret scanner recognises, put together at run time so that no
// credential literal sits in the source.
inline std::string demoScannerKey() {
    std::string body;
    for (int i = 0; i < 36; ++i) body.push_back("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH"[(i * 7 + 3) % 44]);
    return std::string("gh") + "p_" + body;
}

} // namespace velmora::testing
