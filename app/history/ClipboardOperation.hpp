/*
 * Pairs each operation kind with the fixed lowercase word that the rate limiter logs on refusal.
 */
#pragma once

#include <string_view>

namespace velmora {

// The clipboard operations that are rate limited.
enum class ClipboardOperation { copy, paste, delete_, export_ };

inline std::string_view operationName(ClipboardOperation operation) {
    switch (operation) {
    case ClipboardOperation::copy: return "copy";
    case ClipboardOperation::paste: return "paste";
    case ClipboardOperation::delete_: return "delete";
    case ClipboardOperation::export_: return "export";
    }
    // Reached only by a value outside the enumerators, which then reads as a copy.
    return "copy";
}

} // namespace velmora
