#pragma once

#include "core/history/Store.hpp"
#include "platform/foundation/Base.hpp"
