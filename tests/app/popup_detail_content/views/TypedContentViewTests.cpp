/*
 * Puts the typed content view into a host widget, presents clips under a chosen kind and checks
 * labels, buttons, JSON text and pictures. A test stores payloads with encryption where it needs
 * them, calls present, and then runs the executors step by step to see what shows at once and what
 * arrives later. Pictures come from a cache shared between views, a payload read, a stored
 * thumbnail or a counting renderer. That cache outlives a single view, so the fixture empties it
 * before each test. Along the way the host is kept as pictures, usually in both colour schemes.
 */
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/crypto/thumbnails/ThumbnailRenderer.hpp"
#include "app/popup/views/DetailActionButton.hpp"
#include "app/popup/views/DetailTypedContentView.hpp"
#include "app/popup/views/PaneSelectableText.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Kind = DetailPreviewPanel::ContentKind;

// Builds the PNG in memory: a filled image with a white diagonal line across it. The painter is
// ended before saving, so the drawing is complete when the image is encoded.
Bytes pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(255, 255, 255), 6));
    painter.drawLine(0, 0, size.width(), size.height());
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Renders every file as a small purple picture and counts the renders.
class CountingThumbnailRenderer : public ThumbnailRenderer {
public:
    // Ignores the path and answers in the size asked for, so a thumbnail can appear without any
    // real PDF rendering.
    std::optional<Bytes> renderPNG(const fs::path&, int width, int height) override {
        ++renders;
        return pngOf(QSize(width, height), QColor(120, 60, 200));
    }
    // Tells a rendered thumbnail from one that came from memory or the store: those leave the
    // count unchanged.
    int renders = 0;
};

// The typed views in a host as wide as the pane, over the real clipboard manager and
// payload store; every executor is driven by hand.
class TypedContentViewTest : public LoadingFixture {
protected:
    // Qt needs the application object before any widget is constructed, and the fixture holds one
    // as a member, so this cannot wait for the constructor.
    static void SetUpTestSuite() { ensureTestApplication(); }

    TypedContentViewTest() {
        useScheme(ColorScheme::light);
        // The image cache is static and keyed by clip id. An id left over from an earlier test
        // would show its picture at once and skip the load under test.
        DetailTypedContentView::emptyDetailImageCache();
        useHistory(make(false));
        fs::create_directories(files.path() / "home");
        std::ofstream(files / "Quarterly report.pdf") << "%PDF-1.4";
        // The services are filled in before the view is built from them below. storedThumbnails is
        // left alone here; the one test that needs a store sets it and builds its own view.
        services.main = &main;
        services.background = &background;
        popupHistory = PopupHistoryAdapter::make(*parts);
        // Shares ownership with popupHistory while pointing at its clip list, so the whole history
        // stays alive as long as somebody holds the list.
        services.clips = std::shared_ptr<PopupClipList>(popupHistory, &popupHistory->clips());
        services.fileThumbnails = &thumbnails;
        // 365 less the two side margins of 12 leaves the view 341 wide. The stretch added last
        // takes up spare height, so the view stays at the top.
        host.setFixedWidth(365);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(12, 12, 12, 12);
        // Owned by the host, its Qt parent, which deletes it; the fixture keeps a plain pointer.
        view = new DetailTypedContentView(services, &host);
        column->addWidget(view);
        column->addStretch(1);
    }
    ~TypedContentViewTest() override { useScheme(ColorScheme::light); }

    static VelmoraItem item(const std::string& id, std::string content,
                            ClipboardContentTypeSet types = {ClipboardContentType::text}) {
        VelmoraItem clip;
        clip.id = id;
        clip.content = std::move(content);
        clip.contentTypes = std::move(types);
        // The file test expects this number of bytes to be shown as "1.2 MB".
        clip.size = 1'234'567;
        return clip;
    }

    // Sets the callbacks for links and copying and leaves those for files unset; a test that wants
    // the file buttons adds them itself. Links that are opened collect in opened.
    DetailPreviewPanel panelFor(const VelmoraItem& clip) {
        DetailPreviewPanel panel;
        panel.item = clip;
        panel.onOpenURL = [this](const std::string& url) { opened.push_back(url); };
        panel.onCopyText = [](const std::string&) {};
        return panel;
    }

