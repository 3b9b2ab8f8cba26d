#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

class UserDefaults;

// The appearance the user chose in the General settings, applied early at launch:
// `system` follows the desktop, `light` and `dark` force one.
enum class AppAppearance { system, light, dark };

inline constexpr std::array<AppAppearance, 3> allAppAppearances{AppAppearance::system, AppAppearance::light,
                                                                AppAppearance::dark};

std::string_view rawValue(AppAppearance appearance);
// Exactly "system", "light" or "dark".
template <>
std::optional<AppAppearance> fromRawValue<AppAppearance>(std::string_view raw);

struct AppAppearanceSetting {
    static constexpr const char* key = "appAppearance";
    // The stored choice; absent or any other text gives `system`.
    static AppAppearance stored(const UserDefaults& defaults);
};

} // namespace velmora
