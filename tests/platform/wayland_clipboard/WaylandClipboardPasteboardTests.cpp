#include "app/capture/ClipboardObserverAsync.hpp"
#include "app/capture/PasteboardExtractor.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/pasteboard/X11ClipboardTargets.hpp"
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
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <functional>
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

// The pasteboard's options with these read limits, the others as they come.
WaylandClipboardPasteboard::Options readLimits(std::chrono::milliseconds deadline, std::size_t maxBytes,
                                               std::shared_ptr<const Pasteboard> besideX11 = nullptr) {
    WaylandClipboardPasteboard::Options options;
    options.readDeadline = deadline;
    options.maxReadBytes = maxBytes;
    options.besideX11 = std::move(besideX11);
    return options;
}

// Another client of a compositor that sets a selection of its own, offering `types`, and answers
// each request for it by calling `answer` with the type and the pipe's write end (which `answer`
// closes) on a thread of the request's own; its events are read on a thread of its own.
class SourceClient {
public:
    using Answer = std::function<void(const std::string& type, int fd)>;

    SourceClient(const char* socket, const Types& types, Answer answer) : answer_(std::move(answer)) {
        display_ = wl_display_connect(socket);
        if (display_ == nullptr) throw std::runtime_error("the source client cannot connect");
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &registryListener, &globals_);
        wl_display_roundtrip(display_);
        const auto& protocol = wayland::DataControlProtocol::wlr();
        if (globals_.seat == 0 || globals_.manager == 0) throw std::runtime_error("no clipboard manager offered");
        seat_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, globals_.seat, &wl_seat_interface, 1));
        manager_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, globals_.manager, &protocol.manager, 2));
        device_ = wayland::DataControl::getDataDevice(protocol, manager_, seat_);
        source_ = wayland::DataControl::createDataSource(protocol, manager_);
        wayland::DataControl::addSourceListener(source_, &sourceListener_, this);
        for (const auto& type : types) {
            wayland::DataControl::offer(source_, type.c_str());
            // Many offers outgrow the connection's buffer: sent as they go, waiting while the socket is full.
            while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
                pollfd writable{wl_display_get_fd(display_), POLLOUT, 0};
                poll(&writable, 1, 1000);
            }
        }
        wayland::DataControl::setSelection(device_, source_);
        wl_display_roundtrip(display_);
        if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        events_ = std::thread([this] { readEvents(); });
    }

    ~SourceClient() {
        [[maybe_unused]] auto written = ::write(stop_[1], "x", 1);
        events_.join();
        for (auto& answering : answers_) answering.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
        wayland::DataControl::destroySource(source_);
        wayland::DataControl::destroyDevice(device_);
        wayland::DataControl::destroyManager(manager_);
        wl_proxy_destroy(seat_);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }

    // The types asked for so far, in order.
    Types requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    struct Globals {
        std::uint32_t seat = 0;
        std::uint32_t manager = 0;
    };

    static constexpr wl_registry_listener registryListener{
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& found = *static_cast<Globals*>(data);
            if (std::string_view(interface) == "wl_seat" && found.seat == 0) found.seat = name;
            if (std::string_view(interface) == wayland::DataControlProtocol::wlr().managerName()) found.manager = name;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };

    // Told on the event thread; a member, so that its functions see the whole class.
    const wayland::DataControlSourceListener sourceListener_{
        [](void* data, wl_proxy*, const char* type, std::int32_t fd) {
            auto& client = *static_cast<SourceClient*>(data);
            std::lock_guard lock(client.mutex_);
            client.requested_.emplace_back(type);
            client.answers_.emplace_back([&client, name = std::string(type), fd] { client.answer_(name, fd); });
        },
        [](void*, wl_proxy*) {},
    };

    void readEvents() {
        for (;;) {
            while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
            pollfd descriptors[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            poll(descriptors, 2, -1);
            if ((descriptors[0].revents & POLLIN) != 0) {
                wl_display_read_events(display_);
            } else {
                wl_display_cancel_read(display_);
            }
            if ((descriptors[1].revents & POLLIN) != 0) return;
            if (wl_display_dispatch_pending(display_) < 0) return;
        }
    }

    Answer answer_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    wl_proxy* seat_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* device_ = nullptr;
    wl_proxy* source_ = nullptr;
    int stop_[2] = {-1, -1};
    std::thread events_;
    mutable std::mutex mutex_;
    Types requested_;
    std::vector<std::thread> answers_;
};

