// The hover card's widgets: every kind of card drawn within its bounds, the
// arrow's gutter, the buttons reaching the card's callbacks, the link
// controls, and the window that never takes focus. With VELMORA_SCREENSHOT_DIR
// set, keeps a sheet of cards per colour scheme for a person to look at.

#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "app/popup/hover/HoverSidePanelController.hpp"
#include "app/popup/views/HoverCardParts.hpp"
#include "app/popup/views/HoverSideCardView.hpp"
#include "app/popup/views/PopupHoverSidePanel.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Edge = PopupHoverSidePlacement::ArrowEdge;

HoverCardMetadata detailsFor(std::vector<HoverCardAction> actions, std::int64_t pasted = 3) {
    HoverCardMetadata metadata;
    metadata.copiedAt = Date(788'000'000);
    metadata.sourceAppName = "Text Editor";
    metadata.originDeviceName = "Workstation";
    metadata.accessCount = pasted;
    metadata.kindActions = std::move(actions);
    return metadata;
}

VelmoraItem cardClip(std::string content, std::int64_t size) {
    VelmoraItem item = clip("c", 10, size);
    item.content = std::move(content);
    item.preview.text = item.content.substr(0, std::min<std::size_t>(200, item.content.size()));
    return item;
}

PopupHoverCardRequest clipRequest(const VelmoraItem& item, const PopupRowShape& shape,
                                  std::optional<HoverCardMetadata> metadata, Edge edge = Edge::leading) {
    PopupHoverCardRequest request;
    request.content.kind = PopupHoverPreviewPayload::Kind::clip;
    request.content.clipCard = std::make_shared<const ClipHoverCardModel>(ClipHoverCardModel::build(item, shape));
    request.arrowEdge = edge;
    request.arrowTipOffsetFromTop = 40;
    request.metadata = std::move(metadata);
    request.itemID = item.id;
    return request;
}

PopupHoverCardRequest linkRequest(const std::optional<LinkFetchedMetadata>& fetched, bool unavailable,
                                  std::optional<HoverCardMetadata> metadata) {
    PopupHoverCardRequest request;
    request.content.kind = PopupHoverPreviewPayload::Kind::link;
    request.content.text = "https://docs.example.org/guides/getting-started/install-on-linux?ref=sidebar";
    request.content.linkCard = LinkHoverCardModel::build(request.content.text, std::nullopt, fetched, false);
    request.content.linkCard->detailsUnavailable = unavailable;
    request.metadata = std::move(metadata);
    request.itemID = "link";
    request.arrowTipOffsetFromTop = 60;
    return request;
}

QImage sampleImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 110, 200));
    gradient.setColorAt(1, QColor(240, 150, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, width / 60.0));
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), width / 5.0, height / 5.0);
    return image;
}

PopupHoverCardRequest imageRequest(std::optional<HoverCardMetadata> metadata) {
    PopupHoverCardRequest request;
    request.content.kind = PopupHoverPreviewPayload::Kind::image;
    request.content.image = std::make_shared<const QImage>(sampleImage(1600, 1000));
    request.metadata = std::move(metadata);
    if (request.metadata) request.metadata->imagePixelSize = PopupSize{4000, 2500};
    request.itemID = "img";
    return request;
}

struct NamedRequest {
    const char* name;
    PopupHoverCardRequest request;
};

