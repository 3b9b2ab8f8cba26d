#pragma once

#include <QImage>
#include <QWidget>

#include <string_view>

namespace velmora {

// A QR code on screen: the code of a text at the highest correction level, ten pixels a module,
// drawn into a fixed square without smoothing so every module stays sharp. Shows nothing while it
// has no code.
class RecoveryKitQRView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pixelScale = 10;

    // The code of `text` as a grey picture (dark modules on light); a null image for an empty text
    // or one too long for a QR code.
    static QImage image(std::string_view text);

    RecoveryKitQRView(int sidePoints, QWidget* parent = nullptr);

    // Makes the code of `text`; false (and no code) when none can be made.
    bool setText(std::string_view text);
    bool hasCode() const { return !image_.isNull(); }
    const QImage& code() const { return image_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    QImage image_;
};

} // namespace velmora
