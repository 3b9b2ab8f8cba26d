#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVariantAnimation;

namespace velmora {

// The on/off switch of `SettingsToggleRow`, in the mini size: a track in the accent when on,
// a grey one when off, and a white knob. Its value can come from a source read at every paint
// (the row's binding), so the switch always shows the setting, however it was changed.
class VLSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit VLSwitch(QWidget* parent = nullptr);

    // Read at every paint; the checked state follows it (without emitting toggled()).
    void setValueSource(std::function<bool()> source);
    // Called with the new value when the user flips the switch.
    void setUserFlipHandler(std::function<void(bool)> handler);
    // The track's colour when on and the focus ring's, instead of the settings accent (an
    // invalid colour goes back to it).
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool event(QEvent* event) override;

private:
    void syncFromSource();

    std::function<bool()> source_;
    std::function<void(bool)> userFlip_;
    QColor tint_;
};

// The small indeterminate spinner of `SettingsLoadingState`: twelve spokes fading round, in the
// secondary text colour. It turns only while shown.
class VLSpinner : public QWidget {
    Q_OBJECT
public:
    explicit VLSpinner(QWidget* parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* animation_;
    int phase_ = 0;
};

// Gives a text or password field the kit's rounded look (`vlRoundedTextFieldStyle`):
// a rounded border in the palette's mid colour, the accent when focused, on the base colour.
// It follows palette changes.
void vlRoundedTextFieldStyle(QLineEdit& field);

} // namespace velmora
