#pragma once

#include "app/design/VLFont.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/security/secrets/SecretRedactionModifier.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;

namespace velmora {

class UserDefaults;

// Where a preview that does not fit is cut.
enum class PreviewTruncation { head, middle, tail };

// How a preview is set: its font, the greatest number of lines (none: no limit) and where a
// text that does not fit is cut.
struct RedactedPreviewTextStyle {
    FontSpec font = FontSpec::style(TextStyle::body);
    std::optional<int> lineLimit;
    PreviewTruncation truncation = PreviewTruncation::tail;
};

// Setting a presentation in a rectangle: "•" runs of a masked text in the monospaced variant
// of the font, everything else in the font itself; lines wrap inside the width up to the line
// limit and the rest is cut by the truncation mode with "…". Only the presentation's text is
// ever laid out or drawn.
namespace RedactedPreviewTextLayout {

// The width of the text on one line, its "•" runs monospaced when it is masked.
double naturalWidth(const QString& text, bool isMasked, const QFont& font);
// The text as it fits in `width` on one line (an empty width keeps the text whole).
QString fittedLine(const QString& text, bool isMasked, const QFont& font, double width, PreviewTruncation truncation);
// The lines the presentation is set in at `width`.
QStringList lines(const RedactedPreviewPresentation& presentation, const QFont& font, double width,
                  std::optional<int> lineLimit, PreviewTruncation truncation);
// Draws the lines in the painter's pen, from the top of `rect` or centred in it.
void paint(QPainter& painter, const QRectF& rect, const RedactedPreviewPresentation& presentation, const QFont& font,
           std::optional<int> lineLimit, PreviewTruncation truncation, bool centredVertically);
// Draws the privacy placeholder: one rounded bar per line the text would take.
void paintPlaceholder(QPainter& painter, const QRectF& rect, const QFont& font, int lineCount, const QColor& color);

} // namespace RedactedPreviewTextLayout

// A clip's preview with its detected secrets masked (RedactedPreviewRule): the masked text
// is all that is drawn and named; the clear text is kept only to be worked out again when the
// stored redaction policy changes. The accessible name is the text shown.
//
// `setPrivacyMark` is the secret redaction modifier applied to it: a view marked
// privacy-sensitive inside a widget that sets the design environment's privacy redaction
// (`privacyRedactionKey`, a bool) draws the placeholder instead, named
// SecretRedactionModifier::placeholderAccessibilityLabel.
class RedactedPreviewText : public QWidget {
    Q_OBJECT
public:
    // The design environment's switch for privacy redaction; a host that hides clips (while the
    // screen is being observed) sets it on itself.
    static constexpr const char* privacyRedactionKey = "vlPrivacyRedaction";

    RedactedPreviewText(std::string content, bool isRevealed, RedactedPreviewTextStyle style,
                        std::optional<std::string> maskedText, UserDefaults& defaults, QWidget* parent = nullptr);
    ~RedactedPreviewText() override;

    void setContent(std::string content, bool isRevealed, std::optional<std::string> maskedText);
    void setPrivacyMark(PrivacyMark mark);

    const RedactedPreviewPresentation& presentation() const { return presentation_; }
    bool showsPlaceholder() const;
    // The lines drawn at the widget's width now (empty while the placeholder shows).
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    QFont textFont() const;
    int lineCountAt(int width) const;

    std::string content_;
    bool isRevealed_ = false;
    RedactedPreviewTextStyle style_;
    std::optional<std::string> maskedText_;
    UserDefaults& defaults_;
    PrivacyMark mark_ = PrivacyMark::notPrivacySensitive;
    RedactedPreviewPresentation presentation_;
    ObservationToken policyObservation_;
};

// The cell of an item view that shows a preview: the model's display text, masked when the
// model's `maskedRole` says so (a bool; absent: not masked), set like RedactedPreviewText over
// the view's ordinary cell background.
class RedactedPreviewTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maskedRole = Qt::UserRole + 0x4d4b;

    explicit RedactedPreviewTextDelegate(RedactedPreviewTextStyle style, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RedactedPreviewTextStyle style_;
};

} // namespace velmora
