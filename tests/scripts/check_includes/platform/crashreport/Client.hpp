#pragma once

#include "platform/net/Egress.hpp"
