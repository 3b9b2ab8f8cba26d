#pragma once

#include "platform/foundation/Base.hpp"
#include "platform/qt/Adapter.hpp"  // refused: only views include the toolkit's adapters
#include "app/model/Clip.hpp"  // refused: core reaches into the app
