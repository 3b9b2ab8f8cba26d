#pragma once

#include "app/collaboration/PermissionsPreviewContent.hpp"

#include <QWidget>

#include <vector>

class QGridLayout;

namespace velmora {

class DesignLabel;

// The permissions an invitation grants: "Your Permissions" over green tags,
// as many columns of at least 150 points as the width allows, one tag per
// permission in the order given.
class PermissionsPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PermissionsPreviewView(QWidget* parent = nullptr);

    void setContent(const PermissionsPreviewContent& content);
    const PermissionsPreviewContent& content() const { return content_; }
    // The tags' labels in their order, as shown.
    QStringList tagLabels() const;
    int columnCount() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reflow(bool force);

    PermissionsPreviewContent content_;
    DesignLabel* heading_;
    QGridLayout* grid_;
    std::vector<QWidget*> tags_;
    int columns_ = 0;
};

} // namespace velmora
