#pragma once

#include "app/model/Clip.hpp"
#include "app/shell/links/Link.hpp"  // refused: a lower app folder reaches up
#include "platform/qt/Adapter.hpp"  // refused: only views include the toolkit's adapters
#include "app/desktop/views/Coordinates.hpp"  // refused: a model includes a view