    // The kind is the pane's decision; each test names the view it means.
    void present(Kind kind, const DetailPreviewPanel& panel) {
        // Names the kind directly, so no content detection takes part, and passes the clip's
        // content as the text to show. The host is then resized to fit, since a new kind can need
        // another height.
        view->presentAs(kind, panel, panel.item.content);
        host.adjustSize();
    }

    // Writes the picture where the view's payload read looks for it: as encrypted JSON under the
    // clip's id. It waits for the write, so the image is in the store before the test presents the
    // clip.
    void storeImage(const std::string& id, const Bytes& png) {
        ClipboardData data;
        data.image = png;
        data.imageFormatRaw = "png";
        data.contentTypes = {ClipboardContentType::image};
        const std::string json = data.encode();
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        await(storage.performDirectWrite(sealed, id));
    }

    std::vector<std::string> labelTexts() const {
        std::vector<std::string> texts;
        for (auto* label : view->findChildren<QLabel*>()) {
            // isVisibleTo asks whether the label would show if the host did, so hidden labels are
            // left out even while the host itself is not on screen.
            if (label->isVisibleTo(&host)) texts.push_back(label->text().toStdString());
        }
        return texts;
    }
    // Matches a label's whole text, not a part of it. An empty string therefore finds a visible
    // label with empty text, which the link test relies on.
    bool showsLabel(const std::string& text) const {
        const auto texts = labelTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Looks the button up by its object name and gives null when the view has no such button.
    DetailActionButton* button(const char* identifier) const {
        return view->findChild<DetailActionButton*>(QString::fromLatin1(identifier));
    }
    // Accepts null, so a widget that was not created and one that is hidden both count as not
    // visible.
    bool visible(QWidget* widget) const { return widget != nullptr && widget->isVisibleTo(&host); }

    void keepBothSchemes(const QString& name) {
        keepPicture(host, name + "-light");
        useScheme(ColorScheme::dark);
        // Lets events posted by the scheme change reach the widgets before the picture is taken.
        // The light scheme is put back at the end, so the rest of the test goes on as it began.
        QApplication::processEvents();
        keepPicture(host, name + "-dark");
        useScheme(ColorScheme::light);
        QApplication::processEvents();
    }

    // The order of these members matters. The provider is built from the renderer and the folder
    // above it, and destruction runs backwards: the host goes first and takes the view with it,
    // while the services, the provider and the renderer still exist.
    TemporaryFolder files;
    CountingThumbnailRenderer renderer;
    FileThumbnailProvider thumbnails{renderer, background, files.path() / "home"};
    std::shared_ptr<PopupHistory> popupHistory;
    DetailPaneServices services;
    QWidget host;
    DetailTypedContentView* view = nullptr;
    std::vector<std::string> opened;
};

TEST_F(TypedContentViewTest, PlainTextIsOnePaneTextAndAnotherKindReplacesTheView) {
    const std::string text = "Meeting moved to 3 pm. The agenda is in the shared folder, under Q3 planning.";
    present(Kind::text, panelFor(item("t", text)));
    auto texts = view->findChildren<PaneSelectableText*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->toPlainText().toStdString(), text);
    keepBothSchemes("text");
    present(Kind::color, panelFor(item("k", "#3366FF")));
    // The check follows the switch with no processEvents in between, so the old text widget has to
    // be out of the view's children by the time present returns.
    EXPECT_TRUE(view->findChildren<PaneSelectableText*>().isEmpty()) << "the text view went with its kind";
    // The hex pairs 33, 66 and FF are 51, 102 and 255.
    EXPECT_TRUE(showsLabel("RGB: 51, 102, 255"));
}

TEST_F(TypedContentViewTest, CodeShowsItsLanguageBadgeAndTheWholeText) {
    // Repeats two lines until the text has at least 12,000 characters; the check below then asks
    // for the full text back, with nothing cut off.
    std::string code = "import Foundation\n\nfunc greet(_ name: String) -> String {\n    return \"Hello, \\(name)\"\n}\n";
    while (code.size() < 12'000) code += "let value = greet(\"Ana\")\nprint(value)\n";
    present(Kind::code, panelFor(item("c", code)));
    const auto texts = view->findChildren<PaneSelectableText*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->toPlainText().toStdString(), code);
    keepBothSchemes("code");
}