std::vector<NamedRequest> gallery() {
    using Kind = HoverCardAction::Kind;
    const std::string prose =
        "Meeting notes\n\nWe agreed to ship the new sync engine behind a flag first, then turn it on for everyone "
        "once the crash rate stays under the threshold for a full week. Priya owns the rollout plan; Tom checks "
        "the migration on older databases.\n\nOpen questions: do we keep the old importer for one more release?";
    std::string json =
        R"({"name":"velmora","version":3,"features":{"sync":true,"cards":["clip","link","image"]},"owners":["priya","tom"]})";
    std::string code =
        "func greet(_ name: String) -> String {\n    let trimmed = name.trimmingCharacters(in: .whitespaces)\n"
        "    guard !trimmed.isEmpty else { return \"Hello!\" }\n    return \"Hello, \\(trimmed)!\"\n}\n";
    PopupRowShape codeShape;
    codeShape.kind = PopupRowShape::Kind::code;
    codeShape.detail = "swift";
    PopupRowShape colorShape{PopupRowShape::Kind::color, "#3A7BD5", "", RGBAColor::fromHex("3A7BD5")};
    VelmoraItem files = cardClip("/home/ada/Documents/Quarterly Report.pdf\n/home/ada/Documents/budget-2027.xlsx\n"
                                 "/home/ada/Documents/team photo.jpg",
                                 3'400'000);
    files.contentTypes = {ClipboardContentType::file};
    LinkFetchedMetadata fetched;
    fetched.title = "Install Velmora on Linux";
    fetched.descriptionText = "Step-by-step instructions for installing from the package repositories, building "
                              "from source, and setting the global shortcut on GNOME, KDE Plasma and Sway.";
    fetched.siteName = "Velmora Docs";
    return {
        {"clip card with details",
         clipRequest(cardClip(prose, 412), {}, detailsFor({{Kind::edit}, {Kind::togglePin, false}}))},
        {"code card", clipRequest(cardClip(code, 180), codeShape, std::nullopt)},
        {"JSON card with details",
         clipRequest(cardClip(json, 118), {}, detailsFor({{Kind::copy}, {Kind::togglePin, true}}, 1))},
        {"colour card", clipRequest(cardClip("#3A7BD5", 7), colorShape, std::nullopt, Edge::trailing)},
        {"file card", clipRequest(files, {}, detailsFor({{Kind::quickLook}, {Kind::showInFinder}}, 0))},
        {"image card with details", imageRequest(detailsFor({{Kind::copy}, {Kind::togglePin, false}}))},
        {"image alone", imageRequest(std::nullopt)},
        {"link card offering details",
         linkRequest(std::nullopt, false, detailsFor({{Kind::openLink}, {Kind::togglePin, false}}))},
        {"link card without details found", linkRequest(std::nullopt, true, std::nullopt)},
        {"link card with fetched details",
         linkRequest(fetched, false, detailsFor({{Kind::openLink}, {Kind::togglePin, false}}))},
    };
}

class HoverCardViewTest : public DesignViewTest {
protected:
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    LinkHoverCardActions actions() {
        LinkHoverCardActions bundle;
        bundle.defaults = defaults.get();
        bundle.performAction = [this](const HoverCardAction& action, const std::string& id) {
            performed.push_back(id + ":" + std::to_string(static_cast<int>(action.kind)));
        };
        bundle.showDetails = [this](const std::string& id) { performed.push_back(id + ":details"); };
        bundle.loadDetails = [this] { performed.push_back("load"); };
        bundle.openLink = [this](const std::string& url) { performed.push_back("open:" + url); };
        return bundle;
    }
    std::vector<std::string> performed;
};

// Everything a card holds lies inside its bubble, off the arrow's gutter.
void expectInsideBubble(PopupHoverSideCardView& card, Edge edge, const char* name) {
    const QRect body = edge == Edge::leading ? card.rect().adjusted(PopupHoverSideCardView::arrowGutter, 0, 0, 0)
                                             : card.rect().adjusted(0, 0, -PopupHoverSideCardView::arrowGutter, 0);
    for (auto* child : card.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&card) || child->size().isEmpty()) continue;
        const QRect inCard(child->mapTo(&card, QPoint(0, 0)), child->size());
        EXPECT_TRUE(body.contains(inCard)) << name << ": " << child->objectName().toStdString() << " at " << inCard.x()
                                           << "," << inCard.y() << " " << inCard.width() << "x" << inCard.height();
    }
    for (auto* text : card.findChildren<HoverCardText*>()) {
        if (!text->isVisibleTo(&card) || text->text().isEmpty()) continue;
        EXPECT_FALSE(text->visibleLines().isEmpty()) << name << ": " << text->text().toStdString();
    }
    // A button squeezed below its own size cuts its label.
    for (auto* button : card.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&card)) continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << name << ": " << button->text().toStdString();
    }
}

