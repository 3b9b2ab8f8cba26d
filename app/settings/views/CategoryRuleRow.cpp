#include "app/settings/views/CategoryRuleRow.hpp"

#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace velmora {

namespace {

constexpr int ruleRowDropLineHeight = 2;
constexpr int ruleActionsMinimumWidth = 24;
constexpr int ruleActionsMinimumHeight = 28;
constexpr int ruleControlSpacing = 4;

QWidget* makeRuleRowControls() {
    auto* controls = new QWidget;
    auto* layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ruleControlSpacing);
    auto* actions = new QToolButton(controls);
    auto* toggle = new VLSwitch(controls);
    layout->addWidget(actions, 0, Qt::AlignVCenter);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return controls;
}

QString ruleQString(const std::string& text) { return QString::fromStdString(text); }

// The row as one accessible element holding its children, with the rule's named actions.
class CategoryRuleRowAccessible : public QAccessibleWidget {
public:
    explicit CategoryRuleRowAccessible(CategoryRuleRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QStringList actionNames() const override { return rowWidget()->accessibilityActionNames(); }
    QString localizedActionName(const QString& name) const override { return name; }
    QString localizedActionDescription(const QString& name) const override { return name; }
    void doAction(const QString& name) override { rowWidget()->performAccessibilityAction(name); }

private:
    CategoryRuleRow* rowWidget() const { return static_cast<CategoryRuleRow*>(widget()); }
};

QAccessibleInterface* categoryRuleRowAccessibleFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<CategoryRuleRow*>(object)) return new CategoryRuleRowAccessible(row);
    return nullptr;
}

} // namespace

CategoryRuleRow::CategoryRuleRow(CategoryRulesSectionModel::Row row, CategoryRulesSectionModel& model,
                                 QWidget* parent)
    : SettingsRow(ruleQString(row.title), ruleQString(row.summary), std::nullopt, std::nullopt,
                  makeRuleRowControls(), parent),
      row_(std::move(row)), model_(model), actions_(control()->findChild<QToolButton*>()),
      switch_(control()->findChild<VLSwitch*>()) {
    installAccessibility();
    setObjectName(ruleQString("general.category-rule-" + row_.rule.id.uuidString()));
    setAccessibleName(ruleQString(row_.title));

    actions_->setObjectName(ruleQString(row_.actionsIdentifier));
    actions_->setAutoRaise(true);
    actions_->setPopupMode(QToolButton::InstantPopup);
    actions_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0; }");
    actions_->setIcon(SymbolIcons::icon("ellipsis.circle", palette().color(QPalette::WindowText)));
    actions_->setMinimumSize(ruleActionsMinimumWidth, ruleActionsMinimumHeight);
    actions_->setToolTip(ruleQString(row_.actionsLabel));
    actions_->setAccessibleName(ruleQString(row_.actionsLabel));
    auto* menu = new QMenu(actions_);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillMenu(*menu);
    });
    actions_->setMenu(menu);

    switch_->setObjectName(ruleQString("general.category-rule-toggle-" + row_.rule.id.uuidString()));
    const bool on = row_.switchIsOn;
    switch_->setValueSource([on] { return on; });
    switch_->setEnabled(row_.switchIsEnabled);
    switch_->setToolTip(ruleQString(row_.switchHelp));
    switch_->setAccessibleName(ruleQString(row_.switchAccessibleLabel));
    switch_->setAccessibleDescription(ruleQString(row_.switchHelp));
    switch_->setUserFlipHandler([this](bool value) { model_.setEnabled(row_.rule, value); });

    setAcceptDrops(row_.canReorder);

}

void CategoryRuleRow::installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(categoryRuleRowAccessibleFactory);
        return true;
    }();
    (void)installed;
}

QStringList CategoryRuleRow::accessibilityActionNames() const {
    QStringList names;
    for (const auto& action : model_.accessibilityActions(row_.rule)) names << ruleQString(action.name);
    return names;
}

bool CategoryRuleRow::performAccessibilityAction(const QString& name) {
    for (const auto& action : model_.accessibilityActions(row_.rule)) {
        if (ruleQString(action.name) != name) continue;
        model_.perform(action.action, row_.rule);
        return true;
    }
    return false;
}

void CategoryRuleRow::fillMenu(QMenu& menu) {
    const QColor tint = palette().color(QPalette::WindowText);
    for (const auto& item : model_.menuItems(row_.rule)) {
        if (item.isDivider()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(SymbolIcons::icon(item.symbol, tint), ruleQString(item.title));
        action->setEnabled(item.isEnabled);
        if (item.isDestructive) action->setProperty("destructive", true);
        const auto which = *item.action;
        const CategoryRule rule = row_.rule;
        CategoryRulesSectionModel* model = &model_;
        // The row may be rebuilt by what the action does: the action holds nothing of it.
        connect(action, &QAction::triggered, &menu, [model, which, rule] { model->perform(which, rule); });
    }
}

bool CategoryRuleRow::dropTexts(const std::vector<std::string>& texts) { return model_.drop(texts, row_.rule); }

void CategoryRuleRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPosition_ = event->position().toPoint();
    }
    SettingsRow::mousePressEvent(event);
}

void CategoryRuleRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !row_.canReorder || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) {
        SettingsRow::mouseMoveEvent(event);
        return;
    }
    pressed_ = false;
    // The drag runs its own event loop, in which a drop can rebuild the rows: it is run from the
    // window, one turn later, so that no row is inside its own handler when it goes.
    QWidget* host = window();
    const QString payload = ruleQString(row_.rule.id.uuidString());
    const QPixmap picture = grab();
    const QPoint hotSpot = pressPosition_;
    QTimer::singleShot(0, host, [host, payload, picture, hotSpot] {
        auto* drag = new QDrag(host);
        auto* data = new QMimeData;
        data->setText(payload);
        drag->setMimeData(data);
        drag->setPixmap(picture);
        drag->setHotSpot(hotSpot);
        drag->exec(Qt::MoveAction);
        drag->deleteLater();
    });
}

void CategoryRuleRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        model_.perform(CategoryRulesSectionModel::MenuAction::edit, row_.rule);
        return;
    }
    SettingsRow::mouseDoubleClickEvent(event);
}

void CategoryRuleRow::contextMenuEvent(QContextMenuEvent* event) {
    // Not exec(): what an item does may rebuild the rows while the menu's loop would still run here.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    menu->popup(event->globalPos());
}

void CategoryRuleRow::dragEnterEvent(QDragEnterEvent* event) {
    if (!row_.canReorder || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    setDropTarget(true);
    event->acceptProposedAction();
}

void CategoryRuleRow::dragMoveEvent(QDragMoveEvent* event) {
    if (!row_.canReorder || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CategoryRuleRow::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(false);
    SettingsRow::dragLeaveEvent(event);
}

void CategoryRuleRow::dropEvent(QDropEvent* event) {
    setDropTarget(false);
    std::vector<std::string> texts;
    if (event->mimeData()->hasText()) texts.push_back(event->mimeData()->text().toStdString());
    if (dropTexts(texts)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CategoryRuleRow::setDropTarget(bool target) {
    if (isDropTarget_ == target) return;
    isDropTarget_ = target;
    update();
}

void CategoryRuleRow::paintEvent(QPaintEvent* event) {
    SettingsRow::paintEvent(event);
    if (!isDropTarget_) return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), ruleRowDropLineHeight), palette().color(QPalette::Highlight));
}

} // namespace velmora
