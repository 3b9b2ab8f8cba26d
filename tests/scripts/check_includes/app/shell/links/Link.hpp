#pragma once

#include "app/desktop/Positioner.hpp"
#include "app/settings/Migrations.hpp"
#include "app/shell/Shell.hpp"  // refused: the links sit below the shell that opens them
