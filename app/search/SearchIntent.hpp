#pragma once

namespace velmora {

// What a typed query asks for, as query analysis judges it.
enum class SearchIntent { general, find, filter, categorize, temporal };

} // namespace velmora
