#pragma once

#include "app/design/SettingsKitModel.hpp"
#include "app/design/SettingsSectionAnchor.hpp"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class QPropertyAnimation;

namespace velmora {

class DesignLabel;
class SettingLabel;
class SettingsHelpText;
class SymbolView;
class VLSpinner;
class VLSwitch;

// The settings form kit as widgets: the containers a settings pane and
// the account sheets are laid out from, and the rows and placeholders that go in them. The
// settings window itself is built elsewhere.

// One line of a settings section or card: the label on the leading side, the
// control on the trailing side at its ideal width (it never shrinks; the label gives way and
// wraps).
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& title, const std::optional<QString>& subtitle, const std::optional<QString>& info,
                const std::optional<QString>& systemImage, QWidget* control, QWidget* parent = nullptr);
    // A row with a title and a control only.
    SettingsRow(const QString& title, QWidget* control, QWidget* parent = nullptr);

    SettingLabel* label() const { return label_; }
    QWidget* control() const { return control_; }
    // The title as shown.
    QString title() const;

    // Marked: drawn on a tint of the accent colour, as the row a settings search found.
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingLabel* label_;
    QWidget* control_;
    bool marked_ = false;
};

// A row with an on/off switch in the mini size, bound to a setting. Every flip the
// user makes is written to the setting and recorded as a settings change; the switch reads the
// setting whenever it is drawn, so it follows changes made elsewhere.
class SettingsToggleRow : public SettingsRow {
    Q_OBJECT
public:
    SettingsToggleRow(const QString& title, const std::optional<QString>& subtitle, const std::optional<QString>& info,
                      const std::optional<QString>& systemImage, SettingsToggleBinding binding,
                      QWidget* parent = nullptr);

    VLSwitch* toggle() const;

private:
    SettingsToggleBinding binding_;
};

// One titled group of a settings form: the header text (none without a title), the
// rows on a rounded panel with lines between them, and an optional footer in the help font and
// the secondary text style, wrapping within the section's width. A titled section is a scroll
// anchor of its form.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    // `footer` absent: no footer at all; present (even empty): a footer area.
    explicit SettingsSection(const std::optional<QString>& title = std::nullopt,
                             const std::optional<QString>& footer = std::nullopt, QWidget* parent = nullptr);

    // Adds a row (any widget) to the panel; the section gives it the row insets.
    void addRow(QWidget* row);
    // A footer of any widget, drawn in the help font and the secondary text style where it is a
    // kit text. Replaces a footer given before.
    void setFooterWidget(QWidget* footer);

    const SettingsSectionModel& model() const { return model_; }
    // The section's scroll anchor (none without a title).
    std::optional<SettingsSectionAnchor> anchor() const;
    DesignLabel* header() const { return header_; }
    QWidget* footer() const { return footer_; }
    QWidget* panel() const { return panel_; }
    QList<QWidget*> rows() const;

private:
    SettingsSectionModel model_;
    DesignLabel* header_ = nullptr;
    QWidget* panel_;
    QVBoxLayout* panelLayout_;
    QVBoxLayout* layout_;
    QWidget* footer_ = nullptr;
};

// The scrolling body of one settings pane: its sections one under the other on the
// window's background. It scrolls a section to the top when asked: on every
// appearance to the request in force, and to every new request after that, one turn of the event
// loop later, with a 0.2 s ease-out.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    void addSection(SettingsSection* section);
    // Any other widget between the sections.
    void addWidget(QWidget* widget);
    QList<SettingsSection*> sections() const;

    // The request published for this pane (`settingsScrollTarget`); none by default.
    void setScrollTarget(const std::optional<SettingsScrollTarget>& target);
    // The title of the row in the target's section to mark when it is scrolled to (a settings
    // search found that row); none marks no row. The mark stays a few seconds.
    void setMarkedRow(const std::optional<QString>& title);
    // The row marked now, if any.
    SettingsRow* markedRow() const;
    const std::optional<SettingsScrollTarget>& scrollTarget() const { return target_; }

signals:
    // A scroll to `title` started, towards `position` of the vertical scroll bar.
    void scrollStarted(const QString& title, int position);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestScroll(const std::optional<SettingsScrollTarget>& target);
    void scrollNow(const SettingsScrollTarget& target);

    SettingsRow* rowTitled(SettingsSection* section, const QString& title) const;
    void unmark();

    QWidget* content_;
    QVBoxLayout* layout_;
    std::optional<SettingsScrollTarget> target_;
    std::optional<QString> markedTitle_;
    QPointer<SettingsRow> marked_;
    QTimer* markTimer_ = nullptr;
    SettingsScrollRequests requests_;
    QPropertyAnimation* animation_;
};

// A free-standing rounded panel for rows outside a form: 16 points of padding, a
// corner radius of 16, the card fill and a 1-point border inside its outline, both switching with
// the scheme at once. Its rows line up: labels from the leading edge, controls at the trailing edge.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QVBoxLayout* layout_;
};

// In place of an empty list: a centred symbol, a headline and an optional caption
// that wraps onto centred lines.
class SettingsEmptyState : public QWidget {
    Q_OBJECT
public:
    SettingsEmptyState(const QString& systemImage, const QString& headline,
                       const std::optional<QString>& caption = std::nullopt, QWidget* parent = nullptr);

    SymbolView* symbol() const { return symbol_; }
    DesignLabel* headline() const { return headline_; }
    SettingsHelpText* caption() const { return caption_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    SymbolView* symbol_;
    DesignLabel* headline_;
    SettingsHelpText* caption_ = nullptr;
};

// In place of a figure still being computed: a small spinner and a line of help
// text that wraps beside it; one accessible element named by the text.
class SettingsLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit SettingsLoadingState(const QString& text, QWidget* parent = nullptr);

    VLSpinner* spinner() const { return spinner_; }
    SettingsHelpText* text() const { return text_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    VLSpinner* spinner_;
    SettingsHelpText* text_;
};

} // namespace velmora
