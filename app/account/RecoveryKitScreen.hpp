#pragma once

#include "app/account/EmergencyKitRenderer.hpp"
#include "platform/foundation/Bytes.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What the Emergency Kit screen shows and says, apart from the widgets: the explanation under its
// title, what its QR code carries, the spoken labels of the keys, and the texts of its failures.
// Pure; safe from any thread.
struct RecoveryKitScreen {
    static constexpr std::string_view title = "Save your Emergency Kit";
    static constexpr std::string_view noMasterPasswordNote =
        "No master password yet. Adding one gives you another way into your vault if this kit is ever lost.";
    static constexpr std::string_view addMasterPasswordTitle = "Add a Master Password\u2026";
    static constexpr std::string_view addMasterPasswordUnavailable =
        "Adding a master password isn't available here. Add one later in Settings \u2192 Account & Sync.";
    static constexpr std::string_view exportFirstNote = "Save a PDF or print a copy first to unlock confirmation.";
    static constexpr std::string_view confirmationLabel = "I've saved my Emergency Kit somewhere safe";
    static constexpr std::string_view finishTitle = "I've Saved It";
    static constexpr std::string_view copyFailed =
        "The Emergency Kit couldn't be copied. Use Save PDF\u2026 or Print\u2026 instead.";

    static constexpr std::string_view saveDialogTitle = "Save Emergency Kit";
    static constexpr std::string_view saveDialogMessage =
        "This kit is a way back into your Velmora Account, so keep it somewhere private \u2014 on a cloud drive, "
        "it's only as private as that drive's account.";
    static constexpr std::string_view suggestedFileName = "Velmora Emergency Kit.pdf";

    static constexpr std::string_view saveAlertTitle = "Couldn't Save Emergency Kit";
    static constexpr std::string_view printAlertTitle = "Couldn't Print Emergency Kit";
    static constexpr std::string_view pdfNotGenerated =
        "The Emergency Kit PDF could not be generated. Use Print\u2026 or Copy instead \u2014 your Recovery Key is "
        "still shown above.";
    static constexpr std::string_view saveFailedPrefix = "The Emergency Kit could not be saved: ";
    static constexpr std::string_view printPageNotPrepared =
        "The Emergency Kit print page could not be prepared. Use Save PDF\u2026 instead.";
    static constexpr std::string_view printPanelUnavailable =
        "Couldn't open the print panel. Use Save PDF\u2026 or Copy instead, and print the saved PDF from your PDF "
        "viewer.";

    static constexpr std::string_view setupCodeQRLabel = "Setup Code QR for signing in on another computer";
    static constexpr std::string_view recoveryKeyQRLabel = "QR code containing your Recovery Key";

    // The names over the two keys, and the caption under the QR code by what it holds.
    static constexpr std::string_view secretKeyTitle = "Secret Key";
    static constexpr std::string_view recoveryKeyTitle = "Recovery Key";
    static constexpr std::string_view setupCodeCaption = "Setup Code";
    static constexpr std::string_view setupCodeCaptionDetail = "your email and Secret Key";
    static constexpr std::string_view recoveryKeyCodeCaption = "Recovery Key";

    // Shown above a kit that a recovery made: the recovery derived the new master password with a new
    // Secret Key and kept the Recovery Key, so the Secret Key on every earlier kit stopped working.
    static constexpr std::string_view secretKeyReplacedNotice =
        "Resetting your master password gave your account a new Secret Key. The Secret Key on your earlier "
        "Emergency Kit no longer works, so that kit can't sign you in on a new computer. Your Recovery Key hasn't "
        "changed. Save this kit and throw away the earlier one.";

    // The explanation under the title: by whether the account has a master password and, with one,
    // whether the kit carries a Secret Key (one that is not blank). `afterRecovery`: the kit follows
    // a recovery, whose Recovery Key the user just typed and is not new.
    static std::string headline(const std::optional<std::string>& secretKey, bool hasMasterPassword,
                                bool afterRecovery = false);

    // What the QR code carries: the add-account link of the trimmed e-mail and the Secret Key when
    // one can be made, else the Recovery Key itself.
    struct QRContent {
        std::string payload;
        bool isSetupLink = false;
        friend bool operator==(const QRContent&, const QRContent&) = default;
    };
    static QRContent qrContent(std::string_view recoveryKeyHex, std::string_view email,
                               const std::optional<std::string>& secretKey,
                               const EmergencyKitRenderer::SetupLinkMaker& setupLink);
    static std::string_view qrAccessibilityLabel(const QRContent& content) {
        return content.isSetupLink ? setupCodeQRLabel : recoveryKeyQRLabel;
    }
    // The caption's lines: the code's name, and for the setup link what it carries.
    static std::string qrCaption(const QRContent& content) {
        if (!content.isSetupLink) return std::string(recoveryKeyCodeCaption);
        return std::string(setupCodeCaption) + "\n" + std::string(setupCodeCaptionDetail);
    }

    // "Recovery Key: " and the key in groups of four, the groups separated by ", ".
    static std::string recoveryKeyAccessibilityLabel(std::string_view recoveryKeyHex);
    // "Secret Key: " and the key with ", " in place of each "-".
    static std::string secretKeyAccessibilityLabel(std::string_view secretKey);

    // Writes `data` readable by its owner only (0600 from the start) and atomically. The reason
    // it failed, in words, or nothing once the file is in place.
    static std::optional<std::string> writeProtected(const Bytes& data, const std::filesystem::path& path);
};

} // namespace velmora
