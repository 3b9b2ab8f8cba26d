#pragma once

#include "app/popup/detail/PaneEditSectionModel.hpp"

#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QTimer;

namespace velmora {

class DesignLabel;
class SymbolView;

// The building blocks of the pane's edit section and the new snippet pane.

// A notice: a symbol and a text in the callout font and the glass secondary colour, wrapping
// (or on one line), carrying its identifier.
class PaneEditNoticeView : public QWidget {
    Q_OBJECT
public:
    explicit PaneEditNoticeView(QWidget* parent = nullptr);
    void present(const PaneEditNotice& notice);
    QString text() const;
    QString symbolName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elide();

    SymbolView* symbol_ = nullptr;
    DesignLabel* label_ = nullptr;
    PaneEditNotice shown_;
};

// A button of the section: the prominent style for the default, bordered otherwise; at least
// 28 by 28 points; its identifier as object name, its label as accessible name.
class PaneEditButtonView : public QPushButton {
    Q_OBJECT
public:
    explicit PaneEditButtonView(const PaneEditButton& button, QWidget* parent = nullptr);
    const PaneEditButton& spec() const { return spec_; }
    bool isDefaultStyle() const { return spec_.isDefault; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PaneEditButton spec_;
    bool hovering_ = false;
};

// Lays its widgets out in a row from the leading edge and wraps onto further rows when they do
// not fit the width (the AI controls are wider than the pane).
class PaneEditFlowLayout : public QLayout {
public:
    explicit PaneEditFlowLayout(QWidget* parent, int spacing);
    ~PaneEditFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int gap_;
};

// A small spinning arc beside a progress text.
class PaneProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit PaneProgressSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_ = nullptr;
    int angle_ = 0;
};

} // namespace velmora
