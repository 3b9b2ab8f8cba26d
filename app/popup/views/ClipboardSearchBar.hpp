#pragma once

#include "app/popup/chrome/SearchOperatorHelp.hpp"

#include <QWidget>

class QAbstractButton;
class QFrame;
class QHBoxLayout;

namespace velmora {

class UserDefaults;

// The row at the top of the popup where the user types a search: the search field (given by
// the window, which owns it) and the small help button that lists the search filters.
class ClipboardSearchBar : public QWidget {
    Q_OBJECT
public:
    // `tipStore` keeps whether the filter-syntax tip was put away; it must outlive the bar.
    explicit ClipboardSearchBar(UserDefaults& tipStore, QWidget* parent = nullptr);
    ~ClipboardSearchBar() override;

    // Puts the search field in front of the help button; a field given earlier is taken out
    // (and left to its owner).
    void setSearchField(QWidget* field);
    QWidget* searchField() const { return field_; }

    // The root's toggle counter: each rise opens a closed help or closes an open one.
    void setToggleToken(int token);
    bool isHelpShowing() const { return help_.isShowing(); }
    QAbstractButton* helpButton() const;
    // The help's popup window (exists once the help was first shown).
    QWidget* helpPopover() const;

private:
    void pressHelp();
    void syncPopover();
    QWidget* makePopover();

    UserDefaults& tipStore_;
    SearchOperatorHelp help_;
    int toggleToken_ = 0;
    QHBoxLayout* row_ = nullptr;
    QWidget* field_ = nullptr;
    QAbstractButton* helpButton_ = nullptr;
    QWidget* popover_ = nullptr;
    bool syncing_ = false;
};

} // namespace velmora
