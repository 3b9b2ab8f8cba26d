#include "app/model/SensitivityLevel.hpp"

namespace velmora {

std::optional<SensitivityLevel> sensitivityLevelFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<SensitivityLevel>(raw);
}

} // namespace velmora
