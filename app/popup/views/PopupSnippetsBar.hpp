#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace velmora {

// The pill of the snippets bar: symbol, "Snippets" and the count on a capsule, accent
// tinted while the list is filtered to snippets, with the popup's focus ring.
class PopupSnippetsPill final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PopupSnippetsPill(QWidget* parent = nullptr);
    void setState(std::int64_t count, bool active, bool focused);
    bool isActive() const { return active_; }
    std::int64_t count() const { return count_; }
    // The spoken value: the count, then ", on" or ", off".
    QString accessibilityValue() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pill took (true) or gave up (false) the keyboard.
    std::function<void(bool)> onFocusChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::int64_t count_ = 0;
    bool active_ = false;
    bool focused_ = false;
};

// A one-row strip under the popup's header: the pill that filters the list to the
// user's saved snippets, and the key hint at the right (drawn, not spoken). The
// popup shows it only while the history holds a snippet.
class PopupSnippetsBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* identifier = "velmora-popup.snippets-bar";
    static constexpr const char* keyHint = "Ctrl+Alt+S";

    explicit PopupSnippetsBar(QWidget* parent = nullptr);

    // Switches the snippets filter on or off.
    std::function<void()> onToggle;

    void setState(std::int64_t snippetCount, bool isActive, bool isFocused);
    PopupSnippetsPill* pill() const { return pill_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopupSnippetsPill* pill_ = nullptr;
};

} // namespace velmora
