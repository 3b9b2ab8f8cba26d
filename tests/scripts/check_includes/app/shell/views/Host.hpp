#pragma once

#include "app/account/views/Sheet.hpp"
#include "app/shell/links/Link.hpp"
#include "platform/qt/Display.hpp"
