#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora {

// One posted notification: its name (e.g. "showClipboardHistory"), its user-info
// dictionary (a JSON object; empty when there is none) and an optional tag naming
// the sender.
struct Notification {
    std::string name;
    nlohmann::json userInfo = nlohmann::json::object();
    std::optional<std::string> sender;
};

} // namespace velmora
