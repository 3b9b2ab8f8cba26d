// libphonenumber's matcher behind PhoneNumberLibrary's search function: this
// file is the library libvelmora_phonenumber.so, which the program loads with
// the first text it searches for a telephone number.

#include "platform/foundation/PhoneNumberLibrary.hpp"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <string>
#include <type_traits>

// Possible numbers (not only numbers valid in today's numbering plan, so
// "555-123-4567" counts), in `region` unless the text gives a country code.
extern "C" __attribute__((visibility("default"))) void velmora_phone_number_matches(
    const char* text, std::size_t size, const char* region,
    void (*found)(void* context, const char* raw, std::size_t rawSize), void* context) {
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;

    // The type the program calls it through.
    static_assert(std::is_same_v<decltype(&velmora_phone_number_matches), velmora::PhoneNumberLibrary::Search>);
    const std::string window(text, size);
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), window, region, PhoneNumberMatcher::POSSIBLE, 1000);
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        const std::string& raw = match.raw_string();
        found(context, raw.data(), raw.size());
    }
}
