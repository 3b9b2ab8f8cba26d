#pragma once

#include "app/desktop/Positioner.hpp"
#include "app/settings/Migrations.hpp"
#include "app/shell/Shell.hpp"  // named under --deferred-subfolders: the shell and its links include each other
