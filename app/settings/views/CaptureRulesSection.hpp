#pragma once

#include "app/design/views/SettingsComponents.hpp"

namespace velmora {

class UserDefaults;

// "Capture Rules": one switch per capture rule, in the rules' order, each stored at once under the
// rule's key (capture reads the keys at every copy). The switches read the store whenever they are
// drawn, so a reset elsewhere shows at once.
class CaptureRulesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit CaptureRulesSection(UserDefaults& defaults, QWidget* parent = nullptr);

    static QString toggleIdentifier(const std::string& ruleID);
};

} // namespace velmora
