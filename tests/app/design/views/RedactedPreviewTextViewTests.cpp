/*
 * Renders preview text widgets into a device that records drawn strings, then checks which strings
 * came out, so a leak of masked text fails as a plain string match. The fixture gives each test
 * its own in-memory defaults, and the widgets read their redaction policy from there. One helper
 * builds a fixed fake token and another gathers painted and accessible text; most tests feed the
 * first to a view and search the second's result. The layout functions and the table delegate are
 * tested without that view.
 */
#include "DesignViewsSupport.hpp"
#include "tests/support/TextRecordingPaintDevice.hpp"

#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "app/security/views/RedactedPreviewText.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

namespace velmora::testing {
namespace {

class RedactedPreviewTextView : public DesignViewTest {
protected:
    // A fresh in-memory store per test keeps a policy written by one test out of the next. As a
    // fixture member it also outlives the views, which are locals of the test body.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
};

QString previewBullets(int count) { return QString(count, QChar(0x2022)); }

// The clear token is put together at run time, so no credential literal sits in the source.
std::string previewClearToken() {
    std::string body;
    // The step 7 shares no factor with the alphabet's length 44, so the 36 indexes are all
    // different: 3, 10, 17 and so on, giving '3', 'a', 'h'. Nothing here is random, and tests rely
    // on that: one calls this function again to search for the token it put in a view earlier.
    for (int i = 0; i < 36; ++i) body.push_back("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH"[(i * 7 + 3) % 44]);
    return std::string("gh") + "p_" + body;
}

// Everything the widget paints and tells assistive technology.
QString previewEverythingShown(QWidget& widget) {
    TextRecordingDevice device(widget.width(), widget.height());
    widget.render(&device);
    // Each drawn run is one entry, and the join below puts a newline between entries. A search in
    // the result can therefore match only inside a single run or a single accessible string, never
    // across two of them.
    QStringList shown = device.engine.texts;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&widget)) {
        shown << node->text(QAccessible::Name) << node->text(QAccessible::Description)
              << node->text(QAccessible::Value);
    }
    shown << widget.toolTip() << widget.accessibleName() << widget.accessibleDescription();
    return shown.join(QStringLiteral("\n"));
}

TEST_F(RedactedPreviewTextView, AMaskedPreviewsClearTextIsNeverPaintedNorNamed) {
    const std::string secret = previewClearToken();
    const std::string content = "deploy key " + secret + " for staging";
    struct Case {
        std::string name;
        std::optional<std::string> prepared;
        RedactedPreviewTextStyle style;
        int width;
    };
    // The three cases cover both sources of the mask and all three cut modes. With nullopt the
    // view works out the mask from the content; the last case passes text that already holds the
    // mask, while the content still carries the clear token.
    const Case cases[] = {
        {"worked out, wrapping", std::nullopt, {FontSpec::style(TextStyle::body), std::nullopt, PreviewTruncation::tail}, 420},
        {"worked out, one line cut in the middle", std::nullopt,
         {FontSpec::style(TextStyle::body), 1, PreviewTruncation::middle}, 140},
        {"prepared by the caller", "deploy key " + std::string(PreviewMask::text) + " for staging",
         {FontSpec::style(TextStyle::callout), 2, PreviewTruncation::head}, 160},
    };
    for (const Case& c : cases) {
        RedactedPreviewText view(content, false, c.style, c.prepared, *defaults);
        // The height comes from the view's own heightForWidth, so the recording holds as many
        // lines as the style allows at that width.
        view.resize(c.width, view.heightForWidth(c.width));
        ASSERT_TRUE(view.presentation().isMasked) << c.name;
        const QString shown = previewEverythingShown(view);
        // These two positive checks give the negative ones below their meaning: an empty recording
        // would contain no secret either.
        EXPECT_TRUE(shown.contains(QStringLiteral("deploy"))) << c.name << ": the recording sees the text";
        EXPECT_TRUE(shown.contains(QChar(0x2022))) << c.name;
        EXPECT_FALSE(shown.contains(QString::fromStdString(secret))) << c.name;
        // Not even a piece of it: the token's body is never drawn or named.
        EXPECT_FALSE(shown.contains(QString::fromStdString(secret.substr(4, 12)))) << c.name << "\n"
                                                                                   << shown.toStdString();
    }
}