// Writes `bytes` to `fd` a piece at a time, as a slow source does, `pause` apart, then closes it;
// stops as soon as the reader has gone (its end closed: the pipe reports an error).
void dripInto(int fd, const Bytes& bytes, std::size_t piece, std::chrono::milliseconds pause) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
        if (pause.count() > 0) {
            pollfd gone{fd, 0, 0};
            if (::poll(&gone, 1, static_cast<int>(pause.count())) != 0) break;
        }
        const auto length = std::min(piece, bytes.size() - offset);
        if (::write(fd, bytes.data() + offset, length) != static_cast<ssize_t>(length)) break;
    }
    ::close(fd);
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
        // A source client's answer whose reader went away fails with EPIPE instead.
        signal(SIGPIPE, SIG_IGN);
    }

    void TearDown() override {
        pasteboard_.reset();
        compositor_.reset();
    }

    const char* socket() const { return compositor_->socket().c_str(); }

    void floodUntilDropped(const ::velmora::testing::LogCapture& log);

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

    // Our own write is handed back as written, a promised form as its promise, made by no one.
    std::atomic<int> made{0};
    auto promise = std::make_shared<PromisedBytes>([&made] {
        ++made;
        return std::optional<Bytes>(bytesOf("picture"));
    });
    const auto second =
        pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("again")}, {"image/tiff", {}, promise}});
    EXPECT_EQ(second, written + 1);
    EXPECT_EQ(pasteboard_->changeCount(), second);
    EXPECT_EQ(pasteWithWlPaste("text/plain"), "again");
    const auto own = pasteboard_->ownWrite();
    ASSERT_TRUE(own.has_value());
    ASSERT_EQ(own->size(), 2u);
    EXPECT_EQ((*own)[1].promised, promise);
    EXPECT_EQ(made.load(), 0);

    copyWithWlCopy("", bytesOf("theirs"));
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
    EXPECT_FALSE(pasteboard_->ownWrite().has_value());
}

// A picture's second form is made only when a client asks for it, on a thread that is neither the
// writer's nor the connection's, once for every client that asks, and goes with the content.
TEST_F(WaylandClipboardTest, AFormMadeWhenAskedIsServedWhileTheConnectionGoesOnAnswering) {
    const auto made = patternBytes(3 * 1024 * 1024 + 7);
    const auto picture = patternBytes(1000);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> provider = token;
    pasteboard_->write({{"image/png", picture},
                        {"image/tiff", {}, std::make_shared<PromisedBytes>([&calls, &made, token, released] {
                             ++calls;
                             released.wait();
                             return std::optional<Bytes>(made);
                         })}});
    token.reset();
    EXPECT_EQ(calls.load(), 0) << "nothing is made before a client asks";

    auto tiff = std::async(std::launch::async, [this] { return pasteWithWlPaste("image/tiff"); });
    ASSERT_TRUE(::velmora::testing::pollUntil([&] { return calls.load() == 1; }, 10s, 10ms))
        << "the asked-for form was never started";
    const auto count = pasteboard_->changeCount();
    const auto png = pasteWithWlPaste("image/png");
    EXPECT_EQ(Bytes(png.begin(), png.end()), picture) << "the other forms are served while one is being made";
    release.set_value();
    const auto served = tiff.get();
    EXPECT_EQ(Bytes(served.begin(), served.end()), made);
    const auto second = pasteWithWlPaste("image/tiff");
    EXPECT_EQ(Bytes(second.begin(), second.end()), made);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(provider.expired());
    EXPECT_EQ(pasteboard_->changeCount(), count);

    auto unasked = std::make_shared<int>(0);
    std::weak_ptr<int> unaskedProvider = unasked;
    pasteboard_->write({{"image/png", picture},
                        {"image/tiff", {}, std::make_shared<PromisedBytes>([unasked] { return std::optional<Bytes>(); })}});
    unasked.reset();
    EXPECT_FALSE(unaskedProvider.expired());
    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("next")}});
    EXPECT_TRUE(::velmora::testing::pollUntil([&] { return unaskedProvider.expired(); }, 5s, 10ms))
        << "a replaced content keeps its maker";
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
    WaylandClipboardPasteboard small(socket(), readLimits(5000ms, 64 * 1024));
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

