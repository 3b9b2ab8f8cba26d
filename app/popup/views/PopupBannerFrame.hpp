#pragma once

#include "app/popup/chrome/PopupBannerModel.hpp"

#include <QWidget>

class QAbstractButton;
class QBoxLayout;

namespace velmora {

class BrandProminentButton;
class DesignLabel;
class SymbolView;

// The notice strip of the popup's banner slot, and the confirmation strip of the list: an icon,
// a title above a message (or one line), a flexible space and at most one button, on a flat
// background. It shows a `PopupBannerContent` as given; the choice of banner is the model's.
class PopupBannerFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 10;

    explicit PopupBannerFrame(QWidget* parent = nullptr);

    void apply(const PopupBannerContent& content);
    const PopupBannerContent& content() const { return content_; }
    // The action button (hidden when the banner has none).
    QAbstractButton* actionButton() const;
    QColor backgroundColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    void updateElision();

    PopupBannerContent content_;
    QWidget* body_ = nullptr;
    SymbolView* icon_ = nullptr;
    QWidget* textColumn_ = nullptr;
    DesignLabel* title_ = nullptr;
    DesignLabel* message_ = nullptr;
    DesignLabel* single_ = nullptr;
    BrandProminentButton* button_ = nullptr;
    bool restyling_ = false;
};

} // namespace velmora
