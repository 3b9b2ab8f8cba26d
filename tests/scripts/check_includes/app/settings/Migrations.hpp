#pragma once

#include "app/desktop/Positioner.hpp"
#include "app/model/Clip.hpp"
