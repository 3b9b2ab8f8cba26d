#pragma once

#include "platform/foundation/Base.hpp"
