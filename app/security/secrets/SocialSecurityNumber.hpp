#pragma once

#include <string_view>

namespace velmora::SocialSecurityNumber {

// Nine numeric characters in ASCII: area not 000, 666 or 900 and above, group not
// 00, serial not 0000. Separators and other characters are ignored.
bool isValid(std::string_view text);

} // namespace velmora::SocialSecurityNumber
