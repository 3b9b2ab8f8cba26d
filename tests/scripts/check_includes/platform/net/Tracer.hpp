#pragma once

// refused as a pair of folders with platform/crashreport/Client.hpp: each include is allowed on its own
#include "platform/crashreport/Rules.hpp"