// A source that sends its data slowly holds up capture no longer than a whole read may take, and
// not at all once the selection changes: the read in progress is dropped and the newest copy read.
TEST_F(WaylandClipboardTest, ASlowSourceIsGivenUpAtTheDeadlineOrWhenTheSelectionChanges) {
    struct Case {
        std::string name;
        std::chrono::milliseconds deadline;
        bool copyMeanwhile;
    };
    for (const auto& c : std::vector<Case>{{"dripping past the deadline", 1500ms, false},
                                           {"replaced while it drips", 60000ms, true}}) {
        SCOPED_TRACE(c.name);
        WaylandClipboardPasteboard pasteboard(socket(), readLimits(c.deadline, 64 * 1024 * 1024));
        // One byte every 300 ms: each comes well within the chunk's wait, the whole in 6 s.
        const auto before = pasteboard.changeCount();
        SourceClient source(socket(), {"text/plain;charset=utf-8"},
                            [](const std::string&, int fd) { dripInto(fd, bytesOf("slowly sent text 1234"), 1, 300ms); });
        ASSERT_EQ(pasteboard.waitForChangeAfter(before, 5s), before + 1);
        auto reading = std::async(std::launch::async, [&pasteboard] {
            const auto started = std::chrono::steady_clock::now();
            auto read = pasteboard.data(PasteboardTypes::plainTextUTF8);
            return std::make_pair(read, std::chrono::steady_clock::now() - started);
        });
        if (c.copyMeanwhile) {
            ASSERT_TRUE(::velmora::testing::pollUntil([&] { return !source.requested().empty(); }, 5s, 10ms));
            copyWithWlCopy("", bytesOf("the newer copy"));
        }
        const auto [read, took] = reading.get();
        EXPECT_EQ(read, std::nullopt) << "a read that outlived its deadline or its selection is no copy";
        EXPECT_LT(took, 3s) << "the slow source held the read for its whole transfer";
        if (c.copyMeanwhile) {
            EXPECT_EQ(pasteboard.string(PasteboardTypes::plainTextUTF8), "the newer copy");
        }
    }
}

// A source that takes the request and never writes holds up no read once the reads are stopped
// (the program quits): the read waiting on its pipe ends at once, unread, long before its own
// deadline, and a later one ends before it asks.
TEST_F(WaylandClipboardTest, StoppedReadsEndAtOnceWhileTheSourceStillStalls) {
    for (const std::string type : {"text/plain;charset=utf-8", "image/png"}) {
        SCOPED_TRACE(type);
        // Deadlines past the test's own wait: only the stop can end the read in time.
        auto limits = readLimits(90000ms, 64 * 1024 * 1024);
        limits.readTimeout = 90000ms;
        limits.imageFirstByteTimeout = 90000ms;
        WaylandClipboardPasteboard pasteboard(socket(), limits);
        const auto before = pasteboard.changeCount();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        SourceClient source(socket(), {type}, [released](const std::string&, int fd) {
            released.wait();
            ::close(fd);
        });
        ASSERT_EQ(pasteboard.waitForChangeAfter(before, 5s), before + 1);
        auto reading = std::async(std::launch::async, [&pasteboard, &type] { return pasteboard.data(type); });
        // Whatever ends the case, the source lets its pipe go first, so nothing waits on it.
        const std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> releaseAtEnd(
            &release, [](std::promise<void>* promise) { promise->set_value(); });
        ASSERT_TRUE(::velmora::testing::pollUntil([&] { return !source.requested().empty(); }, 5s, 10ms));
        ASSERT_EQ(reading.wait_for(0ms), std::future_status::timeout) << "the stalled source's read ended by itself";

        pasteboard.stopReading();
        ASSERT_EQ(reading.wait_for(60s), std::future_status::ready) << "the stopped read still waits on the source";
        EXPECT_EQ(reading.get(), std::nullopt);
        EXPECT_EQ(pasteboard.data(type), std::nullopt);
        EXPECT_EQ(source.requested().size(), 1u) << "a read after the stop asked the source again";
    }
}

