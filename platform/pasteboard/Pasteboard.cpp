/*
 * Answers questions about a pasteboard's content from its types and bytes, and prepares the list a
 * write stores. The readers go through the virtual types() and data() on each call and keep
 * nothing between calls, so a subclass gets them from its own overrides. The write helper builds a
 * separate list and touches no clipboard, so a write that runs it first can fail before it changes
 * anything.
 */
#include "platform/pasteboard/Pasteboard.hpp"

#include "platform/pasteboard/PasteboardTypes.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

bool isValidUTF8(const Bytes& data) {
    if (data.size() > INT32_MAX) return false;
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    // Preflight only: malformed input is reported without converting anything.
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(data.data()), static_cast<int32_t>(data.size()),
                  &error);
    // With no destination buffer, well-formed text ends in an overflow error, and empty data in
    // the not-terminated warning as zero units fill a zero capacity. Both therefore count as
    // valid, while malformed bytes give a different error.
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

} // namespace

std::optional<std::string> Pasteboard::string(std::string_view type) const {
    auto bytes = data(type);
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool Pasteboard::hasType(std::string_view type) const {
    const auto all = types();
    return std::find(all.begin(), all.end(), type) != all.end();
}

bool Pasteboard::isConcealed() const {
    if (hasType(PasteboardTypes::concealed)) return true;
    auto hint = data(PasteboardTypes::kdePasswordManagerHint);
    // The hint's presence is not enough: any other value leaves the content unconcealed.
    return hint && *hint == bytesOf(PasteboardTypes::kdePasswordManagerHintSecret);
}

bool Pasteboard::isTransient() const { return hasType(PasteboardTypes::transient); }

std::vector<PasteboardFlavor> Pasteboard::flavorsToStore(const std::vector<PasteboardFlavor>& flavors,
                                                         PasteboardWriteOptions options) {
    std::vector<PasteboardFlavor> stored;
    auto put = [&stored](const PasteboardFlavor& flavor) {
        if (flavor.type.empty()) throw std::invalid_argument("A pasteboard type cannot be empty");
        auto existing = std::find_if(stored.begin(), stored.end(),
                                     [&flavor](const PasteboardFlavor& kept) { return kept.type == flavor.type; });
        if (existing != stored.end()) {
            existing->data = flavor.data;
            // The promise is replaced along with the data, because resolved() prefers a promise
            // and would otherwise still return the earlier flavour's bytes. Types A, B, A with
            // data 1, 2, 3 end as A with 3, then B with 2.
            existing->promised = flavor.promised;
        } else {
            stored.push_back(flavor);
        }
    };
    for (const auto& flavor : flavors) put(flavor);
    if (options.concealed) {
        // Markers go through the same folding, so one the caller already passed keeps its place
        // but takes the data set here.
        put({std::string(PasteboardTypes::concealed), {}});
        put({std::string(PasteboardTypes::kdePasswordManagerHint), bytesOf(PasteboardTypes::kdePasswordManagerHintSecret)});
    }
    if (options.transient) put({std::string(PasteboardTypes::transient), {}});
    return stored;
}

} // namespace velmora
