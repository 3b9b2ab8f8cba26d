#include "tests/support/TextRecordingPaintDevice.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/popup_rows/RowFixture.hpp"

#include "app/design/VLColors.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/ClipboardPopupItemRowPainter.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextItem>

#include <cstdlib>

namespace velmora::testing {
namespace {

using Kind = PopupRowShape::Kind;

constexpr int rowPainterTestWidth = 344;

struct PaintCase {
    std::string name;
    RowCase row;
    PopupRowPaintImages images;
};

QImage solidImage(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

std::vector<PaintCase> everyKind() {
    std::vector<PaintCase> cases;
    auto add = [&](std::string name, RowCase row, PopupRowPaintImages images = {}) {
        row.item.id = name;
        cases.push_back({std::move(name), std::move(row), std::move(images)});
    };
    {
        RowCase r = RowCase::text("Meeting moved to 3 pm, the agenda is in the shared folder as usual");
        r.fromApp("Firefox");
        r.inputs.quickSelectPosition = 1;
        add("text", r);
    }
    {
        RowCase r = RowCase::text("fn main() { println!(\"hello\"); }");
        r.shaped(rowShapeOf(Kind::code, "fn main() { println!(\"hello\"); }", "rust"));
        r.inputs.quickSelectPosition = 2;
        add("code", r);
    }
    {
        RowCase r = RowCase::text("{\"name\": \"velmora\", \"rows\": [1, 2, 3]}");
        r.shaped(rowShapeOf(Kind::json, "{\"name\": \"velmora\", \"rows\": [1, 2, 3]}"));
        add("json", r);
    }
    {
        RowCase r = RowCase::text("https://www.example.com/docs/getting-started");
        r.item.linkTitle = "Getting started with Example";
        r.shaped(rowShapeOf(Kind::url, "https://www.example.com/docs/getting-started"));
        add("link-titled", r);
    }
    {
        RowCase r = RowCase::text("https://github.com/velmora/velmora/pull/42");
        r.shaped(rowShapeOf(Kind::url, "https://github.com/velmora/velmora/pull/42"));
        add("link", r);
    }
    {
        RowCase r = RowCase::image("Screenshot 2024-05-01", 1'250'000);
        r.state.hasThumbnail = true;
        add("image-thumbnail", r, PopupRowPaintImages{solidImage({112, 80}, QColor(20, 160, 220)), {}, {}});
    }
    {
        RowCase r = RowCase::image("Screenshot 2024-05-02", 900'000);
        r.state.isLoadingThumbnail = true;
        add("image-loading", r);
    }
    {
        RowCase r = RowCase::file("/home/ana/Documents/Quarterly report final version.pdf");
        r.shaped(rowShapeOf(Kind::file, "/home/ana/Documents/Quarterly report final version.pdf", "pdf"));
        r.fromApp("Files");
        add("file", r);
    }
    {
        RowCase r = RowCase::text("#FF8800");
        r.shaped(rowShapeOf(Kind::color, "#FF8800", "", RGBAColor{1, 136.0 / 255, 0, 1}));
        add("colour", r);
    }
    {
        RowCase r = RowCase::text("ghp_0123456789abcdefghijklmnopqrstuvwxyzAB");
        r.redactedSecret();
        r.inputs.secretMaskedPreview = "ghp_••••••••••••";
        add("secret-masked", r);
    }
    {
        RowCase r = RowCase::text("AKIAABCDEFGHIJKLMNOP");
        r.titled("Deploy key").redactedSecret();
        r.inputs.isAwaitingScan = false;
        add("security-badge", r);
        cases.back().row.inputs.isRedacted = false;
        cases.back().row.shaped(rowShapeOf(Kind::plain, "AKIAABCDEFGHIJKLMNOP"));
    }
    {
        RowCase r = RowCase::text("private notes about the launch");
        r.titled("Launch").screenShared();
        add("screen-obscured", r);
    }
    {
        RowCase r = RowCase::text("password=swordfish");
        r.awaitingScan();
        add("awaiting-scan", r);
    }
    {
        RowCase r = RowCase::text("Pinned address: 1 Infinite Loop");
        r.pinned(3).fromApp("Mail");
        r.item.edit = ClipEditRecord{1, "other", Date(1), Date(2), std::nullopt};
        add("pinned-slot", r);
    }
    {
        RowCase r = RowCase::text("First in the paste stack");
        r.inputs.pasteStackOrdinal = 1;
        add("paste-stack", r);
    }
    {
        RowCase r = RowCase::text("Remember to call back");
        r.item.note = "from the Monday meeting";
        r.snippet();
        add("note-snippet", r);
    }
    {
        RowCase r = RowCase::text("Selected clip text");
        r.inputs.isSelected = true;
        r.inputs.quickSelectPosition = 4;
        add("selected", r);
    }
    {
        RowCase r = RowCase::text("Hovered clip text");
        r.state.isHovering = true;
        r.inputs.quickSelectPosition = 5;
        add("hovered", r);
    }
    {
        RowCase r = RowCase::text("Multi-selected clip text");
        r.inputs.isMultiSelected = true;
        r.state.showCopyFeedback = true;
        add("multi-selected-copied", r);
    }
    {
        QPixmap icon(32, 32);
        icon.fill(QColor(230, 60, 40));
        RowCase r = RowCase::text("Copied from an application with a long name");
        r.fromApp("Visual Studio Code Insiders Edition");
        r.item.metadata->sourceBundleIdentifier = "code-insiders";
        add("source-icon", r, PopupRowPaintImages{{}, {}, QIcon(icon)});
    }
    return cases;
}

QStringList recordedTexts(PaintCase& c) {
    TextRecordingDevice device(400, 120);
    QPainter painter(&device);
    const QFont base = QApplication::font();
    const QRect rect(0, 0, rowPainterTestWidth, ClipboardPopupItemRowPainter::rowHeight(base));
    ClipboardPopupItemRowPainter::paint(painter, rect, c.row.row(), c.row.state, c.images, QApplication::palette(),
                                        ColorScheme::light, base);
    painter.end();
    return device.engine.texts;
}

QImage paintedRow(PaintCase& c, ColorScheme scheme) {
    const QFont base = QApplication::font();
    const int height = ClipboardPopupItemRowPainter::rowHeight(base);
    QImage image(rowPainterTestWidth, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(DesignStyle::toQColor(PopupStyles::containerOpaqueColor(scheme)));
    QPainter painter(&image);
    ClipboardPopupItemRowPainter::paint(painter, image.rect(), c.row.row(), c.row.state, c.images,
                                        QApplication::palette(), scheme, base);
    return image;
}

bool hasPixelNear(const QImage& image, const QRect& area, const QColor& wanted, int tolerance) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - wanted.red()) <= tolerance && std::abs(c.green() - wanted.green()) <= tolerance &&
                std::abs(c.blue() - wanted.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

int pixelsDifferingFrom(const QImage& image, const QRect& area, const QColor& background) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 30) {
                ++count;
            }
        }
    }
    return count;
}

PaintCase* findCase(std::vector<PaintCase>& cases, const std::string& name) {
    for (auto& c : cases) {
        if (c.name == name) return &c;
    }
    ADD_FAILURE() << "no case " << name;
    return nullptr;
}

class RowPainterTest : public DesignViewTest {};

TEST_F(RowPainterTest, MaskedRowsNeverDrawTheClipsText) {
    auto cases = everyKind();
    const struct {
        const char* name;
        std::vector<QString> forbidden;
        QString shown;
    } masks[] = {
        {"secret-masked", {"0123456789abcdef", "ghp_0123"}, "ghp_"},
        {"screen-obscured", {"private notes", "Launch"}, QString::fromUtf8("\u2022\u2022\u2022")},
        {"awaiting-scan", {"swordfish", "Loading the preview"}, {}},
    };
    for (const auto& mask : masks) {
        PaintCase* c = findCase(cases, mask.name);
        ASSERT_NE(c, nullptr);
        const QStringList texts = recordedTexts(*c);
        ASSERT_FALSE(texts.isEmpty()) << mask.name << ": the time and the source are still drawn";
        for (const QString& text : texts) {
            for (const QString& forbidden : mask.forbidden) {
                EXPECT_FALSE(text.contains(forbidden)) << mask.name << " drew " << text.toStdString();
            }
        }
        if (!mask.shown.isEmpty()) {
            EXPECT_TRUE(texts.join("|").contains(mask.shown)) << mask.name << ": " << texts.join("|").toStdString();
        }
    }
    // The mask is set as a run of its own (in the monospaced font), beside the text it keeps.
    PaintCase* secret = findCase(cases, "secret-masked");
    EXPECT_TRUE(recordedTexts(*secret).contains(QString(12, QChar(0x2022))))
        << recordedTexts(*secret).join("|").toStdString();
    // The same recorder sees an ordinary clip's text, so the checks above are not vacuous.
    PaintCase* text = findCase(cases, "text");
    EXPECT_TRUE(recordedTexts(*text).join("|").contains("Meeting moved")) << recordedTexts(*text).join("|").toStdString();
}

TEST_F(RowPainterTest, ElementsLandWhereTheyBelong) {
    auto cases = everyKind();
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        const QColor surface = DesignStyle::toQColor(PopupStyles::containerOpaqueColor(scheme));

        PaintCase* colour = findCase(cases, "colour");
        const QImage swatch = paintedRow(*colour, scheme);
        EXPECT_TRUE(hasPixelNear(swatch, QRect(8, 0, 40, swatch.height()), QColor(255, 136, 0), 3)) << "swatch";

        PaintCase* thumb = findCase(cases, "image-thumbnail");
        const QImage image = paintedRow(*thumb, scheme);
        EXPECT_TRUE(hasPixelNear(image, QRect(8, 0, 40, image.height()), QColor(20, 160, 220), 3)) << "thumbnail";

        PaintCase* copied = findCase(cases, "multi-selected-copied");
        const QImage multi = paintedRow(*copied, scheme);
        const QColor accent = DesignStyle::toQColor(PopupStyles::resolvedAccent(scheme));
        EXPECT_TRUE(hasPixelNear(multi, QRect(100, 0, 100, 2), accent, 12)) << "multi-selection outline";
        const QColor positive = DesignStyle::toQColor(VLStatus::positive.resolve(scheme));
        const QRect middle(multi.width() / 2 - 12, multi.height() / 2 - 12, 24, 24);
        EXPECT_TRUE(hasPixelNear(multi, middle, positive, 12)) << "copy checkmark";

        const QRect pinArea = ClipboardPopupItemRowPainter::pinButtonRect(multi.rect(), QApplication::font());
        PaintCase* hovered = findCase(cases, "hovered");
        const QImage hover = paintedRow(*hovered, scheme);
        const QColor hoverFill = hover.pixelColor(pinArea.left() - 1, 3);
        EXPECT_GT(pixelsDifferingFrom(hover, pinArea, hoverFill), 4) << "pin button while hovered";
        PaintCase* plain = findCase(cases, "json");
        const QImage rest = paintedRow(*plain, scheme);
        EXPECT_EQ(pixelsDifferingFrom(rest, pinArea.adjusted(2, 2, -2, -2), rest.pixelColor(pinArea.left() - 1, 3)), 0)
            << "no pin button and no badge at rest";

        PaintCase* selected = findCase(cases, "selected");
        const QImage chosen = paintedRow(*selected, scheme);
        EXPECT_NE(chosen.pixelColor(chosen.width() / 2, 2), rest.pixelColor(rest.width() / 2, 2)) << "selection fill";
        EXPECT_NE(rest.pixelColor(rest.width() / 2, rest.height() / 2), QColor()) << surface.name().toStdString();
    }
}

