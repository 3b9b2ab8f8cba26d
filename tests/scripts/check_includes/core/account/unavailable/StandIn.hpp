#pragma once

#include "core/account/keys/Custody.hpp"
#include "core/account/AccountError.hpp"
