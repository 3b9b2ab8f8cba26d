/*
 * Builds the Secret Key sheet texts that can't be plain constants: the key with its line-break
 * hints, the deletion page's address in its several forms, and the help sections. The address, the
 * URL, the link title and the last help section all derive from deleteAccountAddress, so a change
 * of host in AccountMessages reaches them together.
 */
#include "app/account/SecretKeySheetCopy.hpp"

#include "app/account/AccountMessages.hpp"

namespace velmora {

// "V1-AB" becomes V, joiner, 1, joiner, "-", zero-width space, A, joiner, B. The result holds
// invisible characters, so it no longer compares equal to the key.
std::string SecretKeySheetCopy::wrappableSecretKey(std::string_view secretKey) {
    constexpr std::string_view wordJoiner = "\u2060";
    constexpr std::string_view breakHere = "\u200B";
    std::string shown;
    // Four bytes per input byte is always enough: each added character takes three bytes, and a
    // "-" adds its space in place of the joiner its successor would have had.
    shown.reserve(secretKey.size() * 4);
    for (std::size_t i = 0; i < secretKey.size(); ++i) {
        const char c = secretKey[i];
        // Keys are ASCII; a byte inside a longer UTF-8 sequence is never split from its neighbours.
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        // The joiner also goes in front of a "-", which keeps the dash on the line of the group it
        // ends. After a "-" it is left out, as it would cancel the break allowed there.
        if (i > 0 && !continuation && secretKey[i - 1] != '-') shown += wordJoiner;
        shown += c;
        if (c == '-') shown += breakHere;
    }
    return shown;
}

// Left without a scheme because it is shown to the user inside sentences and in the link title.
std::string SecretKeySheetCopy::deleteAccountAddress() {
    return std::string(AccountMessages::accountWebsiteHost) + "/delete-account/";
}

const std::string& SecretKeySheetCopy::deleteAccountURL() {
    // Built once, on the first call, and safely so when threads race for it. Callers may keep the
    // reference while the program runs.
    static const std::string url = "https://" + deleteAccountAddress();
    return url;
}

std::string SecretKeySheetCopy::deleteAccountLinkTitle() { return "Open " + deleteAccountAddress() + " \u2197"; }

// The numbers are part of the headings, so moving, adding or removing a section means renumbering
// by hand. The last one is the fallback and has no number.
std::vector<std::pair<std::string, std::string>> SecretKeySheetCopy::helpSections() {
    // This desktop keeps no synchronised copy of the key, so no section sends the user to one.
    return {
        {"1. On a computer you've signed in on before",
         "Open Velmora on that computer (if it's signed out or locked, sign in or unlock there with your master "
         "password first \u2014 a computer you've signed in on before still keeps your Secret Key). Go to Settings "
         "\u2192 Account & Sync, and in Velmora Account choose Show\u2026 beside Secret Key. After your computer's "
         "login password, you can read or copy the key, copy its Setup Code link, or save a Setup Code sheet."},
        {"2. On your Emergency Kit",
         "Look for Velmora Emergency Kit.pdf on your computer, on a cloud drive, in your password manager, or in your "
         "printed papers. Choose Use Emergency Kit PDF\u2026 on the sign-in form to fill the key in without typing, "
         "or click the Setup Code if your PDF has one."},
        {"3. On a saved Setup Code sheet",
         "If you saved or printed Velmora Setup Code.pdf from a signed-in computer, your Secret Key and Setup Code "
         "are on that page, and Use Emergency Kit PDF\u2026 reads it too."},
        {"If no computer or saved copy still has your Secret Key",
         "Nobody, including us, can open the clips synced to your account without your Secret Key or your Emergency "
         "Kit's Recovery Key. Clipboard history already stored on each computer stays untouched on that computer. To "
         "start over with the same email address, you can schedule your account's deletion on " +
             deleteAccountAddress() +
             " with a code sent to your email; deletion completes after 7 days unless canceled."},
    };
}

} // namespace velmora
