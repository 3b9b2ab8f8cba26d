/*
 * Fills a widget with a single list view that shows the errors as rows, through a list model made
 * from errors.rows() and a delegate that paints them; all of it is set up once, in the
 * constructor.
 */
#include "app/collaboration/views/SyncErrorsView.hpp"

#include "app/collaboration/views/SyncErrorListModel.hpp"
#include "app/collaboration/views/SyncErrorRowDelegate.hpp"

#include <QListView>
#include <QVBoxLayout>

namespace velmora {

SyncErrorsView::SyncErrorsView(const SyncErrorsModel& errors, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("collaboration-sync-errors"));
    setAccessibleName(QString::fromUtf8(SyncErrorsModel::title));
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("collaboration-sync-errors.list"));
    list_->setAccessibleName(QString::fromUtf8(SyncErrorsModel::title));
    list_->setFrameShape(QFrame::NoFrame);
    // The view takes one row's size for all of them, so the delegate must give each row the same
    // height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new SyncErrorListModel(errors.rows(), list_);
    list_->setModel(model_);
    list_->setItemDelegate(new SyncErrorRowDelegate(list_));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}

} // namespace velmora
