#pragma once

#include "app/popup/CustomCategoryPickerState.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class PopupMenuButton;

// The custom category picker: a small card at the top right of the popup over
// a backdrop that covers the whole popup. It lists "All Categories" and the
// user's custom categories, marks the chosen one and highlights the row the
// keyboard is on (the keys themselves stay with the view model). Clicking a
// row chooses it and closes the picker; the close button and a click on the
// backdrop close it and change nothing. The overlay follows its parent's size.
class PopupCustomCategoryPicker : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // None: "All Categories".
        std::function<void(std::optional<std::string>)> choose;
        std::function<void()> dismiss;
    };

    PopupCustomCategoryPicker(Actions actions, QWidget* parent);

    void setState(const CustomCategoryPickerState& state, const std::optional<std::string>& selectedLabel);
    QWidget* card() const { return card_; }
    QScrollArea* list() const { return scroll_; }
    // The rows, "All Categories" first.
    std::vector<QWidget*> rows() const { return rows_; }
    PopupMenuButton* closeButton() const { return close_; }
    // The row the keyboard highlight is drawn on (0: "All Categories"); none when none is.
    std::optional<int> highlightedRow() const { return highlightedRow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuildRows();
    bool rebuildQueued_ = false;
    void restyle();

    Actions actions_;
    CustomCategoryPickerState state_;
    std::optional<std::string> selected_;
    QWidget* card_ = nullptr;
    QLabel* header_ = nullptr;
    PopupMenuButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    std::vector<QWidget*> rows_;
    std::optional<int> highlightedRow_;
};

} // namespace velmora