TEST_F(RedactedPreviewTextView, ThePolicyIsReadAgainWhenItChangesAndARevealedClipIsClear) {
    const std::string secret = previewClearToken();
    RedactedPreviewText view("token " + secret, false, {}, std::nullopt, *defaults);
    view.resize(400, view.heightForWidth(400));
    EXPECT_FALSE(previewEverythingShown(view).contains(QString::fromStdString(secret)));

    // The view is not told directly; it has to notice the change in the defaults. That may come
    // after set() returns, hence the wait on presentation() before anything is rendered.
    defaults->set(secretRedactionPolicyKey, std::string(rawValue(SecretRedactionPolicy::flagOnly)));
    ASSERT_TRUE(waitUntil([&] { return !view.presentation().isMasked; }));
    EXPECT_TRUE(previewEverythingShown(view).contains(QString::fromStdString(secret))) << "flagOnly shows the clear text";

    // A stored value that names no policy must lead back to masking, not leave the earlier
    // flagOnly in force.
    defaults->set(secretRedactionPolicyKey, std::string("unknown"));
    ASSERT_TRUE(waitUntil([&] { return view.presentation().isMasked; }));
    EXPECT_FALSE(previewEverythingShown(view).contains(QString::fromStdString(secret)));

    // The second argument reveals this clip although the stored policy still masks. No wait is
    // needed, since setContent takes effect before it returns.
    view.setContent("token " + secret, true, std::nullopt);
    EXPECT_TRUE(previewEverythingShown(view).contains(QString::fromStdString(secret))) << "revealed by the user";
}

TEST_F(RedactedPreviewTextView, OneLineCutsWhereTheModeSaysAndKeepsBulletsWhole) {
    const QFont font = DesignStyle::font(FontSpec::style(TextStyle::body));
    const QString text = QStringLiteral("alpha beta gamma ") + previewBullets(12) + QStringLiteral(" delta epsilon zeta");
    // The width fits the first 16 of the 48 characters, so every mode has to cut. The text begins
    // with "al" and ends with "ta", which lets the two flags in each case tell which end survived.
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("alpha beta gamma"));
    struct Case {
        PreviewTruncation mode;
        bool startsWithText;
        bool endsWithText;
    };
    const Case cases[] = {
        {PreviewTruncation::tail, true, false},
        {PreviewTruncation::head, false, true},
        {PreviewTruncation::middle, true, true},
    };
    for (const Case& c : cases) {
        const QString line = RedactedPreviewTextLayout::fittedLine(text, true, font, width, c.mode);
        EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
        EXPECT_EQ(line.startsWith(QStringLiteral("al")), c.startsWithText) << line.toStdString();
        EXPECT_EQ(line.endsWith(QStringLiteral("ta")), c.endsWithText) << line.toStdString();
        EXPECT_LT(line.size(), text.size());
    }
    // A text that fits is left whole; an empty text has no lines.
    EXPECT_EQ(RedactedPreviewTextLayout::fittedLine(QStringLiteral("short"), false, font, 400, PreviewTruncation::tail),
              QStringLiteral("short"));
    EXPECT_TRUE(RedactedPreviewTextLayout::lines({"", false}, font, 200, 1, PreviewTruncation::tail).isEmpty());
    // A line limit holds: the rest goes into the last line, cut.
    const QStringList three = RedactedPreviewTextLayout::lines({text.toStdString() + "\nmore\nand more", true}, font,
                                                               width, 2, PreviewTruncation::tail);
    EXPECT_EQ(three.size(), 2);
    EXPECT_TRUE(three.back().endsWith(QChar(0x2026)));
}