TEST_F(RowPainterTest, TooltipsAnswerForThePinButtonAndTheSource) {
    auto cases = everyKind();
    PaintCase* hovered = findCase(cases, "hovered");
    const QFont base = QApplication::font();
    const QRect rect(0, 0, rowPainterTestWidth, ClipboardPopupItemRowPainter::rowHeight(base));
    const QPoint pin = ClipboardPopupItemRowPainter::pinButtonRect(rect, base).center();
    EXPECT_EQ(ClipboardPopupItemRowPainter::toolTipAt(pin, rect, hovered->row.row(), hovered->row.state, base),
              QString("Pin item"));
    PaintCase* resting = findCase(cases, "text");
    EXPECT_EQ(ClipboardPopupItemRowPainter::toolTipAt(pin, rect, resting->row.row(), resting->row.state, base),
              std::nullopt);
    EXPECT_GE(rect.height(), 36);
}

TEST_F(RowPainterTest, PaintsEveryKindInLightAndDark) {
    auto cases = everyKind();
    const QFont base = QApplication::font();
    const int height = ClipboardPopupItemRowPainter::rowHeight(base);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        QImage sheet(rowPainterTestWidth + 16, static_cast<int>(cases.size()) * (height + 2) + 14,
                     QImage::Format_ARGB32_Premultiplied);
        sheet.fill(DesignStyle::toQColor(PopupStyles::containerOpaqueColor(scheme)));
        QPainter painter(&sheet);
        int y = 7;
        for (auto& c : cases) {
            const QRect rect(8, y, rowPainterTestWidth, height);
            ClipboardPopupItemRowPainter::paint(painter, rect, c.row.row(), c.row.state, c.images,
                                                QApplication::palette(), scheme, base);
            // Nothing is drawn outside the row's own rectangle.
            y += height + 2;
        }
        painter.end();
        const QColor surface = DesignStyle::toQColor(PopupStyles::containerOpaqueColor(scheme));
        for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
            const int gap = 7 + row * (height + 2) + height;
            EXPECT_EQ(pixelsDifferingFrom(sheet, QRect(0, gap, sheet.width(), 2), surface), 0)
                << cases[static_cast<std::size_t>(row)].name << " draws outside its row";
        }
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            QDir().mkpath(QString::fromUtf8(folder));
            sheet.save(QString::fromUtf8(folder) + (scheme == ColorScheme::dark ? "/popup-rows-dark.png" : "/popup-rows-light.png"));
        }
    }
}

} // namespace
} // namespace velmora::testing
