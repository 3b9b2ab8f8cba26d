#pragma once

#include "app/account/PasswordStrengthMeter.hpp"

#include <QWidget>

#include <string>
#include <vector>

namespace velmora {

class DesignLabel;

// The strength meter under a new-password field: five segments filled in the level's colour, the
// level's name, the estimated time to crack and the estimator's hint. It rates the password again
// on every `setPassword`; for accessibility it is one element.
class PasswordStrengthMeterView : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthMeterView(QWidget* parent = nullptr);

    void setPassword(const std::string& password, const std::vector<std::string>& userInputs);
    const PasswordStrengthMeter::Presentation& presentation() const { return presentation_; }
    // The fill segment `index` is drawn with now.
    QColor segmentFill(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply();
    QRectF barRect() const;

    PasswordStrengthMeter::Presentation presentation_;
    DesignLabel* label_;
    DesignLabel* crackTime_;
    DesignLabel* feedback_;
};

} // namespace velmora
