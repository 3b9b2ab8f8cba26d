#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The rules every account form shares: when a new master password may be submitted, when a typed
// Recovery Key is complete, and which word of the address the strength estimate treats as the
// user's own. Pure functions without state; lengths count characters (grapheme clusters).
struct AccountCreateFormValidation {
    AccountCreateFormValidation() = delete;

    // The fewest characters a new master password may have.
    static constexpr std::size_t minimumPasswordLength = 10;
    // The characters of a Recovery Key, white space aside.
    static constexpr std::size_t recoveryKeyLength = 64;

    // The text before the first "@", the whole text without one; leading "@"s are skipped, so
    // "@x" gives "x" and "@a@b" gives "a". Empty for "" and "@". Nothing is trimmed or case-folded.
    static std::string emailLocalPart(std::string_view email);

    // Whether the whole text, unchanged, has the form of an e-mail address (local part, "@",
    // domain, a top-level domain of two or more ASCII letters); a trailing line break is not
    // part of an address. A match that runs out of time counts as none.
    static bool matchesEmailPattern(std::string_view email);

    // A well-formed address, then the password rules of canSetMasterPassword, in that order; the
    // strength estimate runs only once every cheaper test has passed.
    static bool canSubmit(std::string_view email, std::string_view password, std::string_view confirmPassword);

    // At least 10 characters, a non-empty confirmation equal to the password (canonically
    // equivalent texts are equal), and a strength of fair or better with the address's local part
    // as the user's word. The address's own form is not tested.
    static bool canSetMasterPassword(std::string_view newPassword, std::string_view confirmPassword,
                                     std::string_view email);

    // Exactly 64 characters once every white-space character (spaces, tabs, line breaks, no-break
    // spaces) is removed; which characters they are is not tested.
    static bool recoveryKeyIsComplete(std::string_view typed);
};

} // namespace velmora
