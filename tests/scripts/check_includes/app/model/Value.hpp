#pragma once

#include "app/model/json/Json.hpp"
#include "app/model/Clip.hpp"
