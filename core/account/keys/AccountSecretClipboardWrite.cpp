/*
 * Turns a secret into two plain-text clipboard flavours with the same bytes and writes them under
 * marks taken from the concealed flag.
 */
#include "core/account/keys/AccountSecretClipboardWrite.hpp"

#include "platform/crypto/SecureZero.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

namespace velmora {

std::vector<PasteboardFlavor> AccountSecretClipboardWrite::flavors() const {
    const Bytes bytes(text.begin(), text.end());
    return {{std::string(PasteboardTypes::plainTextUTF8), bytes}, {std::string(PasteboardTypes::plainText), bytes}};
}

PasteboardWriteOptions AccountSecretClipboardWrite::options() const {
    PasteboardWriteOptions options;
    options.concealed = concealed;
    options.transient = concealed;
    return options;
}

std::int64_t AccountSecretClipboardWrite::writeTo(Pasteboard& pasteboard) const {
    std::vector<PasteboardFlavor> written = flavors();
    const std::int64_t changeCount = pasteboard.write(written, options());
    // The flavours sit in a local, not a temporary, so that these copies of the secret can be
    // zeroed once write has returned.
    for (PasteboardFlavor& flavor : written) secureZero(flavor.data.data(), flavor.data.size());
    return changeCount;
}

} // namespace velmora
