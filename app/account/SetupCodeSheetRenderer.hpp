#pragma once

#include "app/account/EmergencyKitRenderer.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velmora {

// What the Setup Code sheet shows. It carries key material: its description is redacted.
struct SetupCodeSheetSpec {
    std::string email{};     // trimmed of white space and new lines before use
    std::string secretKey{}; // as the user has it: any case, with or without dashes
    Date generatedAt{};

    // The canonical Secret Key ("V1-…") when `secretKey` is a Secret Key of the trimmed e-mail.
    std::optional<std::string> normalizedSecretKey() const;
    // "SetupCodeSheetSpec(<redacted>)", whatever the fields hold.
    std::string description() const;

    friend bool operator==(const SetupCodeSheetSpec&, const SetupCodeSheetSpec&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SetupCodeSheetSpec& spec) {
        return out << spec.description();
    }
};

// The one-page sheet that sets up Velmora on another computer: the address, the Secret Key and the
// QR code of the add-account link, but neither the Recovery Key nor a place for the master
// password. Built from the Emergency Kit's pieces. Stateless.
struct SetupCodeSheetRenderer {
    // Nothing when the trimmed e-mail is empty, the key is no Secret Key of it, or no link results.
    static std::optional<Bytes> pdfData(const SetupCodeSheetSpec& spec,
                                        const EmergencyKitRenderer::SetupLinkMaker& setupLink,
                                        std::string_view supportEmail);

    // Writes the file readable by its owner only (0600 from the start) and atomically: a failure
    // leaves any earlier file whole. A symbolic link at `path` is refused (ELOOP) and its target
    // left alone. Throws std::system_error (generic category) with the failing call's errno.
    static void writeProtectedPDF(const Bytes& data, const std::filesystem::path& path);
};

} // namespace velmora
