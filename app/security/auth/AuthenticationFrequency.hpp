#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// How often the General settings ask for authentication.
enum class AuthenticationFrequency { always, hourly, daily, never };

inline constexpr std::array<AuthenticationFrequency, 4> allAuthenticationFrequencies{
    AuthenticationFrequency::always, AuthenticationFrequency::hourly, AuthenticationFrequency::daily,
    AuthenticationFrequency::never};

// "Always", "Hourly", "Daily", "Never".
std::string_view rawValue(AuthenticationFrequency frequency);
template <>
std::optional<AuthenticationFrequency> fromRawValue<AuthenticationFrequency>(std::string_view raw);

} // namespace velmora
