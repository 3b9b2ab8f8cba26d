#include "app/capture/ClipboardObserverAsync.hpp"
#include "app/capture/PasteboardExtractor.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/wayland/DataControlProtocol.hpp"
#include "platform/wayland/WaylandClipboardPasteboard.hpp"
#include "support/LogCapture.hpp"
#include "support/TemporaryFolder.hpp"
#include "tests/platform/wayland_clipboard/FakeClipboardCompositor.hpp"
#include "tests/support/HeadlessCompositor.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

using Types = std::vector<std::string>;
using testing::CompositorKind;
using testing::HeadlessCompositor;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + i / 4096) & 0xFF);
    return bytes;
}

bool contains(const Types& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The clipboard of a headless sway of the test's own, with wl-copy and wl-paste as the other clients.
class WaylandClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = HeadlessCompositor::unavailableReason(CompositorKind::sway)) GTEST_SKIP() << *why;
        if (std::system("command -v wl-copy >/dev/null 2>&1 && command -v wl-paste >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "needs wl-clipboard (scripts/setup installs it)";
        }
        compositor_ = std::make_unique<HeadlessCompositor>(CompositorKind::sway, folder_.path());
        for (const auto& [variable, value] : compositor_->environment()) {
            environment_ += variable + "='" + value + "' ";
        }
        pasteboard_ = std::make_unique<WaylandClipboardPasteboard>(socket());
    }

    void TearDown() override {
        pasteboard_.reset();
        compositor_.reset();
    }

    const char* socket() const { return compositor_->socket().c_str(); }

    // Runs a shell command as a client of the test's compositor; its exit status.
    int runClient(const std::string& command) const {
        return std::system(("env " + environment_ + command).c_str());
    }

    // Another client copies `bytes` (as `type`, or as wl-copy guesses it when empty); returns once
    // the copy is seen, and checks it is seen as one change.
    void copyWithWlCopy(const std::string& type, const Bytes& bytes) {
        const auto file = folder_ / ("copy-" + std::to_string(++copies_));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto before = pasteboard_->changeCount();
        const std::string typeArgument = type.empty() ? "" : "-t '" + type + "' ";
        ASSERT_EQ(runClient("wl-copy " + typeArgument + "< '" + file.string() + "'"), 0);
        ASSERT_EQ(pasteboard_->waitForChangeAfter(before, 5s), before + 1) << "the copy was never seen";
        // A round trip after the copy: every event it caused has been counted by now.
        EXPECT_EQ(pasteboard_->changeCount(), before + 1) << "one copy is one change";
    }

    // What another client pastes from the clipboard as `type`.
    std::string pasteWithWlPaste(const std::string& type) const {
        const std::string command = "env " + environment_ + "wl-paste --no-newline -t '" + type + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string output;
        char buffer[65536];
        std::size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, read);
        return output;
    }

    Types typesListedByWlPaste() const {
        const auto listed = pasteWithWlPasteArguments("--list-types");
        Types types;
        std::size_t start = 0;
        while (start < listed.size()) {
            const auto end = std::min(listed.find('\n', start), listed.size());
            if (end > start) types.push_back(listed.substr(start, end - start));
            start = end + 1;
        }
        return types;
    }

    std::string pasteWithWlPasteArguments(const std::string& arguments) const {
        const std::string command = "env " + environment_ + "wl-paste " + arguments;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string output;
        char buffer[4096];
        std::size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, read);
        return output;
    }

    ::velmora::testing::TemporaryFolder folder_;
    std::unique_ptr<HeadlessCompositor> compositor_;
    std::string environment_;
    std::unique_ptr<WaylandClipboardPasteboard> pasteboard_;
    int copies_ = 0;
};

