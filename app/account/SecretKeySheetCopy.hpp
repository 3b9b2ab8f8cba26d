#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The fixed texts of the Secret Key sheets: the reveal sheet's alerts and labels, the help sheet's
// sections and the account-deletion page they name.
struct SecretKeySheetCopy {
    // --- the reveal sheet ---
    static constexpr std::string_view revealTitle = "Your Secret Key";
    static constexpr std::string_view revealExplanation =
        "Enter this Secret Key with your master password on your other computer, or open its Setup Code link "
        "there. Showing, copying, or saving this page changes nothing on your account.";
    static constexpr std::string_view saveAlertTitle = "Couldn't Save Setup Code Sheet";
    static constexpr std::string_view printAlertTitle = "Couldn't Print Setup Code Sheet";
    static constexpr std::string_view setupCodeQRLabel = "Setup Code QR for signing in on another computer";
    static constexpr std::string_view pdfNotGenerated =
        "The Setup Code PDF could not be generated. Copy or write down the Secret Key shown above instead.";
    static constexpr std::string_view saveFailedPrefix = "The Setup Code sheet could not be saved: ";
    static constexpr std::string_view printPageNotPrepared =
        "The Setup Code print page could not be prepared. Use Save Setup Code Sheet\u2026 or Copy Secret Key "
        "instead.";
    static constexpr std::string_view printPanelUnavailable =
        "Couldn't open the print panel. Use Save Setup Code Sheet\u2026 instead, and print the saved PDF from your "
        "PDF viewer.";
    static constexpr std::string_view copyFailed = "Couldn't copy. Write the Secret Key down instead.";
    static constexpr std::string_view saveDialogTitle = "Save Setup Code Sheet";
    static constexpr std::string_view saveDialogMessage =
        "This sheet signs in to your Velmora Account only with your master password, and has no Recovery Key "
        "\u2014 on a cloud drive or phone, keep it protected as you would a login note.";
    static constexpr std::string_view suggestedFileName = "Velmora Setup Code.pdf";

    // The Secret Key as a wrapping label shows it: a line may break only after a "-" between two
    // groups, never inside a group (a word joiner, U+2060, holds each group together and a zero-width
    // space, U+200B, follows each "-"). For display only: copies take the key itself.
    static std::string wrappableSecretKey(std::string_view secretKey);

    // --- the help sheet ---
    static constexpr std::string_view helpTitle = "Where to find your Secret Key";
    static constexpr std::string_view helpExplanation =
        "Your Secret Key starts with V1- and works together with your master password the first time you sign in "
        "on a computer. Velmora never holds a copy of either.";
    // The deletion page on the account website, without its scheme: "velmora.app/delete-account/".
    static std::string deleteAccountAddress();
    // "https://velmora.app/delete-account/".
    static const std::string& deleteAccountURL();
    // "Open velmora.app/delete-account/ ↗".
    static std::string deleteAccountLinkTitle();

    // The places a Secret Key can be found, in order, as (heading, body).
    static std::vector<std::pair<std::string, std::string>> helpSections();
};

} // namespace velmora
