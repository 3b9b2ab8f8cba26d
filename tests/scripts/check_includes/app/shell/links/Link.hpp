#pragma once

#include "app/desktop/Positioner.hpp"
#include "app/settings/Migrations.hpp"