// A large picture copied in a Qt program: offered under many image types, each of which the program
// encodes when it is asked for, one request after another; a PNG of 5120×2880 takes it seconds
// before its first byte. With the pasteboard's own limits the picture is kept as its PNG, byte for
// byte, through one request: none of its other types is asked for, lossy or not.
TEST_F(WaylandClipboardTest, APictureASourceEncodesSlowlyIsKeptLosslessThroughOneRequest) {
    WaylandClipboardPasteboard pasteboard(socket());
    const Types offered{"application/x-qt-image", "image/avif", "image/bmp", "image/jpeg", "image/png",
                        "image/ppm", "image/tiff", "image/webp", "image/x-xpixmap", "image/heic"};
    const auto png = patternBytes(6 * 1024 * 1024);
    std::mutex encoding;
    const auto before = pasteboard.changeCount();
    SourceClient source(socket(), offered, [&](const std::string& type, int fd) {
        // One request at a time, as the program's event loop answers them.
        std::lock_guard turn(encoding);
        // 2.5 s to encode, then 96 KiB every 64 ms: 1.5 MB a second.
        pollfd gone{fd, 0, 0};
        if (::poll(&gone, 1, 2500) != 0) {
            ::close(fd);
            return;
        }
        dripInto(fd, type == "image/png" ? png : bytesOf("lossy or other " + type), 96 * 1024, 64ms);
    });
    ASSERT_EQ(pasteboard.waitForChangeAfter(before, 5s), before + 1);
    auto settings = UserDefaults::makeInMemory();
    PasteboardExtractor::Environment environment;
    environment.pasteboard = &pasteboard;
    environment.settings = settings.get();
    environment.passwordRuleDefaults = settings.get();
    PasteboardExtractor extractor(environment);
    std::optional<CopySourceCandidates> candidates;
    std::optional<CaptureDropPolicy::Withholding> withheld;
    CaptureScreening screening;
    const auto data = extractor.extractClipboardData(candidates, withheld, screening);
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->image);
    EXPECT_EQ(data->imageFormatRaw, "png");
    EXPECT_TRUE(*data->image == png) << "the picture kept is not the one copied (" << data->image->size() << " bytes)";
    EXPECT_EQ(source.requested(), Types{"image/png"});
}

// A secret an X program copies: the bridge may pass only its text to the compositor, but the X
// display beside still shows the markers; and the same text offered again bare, once its owner has
// gone, is still the secret.
TEST_F(WaylandClipboardTest, ASecretWhoseMarkersStayedOnTheXSideIsConcealed) {
    auto xSide = std::make_shared<MemoryPasteboard>();
    WaylandClipboardPasteboard bridged(socket(), readLimits(5000ms, 64 * 1024 * 1024, xSide));
    struct Case {
        std::string name;
        std::vector<PasteboardFlavor> onX;
        PasteboardWriteOptions xMarkers;
        std::string offered;
        bool concealed;
    };
    const std::vector<Case> cases{
        {"the nspasteboard marker on the X side", {{"text/plain;charset=utf-8", bytesOf("hunter2")}},
         {.concealed = true}, "hunter2", true},
        {"KDE's hint on the X side",
         {{"text/plain;charset=utf-8", bytesOf("s3cr3t-kde")}, {"x-kde-passwordManagerHint", bytesOf("secret")}},
         {}, "s3cr3t-kde", true},
        {"a marked older copy on the X side, another text here",
         {{"text/plain;charset=utf-8", bytesOf("older secret")}}, {.concealed = true}, "a new plain copy", false},
        {"nothing marked anywhere", {{"text/plain;charset=utf-8", bytesOf("plain words")}}, {}, "plain words", false},
        // The X program quit: the compositor offers the text it kept, bare, and the X side is empty.
        {"the first secret offered again bare", {}, {}, "hunter2", true},
        {"KDE's secret offered again bare", {}, {}, "s3cr3t-kde", true},
        {"another text offered bare", {}, {}, "not a secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onX.empty()) {
            xSide->clearContents();
        } else {
            xSide->write(c.onX, c.xMarkers);
        }
        const auto before = bridged.changeCount();
        SourceClient source(socket(), {"text/plain;charset=utf-8"}, [&c](const std::string&, int fd) {
            const auto text = bytesOf(c.offered);
            dripInto(fd, text, text.size(), 0ms);
        });
        ASSERT_EQ(bridged.waitForChangeAfter(before, 5s), before + 1);
        EXPECT_EQ(bridged.isConcealed(), c.concealed);
        EXPECT_EQ(bridged.string(PasteboardTypes::plainTextUTF8), c.offered) << "the copy itself is read as ever";
    }
}

