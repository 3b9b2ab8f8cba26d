#pragma once

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// The JSON value of the records' coding (objects keep their keys in insertion order).
// This header only names the type, for headers that declare toJson/fromJson; code
// that builds or reads values includes app/model/JsonCoding.hpp.
using Json = nlohmann::ordered_json;

} // namespace velmora
