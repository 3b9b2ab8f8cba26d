/*
 * Holds the text checks that implementations share and the listing answer for those that cannot
 * list.
 */
#include "platform/keychain/KeychainSeam.hpp"

#include <unicode/ustring.h>

#include <cstdint>

namespace velmora {

namespace {

bool isStorableText(const std::string& text) {
    // The size must fit the int32_t that ICU takes, so this comes before the cast below.
    if (text.size() > INT32_MAX || text.find('\0') != std::string::npos) return false;
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    // Preflight only: the conversion reports malformed UTF-8 without writing anything.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &error);
    // With no room for output, valid text ends in the overflow error and empty text in the
    // not-terminated warning; malformed UTF-8 gives another error and is refused.
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

} // namespace

KeychainStatus KeychainSeam::validate(const KeychainQuery& query) {
    if (!isStorableText(query.service) || !isStorableText(query.account)) return KeychainStatus::param;
    return KeychainStatus::success;
}

KeychainListResult KeychainSeam::accounts(const std::string&, KeychainHome) {
    return {KeychainStatus::param, {}};
}

KeychainStatus KeychainSeam::validate(const KeychainItem& item) {
    if (item.accessGroup && !isStorableText(*item.accessGroup)) return KeychainStatus::param;
    return validate(item.query);
}

} // namespace velmora