TEST_F(WaylandClipboardTest, SeesEachCopyOfAnotherClientOnceWithItsTypesAndContent) {
    EXPECT_EQ(pasteboard_->protocolName(), "zwlr_data_control_manager_v1") << "sway 1.7 offers wlroots' protocol";
    struct Copy {
        std::string type;
        Bytes bytes;
        // The types in the offer's order, the legacy text names folded.
        Types expectedTypes;
    };
    const Bytes text = bytesOf("tab\there, emoji \xF0\x9F\x93\x8B, CRLF\r\nend");
    const Bytes html = bytesOf("<b>bold</b> text");
    const std::vector<Copy> copies{
        // wl-copy offers text as text/plain, text/plain;charset=utf-8, TEXT, STRING and UTF8_STRING.
        {"", text, {"text/plain", "text/plain;charset=utf-8"}},
        {"UTF8_STRING", text, {"text/plain;charset=utf-8", "text/plain"}},
        {"text/html", html, {"text/html", "text/plain", "text/plain;charset=utf-8"}},
        // Larger than a pipe's buffer many times over.
        {"image/png", patternBytes(3 * 1024 * 1024 + 17), {"image/png"}},
        {"text/uri-list", bytesOf("file:///home/user/report.pdf\r\nfile:///home/user/notes.txt\r\n"),
         {"text/uri-list", "text/plain", "text/plain;charset=utf-8"}},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.type);
        copyWithWlCopy(copy.type, copy.bytes);
        EXPECT_EQ(pasteboard_->types(), copy.expectedTypes);
        for (const auto& type : copy.expectedTypes) EXPECT_EQ(pasteboard_->data(type), copy.bytes) << type;
        EXPECT_EQ(pasteboard_->data("application/x-not-offered"), std::nullopt);
        EXPECT_FALSE(pasteboard_->isConcealed());
        EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
    }
}

// Another client's selection is told to a listener as the compositor announces it, before anyone
// reads the count; our own write is not told.
TEST_F(WaylandClipboardTest, TellsAListenerOfAnotherClientsCopyButNotOfOurOwnWrite) {
    const auto told = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(pasteboard_->setChangeListener([told] { ++*told; }));
    ASSERT_EQ(runClient("sh -c 'printf first | wl-copy'"), 0);
    EXPECT_TRUE(::velmora::testing::pollUntil([&] { return told->load() >= 1; }, 5s, 10ms)) << "the copy was never told";
    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")}});
    ASSERT_EQ(runClient("sh -c 'printf second | wl-copy'"), 0);
    EXPECT_TRUE(::velmora::testing::pollUntil([&] { return told->load() >= 2; }, 5s, 10ms)) << "the second copy was never told";
    // A round trip: every event so far has been handled by now.
    pasteboard_->changeCount();
    EXPECT_EQ(told->load(), 2) << "two copies of another client, and our own write not told";
    pasteboard_->setChangeListener({});
    ASSERT_EQ(runClient("sh -c 'printf after | wl-copy'"), 0);
    EXPECT_TRUE(::velmora::testing::pollUntil([&] { return pasteWithWlPaste("text/plain") == "after"; }, 5s, 10ms));
    pasteboard_->changeCount();
    EXPECT_EQ(told->load(), 2) << "a cleared listener is told nothing";
}

TEST_F(WaylandClipboardTest, OurOwnWriteCountsOnceAndIsPastedByteExactByOtherClients) {
    const Bytes text = bytesOf("ours\twith a tab \xE2\x9C\x93\r\n");
    const Bytes html = bytesOf("<i>ours</i>");
    const Bytes png = patternBytes(2 * 1024 * 1024 + 5);
    const auto before = pasteboard_->changeCount();
    const auto written = pasteboard_->write({{"text/plain;charset=utf-8", text}, {"text/html", html}, {"image/png", png}});
    EXPECT_EQ(written, before + 1);
    EXPECT_EQ(pasteboard_->changeCount(), written) << "the selection event of our own write is not counted again";
    EXPECT_TRUE(pasteboard_->contentIsFromThisProgram());
    EXPECT_EQ(pasteboard_->types(), (Types{"text/plain;charset=utf-8", "text/html", "image/png"}));

    // Every flavour, and the legacy text names other programs ask for.
    const auto offered = typesListedByWlPaste();
    for (const auto* type : {"text/plain;charset=utf-8", "text/html", "image/png", "UTF8_STRING", "TEXT", "text/plain"}) {
        EXPECT_TRUE(contains(offered, type)) << type;
    }
    struct Paste {
        std::string type;
        Bytes expected;
    };
    for (const auto& paste : std::vector<Paste>{{"text/plain;charset=utf-8", text},
                                                {"UTF8_STRING", text},
                                                {"text/plain", text},
                                                {"text/html", html},
                                                {"image/png", png}}) {
        const auto pasted = pasteWithWlPaste(paste.type);
        EXPECT_EQ(Bytes(pasted.begin(), pasted.end()), paste.expected) << paste.type;
    }

    const auto second = pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("again")}});
    EXPECT_EQ(second, written + 1);
    EXPECT_EQ(pasteboard_->changeCount(), second);
    EXPECT_EQ(pasteWithWlPaste("text/plain"), "again");

    copyWithWlCopy("", bytesOf("theirs"));
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
}

