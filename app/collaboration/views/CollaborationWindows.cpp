#include "app/collaboration/views/CollaborationWindows.hpp"

#include "app/collaboration/views/CollaborationOnboardingView.hpp"

#include <QDialog>
#include <QVBoxLayout>

namespace velmora {

namespace {

QDialog* sheetAround(QWidget* parent, QWidget* content, const QString& title, const QString& objectName) {
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (parent != nullptr) sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return sheet;
}

} // namespace

QDialog* CollaborationWindows::showSettings(QWidget* parent, CollaborationSettingsView::Collaborators collaborators,
                                            CollaborationSettingsHooks hooks) {
    auto* view = new CollaborationSettingsView(std::move(collaborators), std::move(hooks));
    QDialog* sheet = sheetAround(parent, view, QString::fromUtf8(CollaborationSettingsModel::title),
                                 QStringLiteral("collaboration-settings.sheet"));
    sheet->setMinimumSize(480, 420);
    sheet->resize(560, 640);
    sheet->show();
    return sheet;
}

QDialog* CollaborationWindows::showOnboarding(QWidget* parent, Executor& main, UserDefaults& defaults) {
    auto* view = new CollaborationOnboardingView(main, defaults);
    QDialog* sheet =
        sheetAround(parent, view, QStringLiteral("Shared Pinboards"), QStringLiteral("collaboration-onboarding.sheet"));
    sheet->setFixedSize(CollaborationOnboardingView::sheetWidth, CollaborationOnboardingView::sheetHeight);
    sheet->show();
    return sheet;
}

} // namespace velmora