TEST_F(TypedContentViewTest, LinkHeadingsAndTheOpenButtonFollowTheClip) {
    struct LinkCase {
        const char* name;
        std::string content;
        std::optional<std::string> linkTitle;
        bool secret;
        // Labels that must be visible. An empty list is stricter than it looks: it means that no
        // label at all may show.
        std::vector<std::string> headings;
        bool button;
    };
    // With a title, the headings are the title and the host; without one, the host and the path.
    // The query is left out of the path line, so /reset?token=abc shows as /reset.
    const std::vector<LinkCase> cases = {
        {"titled", "https://www.example.com/docs/start", "Getting started with Example", false,
         {"Getting started with Example", "www.example.com"}, true},
        {"untitled shows host and path", "https://github.com/velmora/velmora/pull/42", std::nullopt, false,
         {"github.com", "/velmora/velmora/pull/42"}, true},
        {"a lone slash is an empty path line", "https://example.org/", std::nullopt, false, {"example.org", ""}, true},
        {"revealed secret has no button", "https://example.org/reset?token=abc", std::nullopt, true,
         {"example.org", "/reset"}, false},
        {"no scheme: no headings, no button", "example.com/docs", std::nullopt, false, {}, false},
    };
    for (const auto& c : cases) {
        VelmoraItem clip = item("l-" + std::string(c.name), c.content, {ClipboardContentType::url});
        clip.linkTitle = c.linkTitle;
        DetailPreviewPanel panel = panelFor(clip);
        panel.isSecret = c.secret;
        present(Kind::url, panel);
        for (const auto& heading : c.headings) EXPECT_TRUE(showsLabel(heading)) << c.name << ": " << heading;
        if (c.headings.empty()) {
            EXPECT_TRUE(labelTexts().empty()) << c.name;
        }
        EXPECT_EQ(visible(button("detail-panel.open-url")), c.button) << c.name;
    }
    // The button hands the link, as the policy gives it, to the pane's callback.
    present(Kind::url, panelFor(item("l", "https://www.example.com/docs", {ClipboardContentType::url})));
    // click() runs the callback before it returns. The rows above press nothing, so opened holds
    // exactly this one link.
    button("detail-panel.open-url")->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.com/docs"});
    VelmoraItem titled = item("lt", "https://www.example.com/docs/getting-started", {ClipboardContentType::url});
    // A title much longer than the ones in the table, for the kept pictures.
    titled.linkTitle = "Getting started with Example: installation, first steps and everything after";
    present(Kind::url, panelFor(titled));
    keepBothSchemes("link");
}

TEST_F(TypedContentViewTest, ColoursShowTheSwatchTheTextAsTypedAndTheRGBCaption) {
    struct ColourCase {
        std::string content;
        std::string rgb;
    };
    // The caption reads each hex pair as a number, so FF8800 gives 255, 136, 0 with or without the
    // #. The text label keeps the form that was typed.
    for (const auto& c : std::vector<ColourCase>{{"FF8800", "RGB: 255, 136, 0"},
                                                 {"#FF8800", "RGB: 255, 136, 0"},
                                                 {"ffffff", "RGB: 255, 255, 255"}}) {
        present(Kind::color, panelFor(item("k-" + c.content, c.content)));
        EXPECT_TRUE(showsLabel(c.content)) << c.content;
        EXPECT_TRUE(showsLabel(c.rgb)) << c.content;
    }
    present(Kind::color, panelFor(item("k", "#FF8800")));
    keepBothSchemes("colour");
    // Digits that make no colour leave the column empty.
    present(Kind::color, panelFor(item("k-none", "#12")));
    EXPECT_TRUE(labelTexts().empty());
}

TEST_F(TypedContentViewTest, JSONIsShownPrettyUnderItsBadgeOrUnchangedWhenItDoesNotParse) {
    present(Kind::json, panelFor(item("j1", R"({"zeta":1,"alpha":[true,null]})")));
    // No executor has run since present, so a short text is pretty-printed on the spot.
    EXPECT_EQ(view->shownJSONText(), "{\n  \"zeta\" : 1,\n  \"alpha\" : [\n    true,\n    null\n  ]\n}");
    keepBothSchemes("json");
    present(Kind::json, panelFor(item("j2", "[1, 2, ")));
    EXPECT_EQ(view->shownJSONText(), "[1, 2, ");
}

