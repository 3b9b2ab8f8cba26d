#pragma once

#include "app/popup/PopupFacetTitle.hpp"
#include "app/popup/PopupFilterMenuRules.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QFont;
class QMenu;

namespace velmora {

class PopupMenuButton;

// The font the facet titles are fitted in (the small control size) and the
// width cap taken from the built-in category names in it.
namespace PopupFacetFont {
QFont font();
PopupFacetTitle::Measure measure();
// Worked out once, on first use.
double maxWidth();
} // namespace PopupFacetFont

// The filter control in the popup's search row: a pill that names the active
// type and category filters (tinted while one is set), a clear button beside
// it while filtering, and the menu with the type choices, the built-in
// categories, "Custom Category…" and "Save as Smart Category…". It keeps no
// filter of its own: each choice goes out through `Actions`, and the popup
// hands the new state back with `setInputs`.
class PopupFilterMenu : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(PopupFilterCategory)> chooseType;
        // None: "Any" category.
        std::function<void(std::optional<std::string>)> chooseLabel;
        std::function<void()> saveSearch;
        std::function<void()> chooseCustomCategory;
        // The inputs as they are now, read when the menu opens; empty: the last ones given.
        std::function<PopupFilterMenuRules::Inputs()> currentInputs;
    };

    explicit PopupFilterMenu(Actions actions, QWidget* parent = nullptr);

    void setInputs(PopupFilterMenuRules::Inputs inputs);
    const PopupFilterMenuRules::Inputs& inputs() const { return inputs_; }

    PopupMenuButton* menuButton() const { return menu_; }
    QAbstractButton* clearButton() const;
    // The pill's text ("Filter" without a filter).
    QString summaryText() const;
    // Clears both filters: the category first, then the type.
    void clearFilters();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void buildMenu(QMenu& menu);
    std::optional<QColor> tintColor() const;

    Actions actions_;
    PopupFilterMenuRules::Inputs inputs_;
    PopupMenuButton* menu_ = nullptr;
    PopupMenuButton* clear_ = nullptr;
};

} // namespace velmora
