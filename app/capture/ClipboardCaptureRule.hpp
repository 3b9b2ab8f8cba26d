#pragma once

#include <string>
#include <vector>

namespace velmora {

// One optional clean-up of a copy's text that the user can switch on.
struct ClipboardCaptureRule {
    enum class Scope { plainTextOnly, allRepresentations };

    std::string id;
    std::string defaultsKey;
    std::string title;
    std::string subtitle;
    Scope scope;

    // In the order enabled rules are applied.
    static const std::vector<ClipboardCaptureRule>& all();
};

} // namespace velmora
