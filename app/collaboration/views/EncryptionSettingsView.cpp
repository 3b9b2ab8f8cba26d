/*
 * Builds a form once, in the constructor, from the static section list of EncryptionSettingsModel,
 * and changes nothing afterwards except one notice. Rows turn into label and value pairs, and a
 * section with a button title also gets a button with a notice under it. A click on that button
 * fills in the notice and shows it; no call goes out to the model or any service.
 */
#include "app/collaboration/views/EncryptionSettingsView.hpp"

#include "app/collaboration/EncryptionSettingsModel.hpp"
#include "app/collaboration/views/CollaborationFormRows.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

EncryptionSettingsView::EncryptionSettingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("collaboration-encryption-settings"));
    setAccessibleName(QString::fromUtf8(EncryptionSettingsModel::title));
    auto* form = new SettingsForm(this);
    for (const auto& shown : EncryptionSettingsModel::sections()) {
        auto* section = new SettingsSection(QString::fromStdString(shown.header));
        for (const auto& row : shown.rows) {
            section->addRow(makeCollaborationLabelValueRow(row, QStringLiteral("collaboration-encryption.") +
                                                                    QString::fromStdString(row.label)));
        }
        // Without a titled section, rotate_ and notice_ stay null, so the two accessors return
        // null.
        if (!shown.buttonTitle.empty()) {
            rotate_ = makeCollaborationFormButton(shown.buttonTitle, "", "blue");
            rotate_->setObjectName(QStringLiteral("collaboration-encryption.rotate-keys"));
            notice_ = makeCollaborationNotice(QStringLiteral("collaboration-encryption.rotate-keys-notice"));
            section->addRow(makeCollaborationButtonRow(rotate_));
            section->addRow(notice_);
            // The text is set on the click itself, and a repeated click just sets the same text
            // again.
            connect(rotate_, &QPushButton::clicked, this, [this] {
                notice_->setText(QString::fromUtf8(EncryptionSettingsModel::rotateKeysNotice));
                notice_->show();
            });
        }
        form->addSection(section);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
}

} // namespace velmora