TEST_F(RedactedPreviewTextView, AMarkedViewShowsThePlaceholderOnlyUnderPrivacyRedaction) {
    QWidget host;
    // The layout belongs to host, so addWidget makes each view a child of host. That gives the
    // views their owner, and it is also how a value set on host reaches them.
    auto* layout = new QHBoxLayout(&host);
    auto* sensitive = new RedactedPreviewText("rent due on the 4111th", false, {}, std::nullopt, *defaults);
    sensitive->setPrivacyMark(PrivacyMark::privacySensitive);
    auto* plain = new RedactedPreviewText("lunch at noon", false, {}, std::nullopt, *defaults);
    plain->setPrivacyMark(PrivacyMark::notPrivacySensitive);
    auto* masked = new RedactedPreviewText("key " + previewClearToken() + " for staging", false,
                                           {FontSpec::style(TextStyle::body), 1, PreviewTruncation::middle},
                                           std::nullopt, *defaults);
    masked->setPrivacyMark(PrivacyMark::notPrivacySensitive);
    layout->addWidget(sensitive);
    layout->addWidget(plain);
    layout->addWidget(masked);
    host.resize(640, 60);

    EXPECT_TRUE(previewEverythingShown(*sensitive).contains(QStringLiteral("4111"))) << "the mark alone changes nothing";
    // The value is set on the host only, and both sides must agree before a placeholder appears:
    // redaction switched on around the view and the view marked as sensitive. The plain view under
    // the same host keeps its words.
    DesignStyle::setEnvironmentValue(&host, RedactedPreviewText::privacyRedactionKey, true);
    EXPECT_TRUE(sensitive->showsPlaceholder());
    const QString hidden = previewEverythingShown(*sensitive);
    EXPECT_FALSE(hidden.contains(QStringLiteral("4111")));
    EXPECT_TRUE(hidden.contains(QString::fromUtf8(SecretRedactionModifier::placeholderAccessibilityLabel.data())));
    EXPECT_FALSE(plain->showsPlaceholder());
    EXPECT_TRUE(previewEverythingShown(*plain).contains(QStringLiteral("lunch at noon")));
    // Being marked not sensitive exempts a view from the placeholder, not from secret masking.
    EXPECT_FALSE(previewEverythingShown(*masked).contains(QString::fromStdString(previewClearToken())));
    host.show();
    keepPicture(host, "redacted-preview-placeholder-light");
    useScheme(ColorScheme::dark);
    QApplication::processEvents();
    keepPicture(host, "redacted-preview-placeholder-dark");
    useScheme(ColorScheme::light);

    // An invalid QVariant takes the value away again, and the sensitive view returns to its text
    // without new content being set.
    DesignStyle::setEnvironmentValue(&host, RedactedPreviewText::privacyRedactionKey, QVariant());
    EXPECT_TRUE(previewEverythingShown(*sensitive).contains(QStringLiteral("4111")));
}

TEST_F(RedactedPreviewTextView, TheDelegateDrawsOnlyTheModelsTextAndSetsMasksMonospaced) {
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("token ") + previewBullets(12));
    model.setData(model.index(0, 0), true, RedactedPreviewTextDelegate::maskedRole);
    // This row holds a bullet but has no maskedRole set, so it must be drawn as one ordinary run:
    // the role decides, not the characters.
    model.setData(model.index(1, 0), QStringLiteral("plain \u2022 words"));
    QTableView table;
    table.setModel(&model);
    // A view does not take ownership of its delegate in Qt, so the table is passed as the
    // delegate's parent to have it deleted.
    table.setItemDelegateForColumn(0, new RedactedPreviewTextDelegate({FontSpec::style(TextStyle::body), 1,
                                                                       PreviewTruncation::tail},
                                                                      &table));
    table.resize(400, 120);
    table.setColumnWidth(0, 360);
    table.show();
    ASSERT_TRUE(waitUntil([&] { return table.isVisible(); }));
    TextRecordingDevice device(table.width(), table.height());
    table.render(&device);
    // Contains on a string list compares whole entries. "token " with its trailing space is found
    // only if the run ended exactly where the bullets begin, and only if nothing was cut, which
    // the 360-pixel column leaves room for.
    const QStringList texts = device.engine.texts;
    // The masked row is drawn as a text run and a bullet run; the clear row as one run.
    EXPECT_TRUE(texts.contains(QStringLiteral("token "))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(previewBullets(12))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("plain \u2022 words"))) << texts.join("|").toStdString();
}

} // namespace
} // namespace velmora::testing
