#pragma once

#include "app/settings/Store.hpp"  // refused: the store includes the keys back