TEST_F(WaylandClipboardTest, AConcealedWriteCarriesItsMarkersToOtherClients) {
    WaylandClipboardPasteboard other(socket());
    const auto before = pasteboard_->changeCount();
    const auto image = patternBytes(1024 * 1024);
    other.write({{"text/plain;charset=utf-8", bytesOf("hunter2")}, {"image/png", image}},
                PasteboardWriteOptions{.concealed = true});

    ASSERT_EQ(pasteboard_->waitForChangeAfter(before, 5s), before + 1);
    EXPECT_EQ(pasteboard_->changeCount(), before + 1);
    EXPECT_TRUE(pasteboard_->isConcealed());
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram()) << "the other pasteboard's write is not ours";
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::kdePasswordManagerHint), bytesOf("secret"));
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::concealed), Bytes{});
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::plainTextUTF8), bytesOf("hunter2"));
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::png), image);
    EXPECT_EQ(pasteWithWlPaste(std::string(PasteboardTypes::kdePasswordManagerHint)), "secret");
    EXPECT_TRUE(contains(typesListedByWlPaste(), PasteboardTypes::concealed));

    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("mine again")}});
    EXPECT_EQ(other.waitForChangeAfter(1, 5s), 2);
    EXPECT_FALSE(other.isConcealed());
    EXPECT_EQ(other.string(PasteboardTypes::plainTextUTF8), "mine again");
}

TEST_F(WaylandClipboardTest, DataLargerThanTheReadCapIsRefused) {
    WaylandClipboardPasteboard small(socket(), {.readTimeout = 2000ms, .maxReadBytes = 64 * 1024, .applicationOwnsClipboard = {}});
    copyWithWlCopy("image/png", patternBytes(512 * 1024));
    EXPECT_EQ(small.data(PasteboardTypes::png), std::nullopt);
    const auto whole = pasteboard_->data(PasteboardTypes::png);
    ASSERT_TRUE(whole) << "the copy within the default cap was not read";
    EXPECT_EQ(*whole, patternBytes(512 * 1024));
}

TEST_F(WaylandClipboardTest, AClearedSelectionCountsAsAChangeAndReadsAsEmpty) {
    copyWithWlCopy("", bytesOf("soon gone"));
    const auto before = pasteboard_->changeCount();
    ASSERT_EQ(runClient("wl-copy --clear"), 0);
    ASSERT_EQ(pasteboard_->waitForChangeAfter(before, 5s), before + 1) << "another client's clearing was not seen";
    EXPECT_EQ(pasteboard_->changeCount(), before + 1);
    EXPECT_EQ(pasteboard_->types(), Types{});
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::plainText), std::nullopt);

    // Our own clearing counts once too, and leaves nothing for other clients.
    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")}});
    const auto cleared = pasteboard_->clearContents();
    EXPECT_EQ(cleared, before + 3);
    EXPECT_EQ(pasteboard_->changeCount(), cleared);
    EXPECT_EQ(typesListedByWlPaste(), Types{});
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
}