// A huge or slow offer under several names of one kind is read through one of them, once: the
// others would only be as large again.
TEST_F(WaylandClipboardTest, AnOfferOverTheCapIsReadOnceWhateverNamesItIsOfferedUnder) {
    WaylandClipboardPasteboard small(socket(), readLimits(5000ms, 64 * 1024));
    struct Case {
        Types offered;
        std::vector<std::string_view> asked;
    };
    const std::vector<Case> cases{
        {{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"},
         {PasteboardTypes::plainTextUTF8, PasteboardTypes::plainText}},
        {{"image/png", "image/jpeg", "image/tiff", "image/gif"},
         {PasteboardTypes::png, PasteboardTypes::jpeg, PasteboardTypes::tiff, "image/gif"}},
    };
    const auto huge = patternBytes(1024 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.front());
        const auto before = small.changeCount();
        SourceClient source(socket(), c.offered, [&huge](const std::string&, int fd) { dripInto(fd, huge, huge.size(), 0ms); });
        ASSERT_EQ(small.waitForChangeAfter(before, 5s), before + 1);
        for (const auto type : c.asked) EXPECT_EQ(small.data(type), std::nullopt) << type;
        EXPECT_EQ(source.requested().size(), 1u) << "read again under another name";
        // Other data of the same offer is still read, and a new copy is read afresh.
        copyWithWlCopy("", bytesOf("small again"));
        EXPECT_EQ(small.string(PasteboardTypes::plainTextUTF8), "small again");
    }
}

// A client may offer as many types as it likes: the pasteboard keeps a bounded number, the ones it
// knows first, and drops names that are not printable text.
TEST_F(WaylandClipboardTest, KeepsABoundedNumberOfOfferedTypesTheKnownOnesFirst) {
    Types offered;
    for (int i = 0; i < 5000; ++i) offered.push_back("application/x-junk-" + std::to_string(i));
    offered.push_back("bad\x01name");
    offered.push_back(std::string("bad\x7Fname"));
    offered.push_back("text/html");
    offered.push_back("text/plain;charset=utf-8");
    offered.push_back(std::string(PasteboardTypes::concealed));
    offered.push_back("application/x-junk-3");
    const auto before = pasteboard_->changeCount();
    SourceClient source(socket(), offered, [](const std::string& type, int fd) {
        const auto text = bytesOf("for " + type);
        dripInto(fd, text, text.size(), 0ms);
    });
    ASSERT_EQ(pasteboard_->waitForChangeAfter(before, 10s), before + 1);
    const auto types = pasteboard_->types();
    EXPECT_EQ(types.size(), X11ClipboardTargets::maxTypes);
    for (const auto* known : {"text/html", "text/plain;charset=utf-8", "org.nspasteboard.ConcealedType"}) {
        EXPECT_TRUE(contains(types, known)) << known << " offered last was not kept";
    }
    EXPECT_EQ(std::count(types.begin(), types.end(), "application/x-junk-3"), 1);
    EXPECT_TRUE(std::none_of(types.begin(), types.end(), [](const std::string& type) {
        return type.find('\x01') != std::string::npos || type.find('\x7F') != std::string::npos;
    }));
    EXPECT_TRUE(pasteboard_->isConcealed());
    EXPECT_EQ(pasteboard_->string("text/html"), "for text/html");
}

// How many times the pasteboard has said it lost the compositor.
std::size_t lostLines(const ::velmora::testing::LogCapture& log) {
    const auto seen = log.lines();
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [](const std::string& line) {
        return line.starts_with("Lost the Wayland compositor");
    }));
}

// A client that offers thousands of types floods every clipboard watcher with their names, and
// sway drops a watcher that does not take them in time (here: its thread is held up telling the
// previous copy). The flood's client stays until the drop is said, so the first new connection is
// flooded in its turn and may fail in its first round trip.
void WaylandClipboardTest::floodUntilDropped(const ::velmora::testing::LogCapture& log) {
    const std::size_t lostBefore = lostLines(log);
    // The pasteboard's thread is held in its listener until the compositor has taken every offer of
    // the flood (the flood's client has had its round trip): the events for us pile up meanwhile.
    struct Hold {
        std::mutex mutex;
        std::condition_variable released;
        bool armed = false;
        bool done = false;
    };
    const auto hold = std::make_shared<Hold>();
    pasteboard_->setChangeListener([hold] {
        std::unique_lock lock(hold->mutex);
        if (!hold->armed) return;
        hold->armed = false;
        hold->released.wait_for(lock, 60s, [&hold] { return hold->done; });
    });
    {
        std::lock_guard lock(hold->mutex);
        hold->armed = true;
    }
    const auto release = [&hold] {
        std::lock_guard lock(hold->mutex);
        hold->done = true;
        hold->released.notify_all();
    };
    ASSERT_EQ(runClient("sh -c 'printf before | wl-copy'"), 0);
    Types offered{"text/plain;charset=utf-8"};
    for (int i = 0; i < 40000; ++i) offered.push_back("application/x-flooding-type-number-" + std::to_string(i));
    {
        SourceClient flood(socket(), offered, [](const std::string&, int fd) { ::close(fd); });
        release();
        EXPECT_TRUE(::velmora::testing::pollUntil([&] { return lostLines(log) > lostBefore; }, 20s, 20ms))
            << "sway kept the connection through the flood";
    }
    pasteboard_->setChangeListener({});
}

