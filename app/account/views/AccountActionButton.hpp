#pragma once

#include <QPushButton>

#include <string>

namespace velmora {

// A bordered button of the key screens' action rows: a symbol before its title, both in the
// button's text colour, following the appearance. Stretches to share its row equally.
class AccountActionButton : public QPushButton {
    Q_OBJECT
public:
    AccountActionButton(const QString& title, std::string symbol, QWidget* parent = nullptr);

    void setTitle(const QString& title, std::string symbol);
    const std::string& symbol() const { return symbol_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retint();

    std::string symbol_;
};

} // namespace velmora
