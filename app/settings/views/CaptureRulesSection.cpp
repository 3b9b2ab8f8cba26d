#include "app/settings/views/CaptureRulesSection.hpp"

#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/settings/GeneralSettingsPaneModel.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

CaptureRulesSection::CaptureRulesSection(UserDefaults& defaults, QWidget* parent)
    : SettingsSection(QStringLiteral("Capture Rules"), std::nullopt, parent) {
    for (const auto& rule : ClipboardCaptureRule::all()) {
        auto* row = new SettingsToggleRow(
            QString::fromStdString(rule.title), QString::fromStdString(rule.subtitle), std::nullopt, std::nullopt,
            SettingsToggleBinding([&defaults, rule] { return GeneralPaneSettings::captureRuleIsOn(defaults, rule); },
                                  [&defaults, rule](bool on) { GeneralPaneSettings::setCaptureRule(defaults, rule, on); }));
        row->toggle()->setObjectName(toggleIdentifier(rule.id));
        addRow(row);
    }
}

QString CaptureRulesSection::toggleIdentifier(const std::string& ruleID) {
    return QStringLiteral("general.capture-rule-") + QString::fromStdString(ruleID) + QStringLiteral("-toggle");
}

} // namespace velmora
