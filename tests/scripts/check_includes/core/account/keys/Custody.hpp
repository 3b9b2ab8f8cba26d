#pragma once

#include "core/account/AccountError.hpp"
#include "core/account/unavailable/StandIn.hpp"  // refused: the keys reach up into the stand-ins that implement them
#include "core/history/Store.hpp"  // refused: the account sits below the history store
