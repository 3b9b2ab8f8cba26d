/*
 * Builds one labelled switch row for each entry of the model's switches() and keeps the controls
 * in that same order for callers of switches(). Everything happens in the constructor; there is no
 * refresh afterwards.
 */
#include "app/collaboration/views/CollaborationPrivacySettingsView.hpp"

#include "app/collaboration/CollaborationPrivacySettingsModel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QVBoxLayout>

namespace velmora {

CollaborationPrivacySettingsView::CollaborationPrivacySettingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("collaboration-privacy-settings"));
    setAccessibleName(QString::fromUtf8(CollaborationPrivacySettingsModel::title));
    auto* form = new SettingsForm(this);
    auto* section = new SettingsSection(QString::fromUtf8(CollaborationPrivacySettingsModel::sectionHeader));
    for (const auto& shown : CollaborationPrivacySettingsModel::switches()) {
        auto* control = new VLSwitch;
        const QString label = QString::fromStdString(shown.label);
        // The label also forms the object name, so rewording a label changes the name by which the
        // switch is found.
        control->setObjectName(QStringLiteral("collaboration-privacy.") + label);
        control->setAccessibleName(label);
        // Bound to a fixed value: a flip is not kept, and the switch shows the value again.
        const bool isOn = shown.isOn;
        // The lambda holds a copy of the flag, because `shown` ends with its loop pass while the
        // switch lives on.
        control->setValueSource([isOn] { return isOn; });
        control->setUserFlipHandler([](bool) {});
        section->addRow(new SettingsRow(label, control));
        switches_.push_back(control);
    }
    form->addSection(section);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
}

} // namespace velmora