TEST_F(WaylandClipboardTest, AfterTheCompositorDropsTheConnectionLaterCopiesAreSeen) {
    ::velmora::testing::LogCapture log("WaylandClipboardPasteboard");
    floodUntilDropped(log);
    ASSERT_EQ(runClient("sh -c 'printf \"after the flood\" | wl-copy'"), 0);
    EXPECT_TRUE(::velmora::testing::pollUntil(
        [&] { return pasteboard_->string(PasteboardTypes::plainTextUTF8) == "after the flood"; }, 10s, 50ms))
        << "the pasteboard never watched the clipboard again";
    const auto before = pasteboard_->changeCount();
    copyWithWlCopy("", bytesOf("and one more"));
    EXPECT_EQ(pasteboard_->string(PasteboardTypes::plainTextUTF8), "and one more");
    EXPECT_GT(pasteboard_->changeCount(), before);
}

// Flooded twice: each drop (the second among them, while the connection made after the first
// stands) and the end leave the pasteboard watching, whatever the reconnections met.
TEST_F(WaylandClipboardTest, AfterTwoFloodsThatDropTheConnectionLaterCopiesAreSeen) {
    ::velmora::testing::LogCapture log("WaylandClipboardPasteboard");
    for (const std::string after : {"after the first flood", "after the second flood"}) {
        SCOPED_TRACE(after);
        floodUntilDropped(log);
        ASSERT_EQ(runClient("sh -c 'printf \"" + after + "\" | wl-copy'"), 0);
        EXPECT_TRUE(::velmora::testing::pollUntil(
            [&] { return pasteboard_->string(PasteboardTypes::plainTextUTF8) == after; }, 10s, 50ms))
            << "the pasteboard never watched the clipboard again";
    }
    copyWithWlCopy("", bytesOf("and one more"));
    EXPECT_EQ(pasteboard_->string(PasteboardTypes::plainTextUTF8), "and one more");
}

// The compositor drops the pasteboard, and the first new connection is told the clipboard's offer
// and then fails in its first round trip: that offer goes with its connection. The connection made
// next watches the clipboard and sets it, and neither a second drop nor the end meets anything of
// the failed one.
TEST(WaylandClipboardReconnectTest, AConnectionThatFailsInItsFirstRoundTripLeavesNothingBehind) {
    ::velmora::testing::TemporaryFolder folder;
    ::velmora::testing::FakeClipboardCompositor compositor(folder / "wayland-fake", {.text = "offered"});
    // A short wait for the compositor's answers, so that the refused connection's round trip ends soon.
    WaylandClipboardPasteboard::Options options;
    options.readTimeout = 300ms;
    auto pasteboard = std::make_unique<WaylandClipboardPasteboard>(compositor.socket().c_str(), options);
    ASSERT_EQ(pasteboard->string(PasteboardTypes::plainTextUTF8), "offered");
    for (int drop = 1; drop <= 2; ++drop) {
        SCOPED_TRACE("drop " + std::to_string(drop));
        const int devicesBefore = compositor.dataDevicesMade();
        const auto countBefore = pasteboard->changeCount();
        compositor.dropClients(1, 1000ms);
        // The refused connection, then (a reconnection interval later) the one that stands.
        ASSERT_TRUE(::velmora::testing::pollUntil(
            [&] { return compositor.dataDevicesMade() >= devicesBefore + 2; }, 15s, 20ms))
            << "the pasteboard did not connect again";
        EXPECT_TRUE(::velmora::testing::pollUntil(
            [&] { return pasteboard->string(PasteboardTypes::plainTextUTF8) == "offered"; }, 5s, 20ms))
            << "the clipboard is not read again";
        EXPECT_GT(pasteboard->changeCount(), countBefore);
        const std::string ours = "ours " + std::to_string(drop);
        EXPECT_GT(pasteboard->write({{"text/html", bytesOf(ours)}}), countBefore);
        EXPECT_EQ(compositor.selectionTypes(), Types{"text/html"});
    }
    pasteboard.reset();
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
