#pragma once

#include "app/collaboration/PinboardTint.hpp"

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

class QWidget;

namespace velmora {

// Draws the rows of the browser's sidebar list (PinboardSidebarListModel): the section headers,
// the pinboard rows with their tile, counters, last activity and access badge, and the
// invitation rows with their role, expiry, message and the Accept and Decline buttons (or the
// spinner while a call runs). A click on a button is handed to `onAnswer`.
class PinboardSidebarDelegate final : public QStyledItemDelegate {
public:
    explicit PinboardSidebarDelegate(QObject* parent = nullptr);

    // Where an invitation row draws its two buttons; empty rects when it shows none.
    struct AnswerButtons {
        QRect accept;
        QRect decline;
    };
    AnswerButtons answerButtons(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // `accept` true for "Accept", false for "Decline".
    std::function<void(const QModelIndex& index, bool accept)> onAnswer;
    // The step of the rows' spinners; the view turns it while a call runs.
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }

    // The colour a tint names, for `widget`'s scheme.
    static QColor tintColor(PinboardTint tint, const QWidget* widget);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintPinboard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintInvitation(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    int spinnerPhase_ = 0;
};

} // namespace velmora