// Another client that asks for our content and never reads it holds up nothing: the count, other
// readers and other copies go on, and a reader that goes away half way does not end the program.
TEST_F(WaylandClipboardTest, AReaderThatNeverReadsHoldsUpNothing) {
    wl_display* display = wl_display_connect(socket());
    ASSERT_NE(display, nullptr);
    struct Globals {
        std::uint32_t seat = 0;
        std::uint32_t manager = 0;
    } globals;
    const wl_registry_listener registryListener{
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& found = *static_cast<Globals*>(data);
            if (std::string_view(interface) == "wl_seat" && found.seat == 0) found.seat = name;
            if (std::string_view(interface) == wayland::DataControlProtocol::wlr().managerName()) found.manager = name;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    auto* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    ASSERT_GE(wl_display_roundtrip(display), 0);
    ASSERT_NE(globals.manager, 0u);
    const auto& protocol = wayland::DataControlProtocol::wlr();
    auto* seat = static_cast<wl_proxy*>(wl_registry_bind(registry, globals.seat, &wl_seat_interface, 1));
    auto* manager = static_cast<wl_proxy*>(wl_registry_bind(registry, globals.manager, &protocol.manager, 2));
    auto* device = wayland::DataControl::getDataDevice(protocol, manager, seat);
    wl_proxy* selection = nullptr;
    const wayland::DataControlDeviceListener deviceListener{
        [](void*, wl_proxy*, wl_proxy*) {},
        [](void* data, wl_proxy*, wl_proxy* offer) { *static_cast<wl_proxy**>(data) = offer; },
        [](void*, wl_proxy*) {},
        [](void*, wl_proxy*, wl_proxy*) {},
    };
    wayland::DataControl::addDeviceListener(device, &deviceListener, &selection);

    const auto image = patternBytes(8 * 1024 * 1024);
    const auto written = pasteboard_->write({{"image/png", image}});
    ASSERT_GE(wl_display_roundtrip(display), 0);
    ASSERT_NE(selection, nullptr);
    int stalled[2];
    ASSERT_EQ(pipe2(stalled, O_CLOEXEC), 0);
    wayland::DataControl::receive(selection, "image/png", stalled[1]);
    ::close(stalled[1]);
    ASSERT_GE(wl_display_roundtrip(display), 0);

    EXPECT_EQ(pasteboard_->changeCount(), written);
    const auto pasted = pasteWithWlPaste("image/png");
    EXPECT_EQ(Bytes(pasted.begin(), pasted.end()), image) << "a second reader is served beside the stalled one";
    // The stalled reader takes a little and goes away: the rest of the answer has nowhere to go.
    std::uint8_t some[4096];
    EXPECT_GT(::read(stalled[0], some, sizeof some), 0);
    ::close(stalled[0]);
    copyWithWlCopy("", bytesOf("a later copy"));
    EXPECT_EQ(pasteboard_->string(PasteboardTypes::plainTextUTF8), "a later copy");

    wayland::DataControl::destroyOffer(selection);
    wayland::DataControl::destroyDevice(device);
    wayland::DataControl::destroyManager(manager);
    wl_proxy_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}

TEST_F(WaylandClipboardTest, ACompositorThatGoesAwayIsLoggedOnceAndReadsAsEmpty) {
    ::velmora::testing::LogCapture log("WaylandClipboardPasteboard");
    copyWithWlCopy("", bytesOf("held while the compositor goes"));
    const auto before = pasteboard_->changeCount();
    compositor_.reset();

    EXPECT_EQ(pasteboard_->waitForChangeAfter(before, 5s), before + 1) << "the content went with the compositor";
    EXPECT_EQ(pasteboard_->types(), Types{});
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::plainText), std::nullopt);
    EXPECT_EQ(pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("nowhere")}}), before + 1)
        << "a write with nowhere to go is no change";
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
    EXPECT_EQ(pasteboard_->changeCount(), before + 1);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("Lost the Wayland compositor"); }),
              1);
    pasteboard_.reset();
}

TEST(WaylandClipboardAvailabilityTest, SaysWhyThereIsNoClipboardToWatch) {
    ::velmora::testing::TemporaryFolder folder;
    const auto missing = (folder / "no-such-socket").string();
    EXPECT_FALSE(WaylandClipboardPasteboard::compositorOffersClipboardManager(missing.c_str()));
    try {
        WaylandClipboardPasteboard pasteboard(missing.c_str());
        ADD_FAILURE() << "connected to a compositor that is not there";
    } catch (const WaylandClipboardUnavailableError& error) {
        EXPECT_EQ(std::string(error.what()), "No Wayland compositor answers at \"" + missing + "\"");
    }

    if (auto why = HeadlessCompositor::unavailableReason(CompositorKind::weston)) GTEST_SKIP() << *why;
    HeadlessCompositor weston(CompositorKind::weston, folder.path());
    const auto socket = weston.socket().string();
    EXPECT_FALSE(WaylandClipboardPasteboard::compositorOffersClipboardManager(socket.c_str()));
    try {
        WaylandClipboardPasteboard pasteboard(socket.c_str());
        ADD_FAILURE() << "weston offers no clipboard manager's protocol";
    } catch (const WaylandClipboardUnavailableError& error) {
        EXPECT_NE(std::string(error.what()).find("offers no clipboard manager's protocol"), std::string::npos)
            << error.what();
    }

    if (HeadlessCompositor::unavailableReason(CompositorKind::sway)) return;
    HeadlessCompositor sway(CompositorKind::sway, folder.path());
    EXPECT_TRUE(WaylandClipboardPasteboard::compositorOffersClipboardManager(sway.socket().c_str()));
}

