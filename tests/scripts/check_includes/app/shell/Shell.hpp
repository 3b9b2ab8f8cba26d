#pragma once

#include "app/shell/links/Link.hpp"
