#pragma once

#include "app/model/Clip.hpp"
#include "app/settings/Keys.hpp"  // refused: the keys include the store back
