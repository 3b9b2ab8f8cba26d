#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "app/settings/CategoryRulesSectionModel.hpp"

#include <QPoint>
#include <QStringList>

class QMenu;
class QToolButton;

namespace velmora {

class VLSwitch;

// One category rule in the Categories section: "name → category" over the rule's summary,
// its actions menu and its on/off switch. Double-clicking edits it, right-clicking opens the
// same menu, and while the list holds more than one rule the row can be dragged onto another
// (the drop target shows a 2-point accent line along its top edge).
class CategoryRuleRow : public SettingsRow {
    Q_OBJECT
public:
    CategoryRuleRow(CategoryRulesSectionModel::Row row, CategoryRulesSectionModel& model, QWidget* parent = nullptr);

    const CategoryRulesSectionModel::Row& row() const { return row_; }
    QToolButton* actionsButton() const { return actions_; }
    VLSwitch* enableSwitch() const { return switch_; }
    bool isDropTarget() const { return isDropTarget_; }
    // Fills `menu` with the rule's items, each running its action.
    void fillMenu(QMenu& menu);
    // The named actions assistive technologies offer on the row: edit, delete and the moves
    // that are possible; performing one runs it as the menu would.
    QStringList accessibilityActionNames() const;
    // Makes rows answer with their own accessible interface; before the first row is built.
    static void installAccessibility();
    bool performAccessibilityAction(const QString& name);
    // What a drop of `texts` onto this row does (true: taken).
    bool dropTexts(const std::vector<std::string>& texts);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDropTarget(bool target);

    CategoryRulesSectionModel::Row row_;
    CategoryRulesSectionModel& model_;
    QToolButton* actions_;
    VLSwitch* switch_;
    QPoint pressPosition_{};
    bool pressed_ = false;
    bool isDropTarget_ = false;
};

} // namespace velmora