// The staging protocol where the compositor offers it (none here does but this small one), wlroots'
// otherwise; both reach the same clipboard the same way.
TEST(WaylandClipboardProtocolTest, ChoosesTheStagingProtocolWhereItIsOfferedAndUsesEitherAlike) {
    struct Case {
        bool offersExt;
        bool offersWlr;
        std::string protocol;
    };
    for (const auto& c : std::vector<Case>{{true, true, "ext_data_control_manager_v1"},
                                           {false, true, "zwlr_data_control_manager_v1"},
                                           {true, false, "ext_data_control_manager_v1"}}) {
        SCOPED_TRACE(c.protocol);
        ::velmora::testing::TemporaryFolder folder;
        ::velmora::testing::FakeClipboardCompositor compositor(
            folder / "wayland-fake", {.offersExt = c.offersExt, .offersWlr = c.offersWlr, .text = "offered \t\xE2\x9C\x93"});
        EXPECT_TRUE(WaylandClipboardPasteboard::compositorOffersClipboardManager(compositor.socket().c_str()));
        WaylandClipboardPasteboard pasteboard(compositor.socket().c_str());
        EXPECT_EQ(pasteboard.protocolName(), c.protocol);
        EXPECT_EQ(compositor.boundManager(), c.protocol);
        EXPECT_EQ(pasteboard.changeCount(), 0) << "what the clipboard held at the start is no change";
        EXPECT_EQ(pasteboard.types(), Types{"text/plain;charset=utf-8"});
        EXPECT_EQ(pasteboard.string(PasteboardTypes::plainTextUTF8), "offered \t\xE2\x9C\x93");

        EXPECT_EQ(pasteboard.write({{"text/html", bytesOf("<b>ours</b>")}}), 1);
        EXPECT_EQ(compositor.selectionTypes(), Types{"text/html"});
    }
}

// The capture side on the real clipboard: the poller sees each copy of another client once, and
// extraction reads it as the right kind of clip.
TEST_F(WaylandClipboardTest, CaptureSeesEachCopyOnceAndExtractsIt) {
    ManualExecutor executor;
    ClipboardObserverAsync observer(*pasteboard_, executor, executor.clock(), [] { return true; });
    int changes = 0;
    observer.startObserving([&changes]() -> Task<void> {
        ++changes;
        co_return;
    });
    executor.runUntilIdle();
    auto settings = UserDefaults::makeInMemory();
    PasteboardExtractor::Environment environment;
    environment.pasteboard = pasteboard_.get();
    environment.settings = settings.get();
    environment.passwordRuleDefaults = settings.get();
    PasteboardExtractor extractor(environment);

    const auto notes = folder_ / "notes.txt";
    std::ofstream(notes) << "a file's own text\n";
    struct Copy {
        std::string type;
        Bytes bytes;
        ClipboardContentType kind;
    };
    const std::vector<Copy> copies{
        {"", bytesOf("meeting notes \xF0\x9F\x93\x9D"), ClipboardContentType::text},
        {"text/html", bytesOf("<p>rich</p>"), ClipboardContentType::html},
        {"image/png", patternBytes(4096), ClipboardContentType::image},
        {"text/uri-list", bytesOf("file://" + notes.string() + "\r\n"), ClipboardContentType::file},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.type);
        const int before = changes;
        copyWithWlCopy(copy.type, copy.bytes);
        executor.advance(1s);
        EXPECT_EQ(changes, before + 1) << "each copy is handed on once";
        executor.advance(1s);
        EXPECT_EQ(changes, before + 1) << "and only once";

        std::optional<CopySourceCandidates> candidates;
        std::optional<CaptureDropPolicy::Withholding> withheld;
        CaptureScreening screening;
        const auto data = extractor.extractClipboardData(candidates, withheld, screening);
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->contentTypes.contains(copy.kind));
    }

    const auto own = pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")}});
    observer.adoptSelfWrite(own);
    const int before = changes;
    executor.advance(2s);
    EXPECT_EQ(changes, before) << "our own write is not handed on";
    observer.stopObserving();
}

} // namespace
} // namespace velmora
