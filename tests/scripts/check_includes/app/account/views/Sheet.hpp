#pragma once

#include "app/shell/links/Link.hpp"  // refused: a view borrows a higher folder's model
#include "app/settings/Migrations.hpp"
#include "app/desktop/views/Coordinates.hpp"
