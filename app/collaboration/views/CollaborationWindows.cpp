/*
 * Opens the settings and introduction sheets as dialogs and returns to the caller without waiting
 * for them. makeSheet gives both the same frame, a layout without margins that a single view then
 * fills. The dialogs delete themselves on closing, so a returned pointer must not be used after
 * that; the destroyed signal tells when.
 */
#include "app/collaboration/views/CollaborationWindows.hpp"

#include "app/collaboration/views/CollaborationOnboardingView.hpp"
#include "app/collaboration/views/CollaborationSheetSize.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QDialog>
#include <QVBoxLayout>

namespace velmora {

namespace {

QDialog* makeSheet(QWidget* parent, const QString& title, const QString& objectName) {
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the parent's window and leaves the application's other windows
    // usable. Without a parent the sheet stays modeless.
    if (parent != nullptr) sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

} // namespace

QDialog* CollaborationWindows::showSettings(QWidget* parent, CollaborationSettingsView::Collaborators collaborators,
                                            CollaborationSettingsHooks hooks) {
    QDialog* sheet = makeSheet(parent, QString::fromUtf8(CollaborationSettingsModel::title),
                               QStringLiteral("collaboration-settings.sheet"));
    sheet->layout()->addWidget(new CollaborationSettingsView(std::move(collaborators), std::move(hooks), sheet));
    sheet->setMinimumSize(480, 420);
    sheet->resize(560, 640);
    sheet->show();
    return sheet;
}

QDialog* CollaborationWindows::showOnboarding(QWidget* parent, Executor& main, UserDefaults& defaults,
                                              DesktopAnimationSetting* animations) {
    QDialog* sheet =
        makeSheet(parent, QStringLiteral("Shared Pinboards"), QStringLiteral("collaboration-onboarding.sheet"));
    // The setting is in place before the view reads it.
    if (animations != nullptr) OnboardingViewSupport::followDesktopAnimationSetting(sheet, *animations);
    sheet->layout()->addWidget(new CollaborationOnboardingView(main, defaults, sheet));
    // The welcome page derives its title width from the same constants, so the sheet and the
    // page's column change together.
    sheet->setFixedSize(CollaborationSheetSize::width, CollaborationSheetSize::height);
    sheet->show();
    return sheet;
}

} // namespace velmora
