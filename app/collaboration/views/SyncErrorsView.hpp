#pragma once

#include "app/collaboration/SyncErrorsModel.hpp"

#include <QWidget>

class QListView;

namespace velmora {

class SyncErrorListModel;

// The sync-error page: the errors it was given, one row each, in their order; it only reads them.
class SyncErrorsView : public QWidget {
    Q_OBJECT
public:
    explicit SyncErrorsView(const SyncErrorsModel& errors, QWidget* parent = nullptr);

    QListView* list() const { return list_; }
    SyncErrorListModel* listModel() const { return model_; }

private:
    QListView* list_;
    SyncErrorListModel* model_;
};

} // namespace velmora
