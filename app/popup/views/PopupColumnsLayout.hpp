#pragma once

#include <QLayout>
#include <QList>

namespace velmora {

// The popup root's columns: the first item (the list column) takes whatever width is
// left, every further item (a divider, the detail pane) keeps its own ideal width, so
// opening a pane widens the window rather than narrowing the list. Items are laid side
// by side without spacing, each vertically centred at the height it takes.
class PopupColumnsLayout final : public QLayout {
public:
    explicit PopupColumnsLayout(QWidget* parent = nullptr);
    ~PopupColumnsLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

private:
    QSize measure(bool minimum) const;
    QList<QLayoutItem*> items_;
};

} // namespace velmora
