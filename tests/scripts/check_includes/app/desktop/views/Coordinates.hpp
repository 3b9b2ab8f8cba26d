#pragma once

#include "app/desktop/Positioner.hpp"
#include "platform/qt/Adapter.hpp"
#include "app/model/Clip.hpp"
#include "core/history/Store.hpp"
#include "app/settings/Migrations.hpp"  // refused: a view borrows a higher folder's model
#include "app/shell/views/Host.hpp"  // refused: a view includes a higher folder's view