// Compact JSON without a single newline: an array of rows with ids from 0 to rows - 1. 8000 rows
// come to about 374,000 characters.
std::string largeJSON(int rows) {
    std::string text = "[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0) text += ",";
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"row )" + std::to_string(i) + R"(","tags":["a","b"]})";
    }
    return text + "]";
}

TEST_F(TypedContentViewTest, ALargeJSONTextShowsNothingUntilItsPrettyFormIsMadeInTheBackground) {
    const std::string big = largeJSON(8000);
    // Guards the test: a text within the inline limit would be formatted at once and there would
    // be no waiting to observe.
    ASSERT_GT(big.size(), DetailTypedContentView::jsonPrettyPrintInlineLimit);
    present(Kind::json, panelFor(item("big", big)));
    // Its typed form is one long line, which no text view lays out within a frame.
    EXPECT_EQ(view->shownJSONText(), "");
    // Running the main executor alone is not enough, as the formatting belongs to the background
    // one.
    main.runUntilIdle();
    EXPECT_EQ(view->shownJSONText(), "") << "pretty-printed before the background ran";
    runAll();
    // Only what the pane can show comes back to the UI thread: its first lines, and one
    // line more so the view knows there is more.
    const std::string pretty = DetailPreviewPanel::prettyPrintJSON(big);
    std::size_t cut = 0;
    // Goes round longTextShownLines + 1 times and leaves cut just past that many newlines. If the
    // limit were 2, cut would sit at the end of the third line.
    for (int line = 0; line <= PaneSelectableText::longTextShownLines; ++line) cut = pretty.find('\n', cut) + 1;
    // The pretty form has to be longer than the cut, or the comparison would not show that
    // anything was held back.
    ASSERT_LT(cut, pretty.size());
    EXPECT_EQ(view->shownJSONText(), pretty.substr(0, cut));
}

TEST_F(TypedContentViewTest, APrettyFormMadeForAClipNoLongerShownIsDropped) {
    const std::string big = largeJSON(8000);
    present(Kind::json, panelFor(item("big", big)));
    // Gives the first clip's work the chance to start before the selection changes; runAll then
    // finishes it while the small clip is on view.
    main.runUntilIdle();
    present(Kind::json, panelFor(item("small", R"({"a":1})")));
    runAll();
    EXPECT_EQ(view->shownJSONText(), "{\n  \"a\" : 1\n}");
}

TEST_F(TypedContentViewTest, AnImageLoadsOffTheMainThreadIntoTheCacheAndShowsAtOnceNextTime) {
    storeImage("img", pngOf(QSize(1600, 900), QColor(20, 140, 220)));
    const VelmoraItem clip = item("img", "Screenshot 1600 × 900", {ClipboardContentType::image});
    present(Kind::image, panelFor(clip));
    // Nothing has run yet, so the view is still waiting for the payload.
    EXPECT_TRUE(view->isLoadingDetailImage());
    keepPicture(host, "image-loading-light");
    runAll();
    EXPECT_FALSE(view->isLoadingDetailImage());
    EXPECT_TRUE(view->hasDetailImage());
    EXPECT_TRUE(DetailTypedContentView::detailImageCacheHolds("img"));
    // The loaded picture can need another height than the placeholder, so the host is fitted again
    // before it is kept.
    host.adjustSize();
    keepBothSchemes("image");

    // Another pane (the popup opened again): the cached picture, no spinner.
    DetailTypedContentView again(services);
    again.presentAs(Kind::image, panelFor(clip), clip.content);
    // Checked with no executor run after presentAs: the cached picture has to be there by the time
    // that call returns.
    EXPECT_TRUE(again.hasDetailImage());
    EXPECT_FALSE(again.isLoadingDetailImage());
}

