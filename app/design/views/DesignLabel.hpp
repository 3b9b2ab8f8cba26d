#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

namespace velmora {

// A text of the kit: plain text shown verbatim (never rich text, never a localisation key), in a
// font role, with a foreground style resolved from the design environment whenever the palette,
// the fonts or the environment change. Without a style it inherits the colour around it.
class DesignLabel : public QLabel {
    Q_OBJECT
public:
    using StyleSource = std::function<ForegroundStyle(const DesignEnvironment&)>;

    DesignLabel(const QString& text, FontSpec font, StyleSource style = {}, QWidget* parent = nullptr);

    void setFontSpec(FontSpec font);
    void setStyleSource(StyleSource style);
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    FontSpec fontSpec_;
    StyleSource style_;
    bool restyling_ = false;
};

// The kit's secondary text colour, as a label's style.
DesignLabel::StyleSource secondaryTextStyle();

// The title of a settings-like sheet: `VLFont.sheetTitle`, no colour of its own.
class SettingsSheetTitle : public DesignLabel {
    Q_OBJECT
public:
    explicit SettingsSheetTitle(const QString& text, QWidget* parent = nullptr);
};

// Small secondary explanations: `VLFont.help` in `VLSecondaryText`, wrapping to its full height.
class SettingsHelpText : public DesignLabel {
    Q_OBJECT
public:
    explicit SettingsHelpText(const QString& text, QWidget* parent = nullptr);
};

// Ordinary paragraphs: `VLFont.body`, in `VLSecondaryText` when `secondary`, else the normal
// label colour; wrapping.
class SettingsBodyText : public DesignLabel {
    Q_OBJECT
public:
    SettingsBodyText(const QString& text, bool secondary, QWidget* parent = nullptr);
    bool isSecondary() const { return secondary_; }

private:
    bool secondary_;
};

// A symbol drawn from its SF Symbol name in a foreground style, sized to a font role; the
// decoration beside a text (hidden from accessibility: it has no name of its own).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(std::string_view symbolName, FontSpec font, DesignLabel::StyleSource style, QWidget* parent = nullptr,
               double scale = 1.0);

    void setSymbolName(std::string_view symbolName);
    QString symbolName() const { return symbolName_; }
    void setStyleSource(DesignLabel::StyleSource style);
    // Where the glyph sits in the widget's rectangle (default: centred).
    void setGlyphAlignment(Qt::Alignment alignment);
    // The glyph's side in points.
    int glyphSize() const;
    QColor glyphColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString symbolName_;
    FontSpec font_;
    DesignLabel::StyleSource style_;
    double scale_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

} // namespace velmora
