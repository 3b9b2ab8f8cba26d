/*
 * Chooses the explanation and the QR payload of the kit screen from what the account has, and
 * turns keys and write errors into words. The choices are ordered tests where the first match
 * wins, so their order is part of the result. Nothing is kept between calls, and the one side
 * effect is the file that writeProtected hands to SetupCodeSheetRenderer.
 */
#include "app/account/RecoveryKitScreen.hpp"

#include "app/account/SetupCodeSheetRenderer.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"

#include <system_error>

namespace velmora {
namespace {

// An empty text counts as blank too, since the search then finds nothing.
bool kitTextIsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// The result is a view into the argument and must not outlive it. " a b " gives "a b": inner
// spaces stay.
std::string_view kitTextTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    // Without this return, substr would be given npos as its start and throw for a blank text.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

std::string kitTextReplacing(std::string_view text, char from, std::string_view to) {
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        if (c == from) {
            result += to;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

std::string RecoveryKitScreen::headline(const std::optional<std::string>& secretKey, bool hasMasterPassword,
                                        bool afterRecovery) {
    // Tested first because a recovered account with a Secret Key also meets the third test, whose
    // text doesn't mention the recovery. A recovery lacking either the password or the key falls
    // through to the general texts.
    if (afterRecovery && hasMasterPassword && secretKey && !kitTextIsBlank(*secretKey)) {
        return "This kit holds your new Secret Key for signing in on new computers and the Recovery Key you just "
               "used, which still works if you forget your master password again. Print a copy or store the PDF in a "
               "password manager.";
    }
    if (!hasMasterPassword) {
        return "Signing in proves who you are, but it can't open your vault on its own. This Recovery Key can, on any "
               "computer. Print a copy or store the PDF in a password manager \u2014 it won't be shown again.";
    }
    // The account is known to have a master password from here on. A blank key is treated like a
    // missing one, so the text doesn't promise a Secret Key.
    if (secretKey && !kitTextIsBlank(*secretKey)) {
        return "This kit holds your Secret Key for signing in on new computers and your Recovery Key if you forget your "
               "master password. Print a copy or store the PDF in a password manager \u2014 your Recovery Key won't be "
               "shown again.";
    }
    return "If you forget your master password, this Recovery Key gets you back in, even when no computer of yours "
           "still has your account key. Print a copy or store the PDF in a password manager \u2014 it won't be shown "
           "again.";
}

RecoveryKitScreen::QRContent RecoveryKitScreen::qrContent(std::string_view recoveryKeyHex, std::string_view email,
                                                          const std::optional<std::string>& secretKey,
                                                          const EmergencyKitRenderer::SetupLinkMaker& setupLink) {
    // The maker may be an empty function, so it is tested before the call. The key is passed on
    // unchecked: a maker that returns nothing leads to the Recovery Key below.
    if (secretKey && setupLink) {
        if (std::optional<std::string> link = setupLink(kitTextTrimmed(email), *secretKey)) {
            return {std::move(*link), true};
        }
    }
    return {std::string(recoveryKeyHex), false};
}

std::string RecoveryKitScreen::recoveryKeyAccessibilityLabel(std::string_view recoveryKeyHex) {
    // The groups come separated by spaces, so "AB12 CD34" is spoken as "AB12, CD34".
    return "Recovery Key: " + kitTextReplacing(EmergencyKitDocument::grouped(recoveryKeyHex), ' ', ", ");
}

std::string RecoveryKitScreen::secretKeyAccessibilityLabel(std::string_view secretKey) {
    return "Secret Key: " + kitTextReplacing(secretKey, '-', ", ");
}

std::optional<std::string> RecoveryKitScreen::writeProtected(const Bytes& data, const std::filesystem::path& path) {
    try {
        SetupCodeSheetRenderer::writeProtectedPDF(data, path);
        return std::nullopt;
    } catch (const std::system_error& error) {
        // This handler must precede the one for std::exception, its base class. The code's message
        // leaves out the name of the failed call, which what() would include.
        return error.code().message();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

} // namespace velmora
