#pragma once

#include "platform/qt/Display.hpp"
#include "app/desktop/Positioner.hpp"  // refused: an adapter reaches into the app it serves
#include "app/desktop/views/Coordinates.hpp"  // refused: an adapter reaches into a view
#include "core/history/Store.hpp"  // refused: platform/qt is platform and includes only platform