TEST_F(HoverCardViewTest, EveryCardKindFitsItsBoundsInBothSchemes) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        const auto colors = HoverCardColors::forScheme(scheme, ColorSchemeContrast::standard);
        std::vector<std::unique_ptr<PopupHoverSideCardView>> cards;
        int sheetWidth = 0;
        int sheetHeight = 16;
        for (const auto& entry : gallery()) {
            auto card = std::make_unique<PopupHoverSideCardView>(entry.request, actions(), colors);
            const QSize size = card->sizeHint();
            if (entry.request.content.kind == PopupHoverPreviewPayload::Kind::image && !entry.request.metadata) {
                const QSize drawn = QSize(1600, 1000).scaled(300, 300, Qt::KeepAspectRatio);
                EXPECT_EQ(drawn.width(), 300);
                EXPECT_EQ(size, drawn + QSize(16 + 10, 16)) << "the picture at most 300 wide, 8 around, the gutter";
            } else {
                EXPECT_EQ(size.width(), 338) << entry.name;
                EXPECT_GE(size.height(), 52) << entry.name;
                EXPECT_LE(size.height(), 300) << entry.name;
            }
            card->resize(size);
            expectInsideBubble(*card, entry.request.arrowEdge, entry.name);
            sheetWidth = std::max(sheetWidth, size.width());
            sheetHeight += size.height() + 16;
            cards.push_back(std::move(card));
        }
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            // Two columns on a surface like the popup's.
            const int columns = 2;
            std::vector<int> columnHeights(columns, 16);
            QImage sheet(columns * (sheetWidth + 24) + 24, sheetHeight / 2 + 340, QImage::Format_ARGB32_Premultiplied);
            sheet.fill(scheme == ColorScheme::dark ? QColor(44, 46, 51) : QColor(214, 218, 224));
            QPainter painter(&sheet);
            for (std::size_t i = 0; i < cards.size(); ++i) {
                const int column = static_cast<int>(i % columns);
                cards[i]->render(&painter, QPoint(24 + column * (sheetWidth + 24), columnHeights[column]), QRegion(),
                                 QWidget::DrawChildren);
                columnHeights[column] += cards[i]->height() + 16;
            }
            painter.end();
            QDir().mkpath(QString::fromUtf8(folder));
            sheet.copy(0, 0, sheet.width(), *std::max_element(columnHeights.begin(), columnHeights.end()))
                .save(QString::fromUtf8(folder) +
                      (scheme == ColorScheme::dark ? "/hover-cards-dark.png" : "/hover-cards-light.png"));
        }
    }
}

TEST_F(HoverCardViewTest, TheArrowGutterIsOnTheArrowSideOnly) {
    const auto colors = HoverCardColors::forScheme(ColorScheme::light, ColorSchemeContrast::standard);
    for (const auto edge : {Edge::leading, Edge::trailing}) {
        auto request = clipRequest(cardClip("short", 5), {}, std::nullopt, edge);
        PopupHoverSideCardView card(request, actions(), colors);
        card.resize(card.sizeHint());
        int left = card.width();
        int right = 0;
        for (auto* child : card.findChildren<QWidget*>()) {
            if (child->parentWidget() != &card) continue;
            left = std::min(left, child->x());
            right = std::max(right, child->x() + child->width());
        }
        if (edge == Edge::leading) {
            EXPECT_EQ(left, 10 + 14);
            EXPECT_EQ(right, card.width() - 14);
        } else {
            EXPECT_EQ(left, 14);
            EXPECT_EQ(right, card.width() - 10 - 14);
        }
        EXPECT_GE(card.height(), 52);
    }
}

