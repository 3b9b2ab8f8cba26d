#pragma once

#include "platform/foundation/Base.hpp"
#include "platform/qt/Adapter.hpp"  // refused: only views include the toolkit's adapters
#include "core/history/Store.hpp"  // refused: platform reaches into core