TEST_F(TypedContentViewTest, AnUnreadableOrEmptyPayloadKeepsThePlaceholderWithoutASpinner) {
    // "gone" has no payload at all; "text-only" has one without image bytes.
    ClipboardData textOnly;
    textOnly.text = "not a picture";
    const std::string json = textOnly.encode();
    auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    await(storage.performDirectWrite(sealed, "text-only"));
    // Begins like a PNG but has no image behind it, so the payload reads well and the decoding
    // fails.
    storeImage("broken", Bytes{0x89, 'P', 'N', 'G', 0, 1, 2});
    // Each id fails at a different step: no payload to read, a payload without image bytes, and
    // bytes that do not decode. In each case the spinner ends and no cache entry is left.
    for (const std::string id : {"gone", "text-only", "broken"}) {
        present(Kind::image, panelFor(item(id, "Image", {ClipboardContentType::image})));
        runAll();
        EXPECT_FALSE(view->isLoadingDetailImage()) << id;
        EXPECT_FALSE(view->hasDetailImage()) << id;
        EXPECT_FALSE(DetailTypedContentView::detailImageCacheHolds(id)) << id;
    }
    keepBothSchemes("image-placeholder");
}

TEST_F(TypedContentViewTest, MovingToAnotherImageWhileOneLoadsDropsTheFirstLoad) {
    storeImage("first", pngOf(QSize(800, 600), QColor(200, 40, 40)));
    storeImage("second", pngOf(QSize(600, 800), QColor(40, 160, 40)));
    present(Kind::image, panelFor(item("first", "First", {ClipboardContentType::image})));
    EXPECT_TRUE(view->isLoadingDetailImage());
    // The first payload is read and its decoding queued, then the selection moves.
    main.runUntilIdle();
    present(Kind::image, panelFor(item("second", "Second", {ClipboardContentType::image})));
    // The first picture must not stay up under the second clip, not even while the second one
    // loads.
    EXPECT_FALSE(view->hasDetailImage()) << "the second clip starts from the placeholder";
    EXPECT_TRUE(view->isLoadingDetailImage());
    runAll();
    // The dropped load leaves nothing in the cache either, although its payload had already been
    // read.
    EXPECT_FALSE(DetailTypedContentView::detailImageCacheHolds("first"));
    EXPECT_TRUE(DetailTypedContentView::detailImageCacheHolds("second"));
    EXPECT_TRUE(view->hasDetailImage());
}

TEST_F(TypedContentViewTest, FileActionsFollowTheTargetsAndTheCallbacksGiven) {
    const std::string path = (files / "Quarterly report.pdf").string();
    const VelmoraItem clip = item("f", path, {ClipboardContentType::file});
    std::vector<std::vector<std::string>> quickLooks;
    std::vector<std::vector<std::string>> reveals;
    int refreshes = 0;

    DetailPreviewPanel panel = panelFor(clip);
    panel.fileTargets = std::vector<std::string>{path};
    panel.onQuickLookFiles = [&](const std::vector<std::string>& paths) { quickLooks.push_back(paths); };
    panel.onRevealInFinder = [&](const std::vector<std::string>& paths) { reveals.push_back(paths); };
    // Counts how often the view asks for fresh targets. Two presents of the same clip must add up
    // to one call.
    panel.onLoadFileTargets = [&refreshes]() -> Task<void> {
        ++refreshes;
        co_return;
    };
    present(Kind::file, panel);
    runAll();
    EXPECT_TRUE(showsLabel("Quarterly report.pdf"));
    EXPECT_TRUE(showsLabel("1.2 MB"));
    EXPECT_TRUE(visible(button("detail-panel.quick-look")));
    EXPECT_TRUE(visible(button("detail-panel.show-in-finder")));
    EXPECT_FALSE(visible(view->findChild<QWidget*>("detail-panel.file-missing")));
    button("detail-panel.quick-look")->click();
    button("detail-panel.show-in-finder")->click();
    // Each button hands over the whole target list in one call, here a list of one path.
    EXPECT_EQ(quickLooks, std::vector<std::vector<std::string>>{{path}});
    EXPECT_EQ(reveals, std::vector<std::vector<std::string>>{{path}});
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(view->hasFileThumbnail()) << "rendered by the provider when nothing was cached or stored";
    keepBothSchemes("file");

    // The same clip again: no second refresh. Its file gone: both buttons off and out of
    // the focus chain, and the missing label.
    panel.fileTargets = std::vector<std::string>{};
    present(Kind::file, panel);
    runAll();
    EXPECT_EQ(refreshes, 1);
    for (const char* identifier : {"detail-panel.quick-look", "detail-panel.show-in-finder"}) {
        EXPECT_FALSE(button(identifier)->isEnabled()) << identifier;
        EXPECT_EQ(button(identifier)->focusPolicy(), Qt::NoFocus) << identifier;
    }
    EXPECT_TRUE(visible(view->findChild<QWidget*>("detail-panel.file-missing")));
    EXPECT_TRUE(showsLabel("Quarterly report.pdf")) << "a gone file still shows its name";
    keepBothSchemes("file-missing");

    // Only Quick Look offered; then neither: no section at all.
    panel.onRevealInFinder = nullptr;
    // A button without its callback disappears, whereas a missing file leaves it in place but
    // disabled.
    present(Kind::file, panel);
    EXPECT_TRUE(visible(button("detail-panel.quick-look")));
    EXPECT_FALSE(visible(button("detail-panel.show-in-finder")));
    panel.onQuickLookFiles = nullptr;
    present(Kind::file, panel);
    EXPECT_FALSE(visible(button("detail-panel.quick-look")));
    // The targets are still empty here, but without any callback the missing label goes along with
    // the buttons.
    EXPECT_FALSE(visible(view->findChild<QWidget*>("detail-panel.file-missing")));
}

