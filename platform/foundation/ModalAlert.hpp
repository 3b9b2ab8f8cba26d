#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A modal alert as the logic describes it: a title, an explanation, the
// buttons (the first is the default) and at most one line of text to type.
// The desktop shell shows it in front of every other window.
struct ModalAlert {
    enum class Style { informational, warning };

    struct TextField {
        std::string text{};
        std::string placeholder{};
        int width = 260;
        int height = 24;
    };

    Style style = Style::informational;
    std::string title{};
    std::string informativeText{};
    std::vector<std::string> buttons{};
    std::optional<TextField> textField{};
    // Kept out of screen captures where the desktop allows it.
    bool excludedFromScreenCapture = true;
};

// How the user ended an alert: the button's position (0 is the first; Escape
// or closing the window answers the last button) and the field's text as
// typed, an edit in progress included.
struct ModalAlertResponse {
    std::size_t button = 0;
    std::string fieldText{};
};

// Brings the application to the front, shows the alert and returns once it is
// dismissed.
using ModalAlertRunner = std::function<ModalAlertResponse(const ModalAlert&)>;

} // namespace velmora
