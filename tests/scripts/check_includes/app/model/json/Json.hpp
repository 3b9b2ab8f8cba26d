#pragma once

#include "platform/foundation/Base.hpp"
#include "app/model/Clip.hpp"  // refused: json sits below the model's own folder
