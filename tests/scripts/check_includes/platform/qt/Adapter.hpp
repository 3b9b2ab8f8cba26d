#pragma once

#include "platform/foundation/Base.hpp"
#include "platform/qt/Display.hpp"