TEST_F(HoverCardViewTest, ALongClipIsCappedAndKeepsItsDetailsWhole) {
    // A large desktop font makes twelve lines of text more than the card may hold.
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSizeF(18);
    QApplication::setFont(large);
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "Line number " + std::to_string(i) + " of a long note\n";
    const auto colors = HoverCardColors::forScheme(ColorScheme::light, ColorSchemeContrast::standard);
    auto request = clipRequest(cardClip(lines, 2000), {},
                               detailsFor({{HoverCardAction::Kind::edit}, {HoverCardAction::Kind::togglePin, false}}));
    PopupHoverSideCardView card(request, actions(), colors);
    card.resize(card.sizeHint());
    EXPECT_EQ(card.height(), 300);
    auto* bar = card.findChild<QWidget*>(QStringLiteral("vavidiruz-popup.hover-preview.action-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->height(), bar->sizeHint().height()) << "the action bar keeps its height; the body gave room";
    EXPECT_LE(bar->mapTo(&card, QPoint(0, bar->height())).y(), 300 - 14);
    QApplication::setFont(desktop);
}

TEST_F(HoverCardViewTest, ButtonsReachTheCardsCallbacks) {
    using Kind = HoverCardAction::Kind;
    const auto colors = HoverCardColors::forScheme(ColorScheme::light, ColorSchemeContrast::standard);
    auto request = clipRequest(cardClip("hello", 5), {},
                               detailsFor({{Kind::edit}, {Kind::togglePin, true}, {Kind::copy}, {Kind::openLink}}));
    request.itemID = "item-7";
    PopupHoverSideCardView card(request, actions(), colors);
    card.resize(card.sizeHint());
    card.show();
    const auto buttons = card.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3) << "two actions and Details";
    auto* unpin = card.findChild<QPushButton*>(QStringLiteral("vavidiruz-popup.hover-preview.action.pin"));
    ASSERT_NE(unpin, nullptr);
    EXPECT_EQ(unpin->text(), "Unpin");
    unpin->click();
    card.findChild<QPushButton*>(QStringLiteral("vavidiruz-popup.hover-preview.details"))->click();
    EXPECT_EQ(performed, (std::vector<std::string>{"item-7:" + std::to_string(static_cast<int>(Kind::togglePin)),
                                                   "item-7:details"}));
}

TEST_F(HoverCardViewTest, LinkControlsOfferLoadingOnlyWhenTheyMay) {
    const auto colors = HoverCardColors::forScheme(ColorScheme::light, ColorSchemeContrast::standard);
    struct Case {
        const char* name;
        PopupHoverCardRequest request;
        bool offersLoad;
        bool saysNone;
    };
    LinkFetchedMetadata fetched;
    fetched.title = "Title";
    fetched.descriptionText = "Description";
    auto loading = linkRequest(std::nullopt, false, std::nullopt);
    loading.content.linkCard->isLoading = true;
    const std::vector<Case> cases = {
        {"not fetched", linkRequest(std::nullopt, false, std::nullopt), true, false},
        {"nothing found", linkRequest(std::nullopt, true, std::nullopt), false, true},
        {"fetched", linkRequest(fetched, false, std::nullopt), false, false},
        {"loading", loading, false, false},
    };
    for (const auto& c : cases) {
        PopupHoverSideCardView card(c.request, actions(), colors);
        card.resize(card.sizeHint());
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("vavidiruz-popup.hover-preview.load-details")) != nullptr,
                  c.offersLoad)
            << c.name;
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("vavidiruz-popup.hover-preview.no-details")) != nullptr,
                  c.saysNone)
            << c.name;
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("vavidiruz-popup.hover-preview.open-link")), nullptr)
            << c.name;
    }

    defaults->set("linkHoverPreviewFetchEnabled", true);
    PopupHoverSideCardView automatic(linkRequest(std::nullopt, false, std::nullopt), actions(), colors);
    EXPECT_EQ(automatic.findChild<QWidget*>(QStringLiteral("vavidiruz-popup.hover-preview.load-details")), nullptr)
        << "with automatic previews on, nothing is offered";

    PopupHoverSideCardView card(linkRequest(std::nullopt, false, std::nullopt), actions(), colors);
    card.resize(card.sizeHint());
    card.show();
    auto* address = card.findChild<QAbstractButton*>(QStringLiteral("vavidiruz-popup.hover-preview.open-link"));
    address->click();
    EXPECT_EQ(performed.back(), "open:https://docs.example.org/guides/getting-started/install-on-linux?ref=sidebar");

    // A card drawn with no callbacks set does nothing when clicked.
    PopupHoverSideCardView bare(linkRequest(std::nullopt, true, std::nullopt), LinkHoverCardActions{}, colors);
    bare.resize(bare.sizeHint());
    bare.show();
    bare.findChild<QAbstractButton*>(QStringLiteral("vavidiruz-popup.hover-preview.open-link"))->click();
}

TEST_F(HoverCardViewTest, ThePanelNeverTakesFocusAndFollowsThePopup) {
    QWidget popup;
    popup.setWindowFlag(Qt::FramelessWindowHint);
    popup.setGeometry(20, 100, 300, 400);
    popup.show();
    ASSERT_TRUE(waitUntil([&] { return popup.isVisible(); }));
    PopupHoverSidePanel panel(&popup);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    ManualExecutor main;
    HoverSidePanelController controller(main, panel, {}, defaults.get());
    PopupHoverPreviewPayload payload;
    payload.itemID = "c";
    payload.content.kind = PopupHoverPreviewPayload::Kind::clip;
    payload.content.clipCard =
        std::make_shared<const ClipHoverCardModel>(ClipHoverCardModel::build(cardClip("hello", 5), {}));
    payload.rowFrame = {0, 100, 300, 40};
    controller.update(payload, false, {});
    ASSERT_TRUE(panel.isVisible());
    const QRect frame = panel.geometry();
    EXPECT_EQ(frame.left(), popup.mapToGlobal(QPoint(0, 0)).x() + 300 + 6) << "beside the popup's right edge";
    EXPECT_GE(frame.width(), 220);
    ASSERT_NE(panel.card(), nullptr);
    EXPECT_EQ(panel.card()->size(), panel.size());
    keepPicture(panel, QStringLiteral("hover-panel-window"));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&panel, &enter);
    controller.update(std::nullopt, false, {});
    main.advance(std::chrono::seconds(1));
    EXPECT_TRUE(panel.isVisible()) << "the pointer in the card keeps it";

    controller.hideImmediately();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
} // namespace velmora::testing
