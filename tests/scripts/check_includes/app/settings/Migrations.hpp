#pragma once

#include "app/desktop/Positioner.hpp"
#include "app/model/Clip.hpp"
#include "app/settings/Keys.hpp"
