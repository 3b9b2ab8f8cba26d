/*
 * Turns an alert description into a dialog, and the way it is dismissed into a button index plus
 * the typed text. The constructor lays out the widgets and has each button record its index before
 * closing; run() shows the dialog, blocks until it is dismissed and then reads response(). The
 * index in chosen_ links these steps.
 */
#include "app/shell/views/ModalAlertDialog.hpp"

#include "app/design/views/SymbolIcons.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Title and message wrap at this fixed width, so long text makes the dialog taller, not wider.
constexpr int alertTextWidth = 300;

} // namespace

ModalAlertDialog::ModalAlertDialog(const ModalAlert& alert, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Velmora"));
    setObjectName(QStringLiteral("velmora.alert"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    const bool warning = alert.style == ModalAlert::Style::warning;
    auto* icon = new QLabel(this);
    const QColor tint = warning ? QColor(0xE0, 0x9B, 0x14) : palette().color(QPalette::WindowText);
    icon->setPixmap(SymbolIcons::pixmap(warning ? "exclamationmark.triangle.fill" : "tag", QSize(32, 32), tint,
                                        devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(QString::fromStdString(alert.title), this);
    title->setObjectName(QStringLiteral("velmora.alert.title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title->setFont(titleFont);
    title->setWordWrap(true);
    title->setFixedWidth(alertTextWidth);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(title);
    if (!alert.informativeText.empty()) {
        auto* informative = new QLabel(QString::fromStdString(alert.informativeText), this);
        informative->setObjectName(QStringLiteral("velmora.alert.message"));
        informative->setWordWrap(true);
        informative->setFixedWidth(alertTextWidth);
        texts->addWidget(informative);
    }
    if (alert.textField) {
        field_ = new QLineEdit(QString::fromStdString(alert.textField->text), this);
        field_->setObjectName(QStringLiteral("velmora.alert.field"));
        field_->setPlaceholderText(QString::fromStdString(alert.textField->placeholder));
        field_->setAccessibleName(QString::fromStdString(alert.title));
        field_->setFixedWidth(alert.textField->width);
        field_->setMinimumHeight(alert.textField->height);
        field_->selectAll();
        texts->addSpacing(6);
        texts->addWidget(field_, 0, Qt::AlignLeft);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    // The first button is the default and sits on the right; the rest follow it leftwards.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    std::vector<QPushButton*> placed;
    for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
        auto* button = new QPushButton(QString::fromStdString(alert.buttons[index]), this);
        // Buttons in a QDialog are auto-default otherwise, and one with the focus would take Enter
        // over from the first button.
        button->setAutoDefault(false);
        button->setDefault(index == 0);
        button->setMinimumWidth(88);
        connect(button, &QPushButton::clicked, this, [this, index] {
            // Set before done(), which closes without going through reject(). With three buttons,
            // pressing the second leaves chosen_ at 1 although the result code is Rejected, the
            // same as for the third.
            chosen_ = index;
            done(index == 0 ? QDialog::Accepted : QDialog::Rejected);
        });
        buttons_.push_back(button);
    }
    // Buttons A, B, C are placed as C, B, A after the stretch, while buttons_ keeps the alert's
    // order that the indexes refer to.
    for (auto button = buttons_.rbegin(); button != buttons_.rend(); ++button) row->addWidget(*button);
    // The size is unsigned, so an alert without buttons needs its own case: 0 - 1 would wrap to a
    // huge index.
    chosen_ = buttons_.empty() ? 0 : buttons_.size() - 1;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (field_ != nullptr) field_->setFocus();
}

// Escape and the window's close button both arrive here, and count as a press of the last button.
// With a single button that is index 0, the same answer as pressing it.
void ModalAlertDialog::reject() {
    chosen_ = buttons_.empty() ? 0 : buttons_.size() - 1;
    QDialog::reject();
}

ModalAlertResponse ModalAlertDialog::response() const {
    return {chosen_, field_ != nullptr ? field_->text().toStdString() : std::string()};
}

ModalAlertResponse ModalAlertDialog::run() {
    show();
    raise();
    activateWindow();
    // The result code is ignored because it only separates the first button from the rest. The
    // dialog is merely hidden afterwards, so the field can still be read.
    exec();
    return response();
}

} // namespace velmora
