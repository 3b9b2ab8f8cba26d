#pragma once

#include "app/collaboration/PinboardWelcomeContent.hpp"

#include <QWidget>

#include <array>
#include <functional>

class QPushButton;

namespace velmora {

// The browser's detail column while no pinboard is selected: the symbol, the welcome title and
// subtitle, the prompt with the "Create Pinboard" and "Join Pinboard" buttons, and the three
// feature highlights, at most 600 points wide and centred.
class PinboardWelcomeView final : public QWidget {
    Q_OBJECT
public:
    explicit PinboardWelcomeView(PinboardWelcomeContent content, QWidget* parent = nullptr);

    // Called with the button pressed.
    std::function<void(const PinboardWelcomeContent::Button& button)> onButton;

    QPushButton* button(std::size_t index) const { return buttons_[index]; }
    const PinboardWelcomeContent& content() const { return content_; }

private:
    PinboardWelcomeContent content_;
    std::array<QPushButton*, 2> buttons_{};
};

} // namespace velmora