TEST_F(TypedContentViewTest, ACachedFileThumbnailShowsWithoutRenderingAgain) {
    const std::string path = (files / "Quarterly report.pdf").string();
    present(Kind::file, panelFor(item("f1", path, {ClipboardContentType::file})));
    runAll();
    // Makes sure the first clip really caused a render; otherwise the unchanged count at the end
    // would say nothing about reuse.
    ASSERT_EQ(renderer.renders, 1);
    // Another clip of the same file: the provider's memory answers at once.
    present(Kind::file, panelFor(item("f2", path, {ClipboardContentType::file})));
    // Comes before runAll, so the thumbnail must be set within present. The two clips differ in id
    // and share the path.
    EXPECT_TRUE(view->hasFileThumbnail());
    runAll();
    EXPECT_EQ(renderer.renders, 1);
}

TEST_F(TypedContentViewTest, AStoredThumbnailShowsWithoutRenderingANewOne) {
    FileThumbnailStore stored(thumbnails, storage, [this](const EncryptedData& sealed) { return encryption.decrypt(sealed); },
                              background);
    services.storedThumbnails = &stored;
    // Built after the store is set in the services, since the fixture's own view was made without
    // one. Being declared after the store, it is also destroyed before it.
    DetailTypedContentView withStore(services);
    const Bytes png = pngOf(QSize(128, 128), QColor(230, 120, 30));
    // A stored thumbnail is the encrypted PNG itself, without the JSON around it, and sits under
    // an identifier derived from the clip id instead of the id itself.
    await(storage.performDirectWrite(encryption.encrypt(std::span(png.data(), png.size())),
                                     FileThumbnailStore::identifier("kept")));
    const std::string path = (files / "Quarterly report.pdf").string();
    withStore.presentAs(Kind::file, panelFor(item("kept", path, {ClipboardContentType::file})), path);
    // The stored picture has to be read first, so it is not there straight after presentAs.
    EXPECT_FALSE(withStore.hasFileThumbnail());
    runAll();
    EXPECT_TRUE(withStore.hasFileThumbnail());
    EXPECT_EQ(renderer.renders, 0);
    // A clip without a stored one falls through to rendering.
    withStore.presentAs(Kind::file, panelFor(item("unkept", path, {ClipboardContentType::file})), path);
    runAll();
    EXPECT_TRUE(withStore.hasFileThumbnail());
    // Both clips name the same file, yet this one renders: the picture stored for "kept" does not
    // answer for another clip.
    EXPECT_EQ(renderer.renders, 1);
}

// Needs no history or host, so it runs without the fixture and sets up the application itself. The
// focus policy has to follow the enabled state in both directions, or a button that is enabled
// again would stay out of reach of the keyboard.
TEST(DetailActionButtonTest, KeepsThePopupsHitTargetAndLeavesTheFocusChainWhileDisabled) {
    ensureTestApplication();
    DetailActionButton button("Quick Look", "eye", "Quick Look file", "detail-panel.quick-look");
    EXPECT_GE(button.sizeHint().height(), 28);
    EXPECT_GE(button.sizeHint().width(), 28);
    EXPECT_EQ(button.objectName(), "detail-panel.quick-look");
    EXPECT_EQ(button.accessibleName(), "Quick Look file");
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    button.setEnabled(false);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    button.setEnabled(true);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

} // namespace
} // namespace velmora::testing
