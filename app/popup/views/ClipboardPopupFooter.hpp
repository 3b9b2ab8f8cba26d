#pragma once

#include "app/popup/chrome/PopupFooterHints.hpp"

#include <QWidget>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QSpacerItem;

namespace velmora {

class DesignLabel;
class PopupShellRequestListener;

// The strip along the popup's bottom edge: the shortcut hints that fit the width (or, with two
// or more clips selected, the selection count), then the status cluster with the settings gear
// and the encryption badge. The gear asks the shell to open the settings.
class ClipboardPopupFooter : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardPopupFooter(PopupShellRequestListener& shellRequests, QWidget* parent = nullptr);

    void setSelectionCount(std::int64_t selectionCount);
    std::int64_t selectionCount() const { return selectionCount_; }

    // What is shown now: the candidate's kind and its hints.
    PopupFooterHints::Layout currentLayout() const;
    QAbstractButton* gearButton() const;
    // The status cluster (gear and badge), which never starts a window drag.
    QWidget* statusCluster() const { return cluster_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Row {
        PopupFooterHints::Layout layout;
        QWidget* widget = nullptr;
    };
    void build();
    QWidget* makeHintGroup(const PopupFooterHints::Layout& layout);
    void choose();

    PopupShellRequestListener& shellRequests_;
    std::int64_t selectionCount_ = 0;
    std::vector<Row> rows_;          // the candidates for 0 or 1 selected clips
    std::vector<Row> selectionRows_; // the selection hints
    QWidget* selectionLead_ = nullptr;
    DesignLabel* selectionCount_Label_ = nullptr;
    QSpacerItem* spacer_ = nullptr;
    QWidget* cluster_ = nullptr;
    QAbstractButton* gear_ = nullptr;
    std::size_t chosen_ = 0;
    bool choosing_ = false;
};

} // namespace velmora
