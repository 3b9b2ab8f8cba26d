#pragma once

#include "core/account/unavailable/StandIn.hpp"
#include "core/history/Store.hpp"
