#include "app/capture/CapturePassPasteboard.hpp"
#include "app/capture/ClipboardObserverAsync.hpp"
#include "app/capture/PasteboardExtractor.hpp"
#include "app/intelligence/views/QtImageCodec.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/pasteboard/X11ClipboardTargets.hpp"
#include "platform/qt/X11ClipboardPasteboard.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/TemporaryFolder.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/X11ChunkedReader.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

using Types = std::vector<std::string>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + i / 4096) & 0xFF);
    return bytes;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    return testing::pollUntil(condition, limit, 10ms);
}

// Another X client that owns the clipboard offering `targets`, and answers each request for one of
// them with `bytes` in chunks (INCR) of `piece` bytes, `pause` apart, on a thread of its own; its
// first answer to a request for data after `firstAnswerDelay`, as an owner that must first fetch
// or encode what it serves. It counts the requests that came while it was still answering another,
// which an owner such as XWayland's bridge in weston cannot take.
class ChunkedX11Owner {
public:
    ChunkedX11Owner(const Types& targets, Bytes bytes, std::size_t piece, std::chrono::milliseconds pause,
                    std::chrono::milliseconds firstAnswerDelay = 0ms)
        : bytes_(std::move(bytes)), piece_(piece), pause_(pause), firstAnswerDelay_(firstAnswerDelay) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targetsAtom_ = XInternAtom(display_, "TARGETS", False);
        incr_ = XInternAtom(display_, "INCR", False);
        for (const auto& target : targets) offered_.push_back(XInternAtom(display_, target.c_str(), False));
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }

    ~ChunkedX11Owner() {
        stopping_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // The targets asked for so far, in order (TARGETS aside).
    Types requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    int targetsAsked() const { return targetsAsked_; }
    int overlaps() const { return overlaps_; }
    // Takes the selection again, as a new copy of the same program does.
    void copyAgain() { copyAgain_ = true; }
    // From now on each request for data makes the owner stand still for `encoding` before it
    // answers, chunks of other transfers included, as a program that encodes its picture anew for
    // every reader on the thread that serves the selection.
    void encodeEachRequestFor(std::chrono::milliseconds encoding) { encoding_ = encoding.count(); }

private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::size_t offset = 0;
        std::optional<std::chrono::steady_clock::time_point> next;
    };
    struct Delayed {
        XSelectionRequestEvent request;
        std::chrono::steady_clock::time_point due;
    };

    void serve() {
        while (!stopping_) {
            if (copyAgain_.exchange(false)) XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                    for (auto& transfer : transfers_) {
                        if (transfer.requestor == event.xproperty.window && transfer.property == event.xproperty.atom) {
                            transfer.next = std::chrono::steady_clock::now() + pause_;
                        }
                    }
                }
            }
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(delayed_, [&](const Delayed& delayed) {
                if (delayed.due > now) return false;
                startTransfer(delayed.request);
                return true;
            });
            std::erase_if(transfers_, [&](Transfer& transfer) {
                if (!transfer.next || *transfer.next > now) return false;
                transfer.next.reset();
                const auto length = std::min(piece_, bytes_.size() - transfer.offset);
                XChangeProperty(display_, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                                bytes_.data() + transfer.offset, static_cast<int>(length));
                transfer.offset += length;
                return length == 0;
            });
            XFlush(display_);
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        if (!transfers_.empty() || !delayed_.empty()) ++overlaps_;
        if (request.target == targetsAtom_) {
            ++targetsAsked_;
            if (const auto encoding = encoding_.load(); encoding > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(encoding));
            }
            std::vector<Atom> atoms{targetsAtom_};
            atoms.insert(atoms.end(), offered_.begin(), offered_.end());
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            notify(request, request.property);
        } else if (std::find(offered_.begin(), offered_.end(), request.target) != offered_.end()) {
            {
                char* name = XGetAtomName(display_, request.target);
                std::lock_guard lock(mutex_);
                requested_.emplace_back(name);
                XFree(name);
            }
            if (const auto encoding = encoding_.load(); encoding > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(encoding));
            }
            if (firstAnswerDelay_.count() > 0 && !delayedOnce_) {
                delayedOnce_ = true;
                delayed_.push_back({request, std::chrono::steady_clock::now() + firstAnswerDelay_});
                return;
            }
            startTransfer(request);
        } else {
            notify(request, None);
        }
    }

    void startTransfer(const XSelectionRequestEvent& request) {
        XSelectInput(display_, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(bytes_.size());
        XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({request.requestor, request.property, request.target, 0, std::nullopt});
        notify(request, request.property);
    }

    void notify(const XSelectionRequestEvent& request, Atom property) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = property;
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }

    Bytes bytes_;
    std::size_t piece_;
    std::chrono::milliseconds pause_;
    std::chrono::milliseconds firstAnswerDelay_;
    bool delayedOnce_ = false;
    Display* display_ = nullptr;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom targetsAtom_ = None;
    Atom incr_ = None;
    std::vector<Atom> offered_;
    std::vector<Transfer> transfers_;
    std::vector<Delayed> delayed_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> copyAgain_{false};
    std::atomic<long> encoding_{0};
    std::atomic<int> targetsAsked_{0};
    std::atomic<int> overlaps_{0};
    std::thread thread_;
    mutable std::mutex mutex_;
    Types requested_;
};

// The clipboard of a real X display, with xclip as the other application.
class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run through scripts/with-session)";
        if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xclip";
        pasteboard_ = std::make_unique<X11ClipboardPasteboard>();
        settle();
    }

    // The owner of the previous test's copy may still be going away, and its going is a change of its
    // own that a slow display reports late: a test starts from a clipboard whose count held still
    // between two looks 300 ms apart.
    void settle() {
        std::optional<std::int64_t> seen;
        testing::pollUntil(
            [&] {
                const auto now = pasteboard_->changeCount();
                return std::exchange(seen, now) == now;
            },
            5s, 300ms);
    }

    void TearDown() override {
        // Taking the selection back ends any xclip still serving a copy.
        if (pasteboard_) pasteboard_->clearContents();
    }

    // Another application copies `bytes` as `type`; returns once the copy is seen.
    void copyWithXclip(const std::string& type, const Bytes& bytes) {
        const auto file = folder_ / ("copy-" + std::to_string(++copies_));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        settle();
        const auto before = pasteboard_->changeCount();
        const std::string command = "xclip -selection clipboard -t '" + type + "' -i '" + file.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > before; })) << "the copy was never seen";
        // Pasting it back is answered by the copy's owner once it serves the copy, after any change
        // of owner its start makes; the count, read over a round trip to the server, has them all.
        EXPECT_EQ(pasteWithXclip(type), std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(pasteboard_->changeCount(), before + 1) << "one copy is one change";
    }

    // What another application pastes from the clipboard as `type`.
    static std::string pasteWithXclip(const std::string& type) {
        const std::string command = "xclip -selection clipboard -o -t '" + type + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string output;
        char buffer[65536];
        std::size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, read);
        return output;
    }

    testing::TemporaryFolder folder_;
    std::unique_ptr<X11ClipboardPasteboard> pasteboard_;
    int copies_ = 0;
};

TEST_F(X11ClipboardTest, SeesEachCopyOfAnotherApplicationOnceWithItsContent) {
    struct Copy {
        std::string type;
        Bytes bytes;
        Types expectedTypes;
    };
    const std::vector<Copy> copies{
        {"UTF8_STRING", bytesOf("hello, clipboard ✓"), {"text/plain;charset=utf-8"}},
        {"text/html", bytesOf("<b>bold</b> text"), {"text/html"}},
        // Large enough that xclip sends it in chunks.
        {"image/png", patternBytes(3 * 1024 * 1024 + 17), {"image/png"}},
        {"text/uri-list", bytesOf("file:///home/user/report.pdf\r\nfile:///home/user/notes.txt\r\n"),
         {"text/uri-list"}},
        {"x-special/gnome-copied-files", bytesOf("copy\nfile:///home/user/report.pdf"), {"x-special/gnome-copied-files"}},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.type);
        copyWithXclip(copy.type, copy.bytes);
        const auto types = pasteboard_->types();
        for (const auto& expected : copy.expectedTypes) {
            EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end()) << "missing " << expected;
            EXPECT_EQ(pasteboard_->data(expected), copy.bytes);
        }
        EXPECT_FALSE(pasteboard_->isConcealed());
    }
}

// A pasteboard of the primary selection (what a middle click pastes) reads the text last selected,
// not the clipboard's, and the clipboard's does not read it.
TEST_F(X11ClipboardTest, ThePrimarySelectionIsReadApartFromTheClipboard) {
    X11ClipboardPasteboard::Options options;
    options.selection = "PRIMARY";
    X11ClipboardPasteboard primary(nullptr, options);
    copyWithXclip("UTF8_STRING", bytesOf("the clipboard's"));
    const auto file = folder_ / "selected";
    const std::string selected = "s\xc3\xa9lection \xd0\xb6";
    std::ofstream(file, std::ios::binary) << selected;
    const auto before = primary.changeCount();
    ASSERT_EQ(std::system(("xclip -selection primary -t UTF8_STRING -i '" + file.string() + "'").c_str()), 0);
    ASSERT_TRUE(eventually([&] { return primary.changeCount() > before; })) << "the selection was never seen";
    EXPECT_EQ(primary.string(PasteboardTypes::plainTextUTF8), selected);
    EXPECT_EQ(pasteboard_->string(PasteboardTypes::plainTextUTF8), "the clipboard's");
    // Taking the selection back ends the xclip serving it.
    primary.clearContents();
}

// Another application's copy is told to a listener as it comes, before anyone reads the count;
// our own write is not told.
TEST_F(X11ClipboardTest, TellsAListenerOfAnotherApplicationsCopyButNotOfOurOwnWrite) {
    const auto told = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(pasteboard_->setChangeListener([told] { ++*told; }));
    const auto copyUnseen = [this](const std::string& text) {
        const auto file = folder_ / ("told-" + std::to_string(++copies_));
        std::ofstream(file, std::ios::binary) << text;
        const std::string command = "xclip -selection clipboard -t UTF8_STRING -i '" + file.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    copyUnseen("first");
    EXPECT_TRUE(eventually([&] { return told->load() >= 1; })) << "the copy was never told";
    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")}});
    copyUnseen("second");
    EXPECT_TRUE(eventually([&] { return told->load() >= 2; })) << "the second copy was never told";
    // A round trip: every owner change made so far has been handled by now.
    pasteboard_->changeCount();
    EXPECT_EQ(told->load(), 2) << "two copies of another application, and our own write not told";
    pasteboard_->setChangeListener({});
    copyUnseen("after");
    EXPECT_TRUE(eventually([&] { return pasteWithXclip("UTF8_STRING") == "after"; }));
    pasteboard_->changeCount();
    EXPECT_EQ(told->load(), 2) << "a cleared listener is told nothing";
}

TEST_F(X11ClipboardTest, OurOwnWriteCountsOnceAndIsServedToOtherApplications) {
    const auto before = pasteboard_->changeCount();
    const auto written = pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")},
                                              {"text/html", bytesOf("<i>ours</i>")}});
    EXPECT_EQ(written, before + 1);
    // The count is read over a round trip to the server: the notice of our own change of owner
    // has come in by then.
    EXPECT_EQ(pasteboard_->changeCount(), written) << "our own owner change is not counted again";

    EXPECT_EQ(pasteWithXclip("UTF8_STRING"), "ours");
    EXPECT_EQ(pasteWithXclip("text/html"), "<i>ours</i>");
    EXPECT_EQ(pasteboard_->types(), (Types{"text/plain;charset=utf-8", "text/html"}));

    const auto image = patternBytes(2 * 1024 * 1024 + 5);
    const auto second = pasteboard_->write({{"image/png", image}});
    EXPECT_EQ(second, written + 1);
    const auto pasted = pasteWithXclip("image/png");
    EXPECT_EQ(Bytes(pasted.begin(), pasted.end()), image) << "large content is served in chunks";
}

// Every program that pastes our content gets it byte for byte, from plain bytes or from a form made
// when asked: several at once, one that stops half-way and asks again on the same window, and one
// that goes away half-way followed by another (whose window the server may give the same id).
TEST_F(X11ClipboardTest, EveryReaderGetsTheWholeAnswerAtOnceAfterOneGaveUpOrWentAway) {
    const auto picture = patternBytes(3 * 1024 * 1024 + 5);
    struct Form {
        const char* name;
        PasteboardFlavor flavor;
    };
    const std::vector<Form> forms{
        {"plain bytes", {"image/png", picture}},
        {"made when asked",
         {"image/png", {}, PromisedBytes::sharing([picture] { return std::make_shared<const Bytes>(picture); })}},
    };
    const auto sameAsPicture = [&picture](const Bytes& got) { return got.size() == picture.size() && got == picture; };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        pasteboard_->write({form.flavor});

        std::vector<std::unique_ptr<testing::X11ChunkedReader>> together;
        for (int i = 0; i < 3; ++i) {
            together.push_back(std::make_unique<testing::X11ChunkedReader>());
            ASSERT_TRUE(together.back()->ask("image/png")) << "a large answer comes in chunks";
        }
        // Each takes a part while the others' answers stand half-way.
        for (std::size_t part = 1; part <= 3; ++part) {
            for (auto& reader : together) reader->takeAtLeast(part * picture.size() / 4);
        }
        for (auto& reader : together) {
            const auto& got = reader->takeAll();
            EXPECT_TRUE(sameAsPicture(got)) << "a reader among three got " << got.size() << " bytes";
        }

        testing::X11ChunkedReader again;
        ASSERT_TRUE(again.ask("image/png"));
        again.takeAtLeast(picture.size() / 2);
        ASSERT_TRUE(again.ask("image/png"));
        const auto& asked = again.takeAll();
        EXPECT_TRUE(sameAsPicture(asked)) << "asked again half-way, it got " << asked.size() << " bytes";

        auto gone = std::make_unique<testing::X11ChunkedReader>();
        ASSERT_TRUE(gone->ask("image/png"));
        gone->takeAtLeast(picture.size() / 2);
        gone->leave();
        gone.reset();
        testing::X11ChunkedReader next;
        ASSERT_TRUE(next.ask("image/png"));
        const auto& after = next.takeAll();
        EXPECT_TRUE(sameAsPicture(after))
            << "after a reader went away half-way, the next got " << after.size() << " bytes";
        const auto pasted = pasteWithXclip("image/png");
        EXPECT_TRUE(sameAsPicture(Bytes(pasted.begin(), pasted.end())));
    }
}

// A picture's second form is made only when a program asks for it, on a thread that is neither the
// writer's nor the one that answers the other requests, once for every program that asks.
TEST_F(X11ClipboardTest, AFormMadeWhenAskedIsServedWhileTheOwnerGoesOnAnswering) {
    const auto made = patternBytes(3 * 1024 * 1024 + 7);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    std::mutex madeOnMutex;
    std::thread::id madeOn;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> provider = token;
    const auto picture = patternBytes(1000);
    pasteboard_->write({{"image/png", picture},
                        {"image/tiff", {}, std::make_shared<PromisedBytes>([&, token, released] {
                             {
                                 std::lock_guard lock(madeOnMutex);
                                 madeOn = std::this_thread::get_id();
                             }
                             ++calls;
                             released.wait();
                             return std::optional<Bytes>(made);
                         })}});
    token.reset();
    EXPECT_EQ(calls.load(), 0) << "nothing is made before a program asks";

    auto tiff = std::async(std::launch::async, [] { return pasteWithXclip("image/tiff"); });
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; })) << "the asked-for form was never started";
    // While it is being made, the clipboard still counts, takes reads and serves the other forms.
    const auto count = pasteboard_->changeCount();
    const auto png = pasteWithXclip("image/png");
    EXPECT_EQ(Bytes(png.begin(), png.end()), picture);
    EXPECT_EQ(pasteboard_->types(), (Types{"image/png", "image/tiff"}));
    release.set_value();
    const auto served = tiff.get();
    EXPECT_EQ(Bytes(served.begin(), served.end()), made);
    {
        std::lock_guard lock(madeOnMutex);
        EXPECT_NE(madeOn, std::this_thread::get_id());
    }
    // Made once: a second program gets the same bytes, and the provider has let go of what it held.
    const auto second = pasteWithXclip("image/tiff");
    EXPECT_EQ(Bytes(second.begin(), second.end()), made);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(provider.expired());
    EXPECT_EQ(pasteboard_->changeCount(), count);

    // A form never asked for goes with the content that replaces it.
    auto unasked = std::make_shared<int>(0);
    std::weak_ptr<int> unaskedProvider = unasked;
    pasteboard_->write({{"image/png", picture},
                        {"image/tiff", {}, std::make_shared<PromisedBytes>([unasked] { return std::optional<Bytes>(); })}});
    unasked.reset();
    EXPECT_FALSE(unaskedProvider.expired());
    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("next")}});
    EXPECT_TRUE(unaskedProvider.expired());
}

TEST_F(X11ClipboardTest, ASecondClientsConcealedCopyIsSeenOnceAndMarked) {
    X11ClipboardPasteboard other;
    const auto before = pasteboard_->changeCount();
    const auto image = patternBytes(1024 * 1024);
    other.write({{"text/plain;charset=utf-8", bytesOf("hunter2")}, {"image/png", image}},
                PasteboardWriteOptions{.concealed = true});

    ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() == before + 1; }));
    EXPECT_TRUE(pasteboard_->isConcealed());
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::kdePasswordManagerHint), bytesOf("secret"));
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::plainTextUTF8), bytesOf("hunter2"));
    EXPECT_EQ(pasteboard_->data(PasteboardTypes::png), image);

    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("mine again")}});
    ASSERT_TRUE(eventually([&] { return other.changeCount() >= 2; }));
    EXPECT_FALSE(other.isConcealed());
    EXPECT_EQ(other.string(PasteboardTypes::plainTextUTF8), "mine again");
}

// A desktop that takes the clipboard over when its owner quits offers a secret's text again
// without its markers: it is still the secret. Other texts are not.
TEST_F(X11ClipboardTest, ASecretOfferedAgainWithoutItsMarkersIsStillConcealed) {
    struct Case {
        std::string name;
        std::string text;
        // Beside the text: the markers, or none.
        std::vector<PasteboardFlavor> markers;
        bool concealed;
    };
    const std::vector<Case> cases{
        {"marked", "correct horse battery", {{"org.nspasteboard.ConcealedType", {}}}, true},
        {"offered again bare", "correct horse battery", {}, true},
        {"another text bare", "correct horse", {}, false},
        {"marked as KDE marks it", "kde-pass-42", {{"x-kde-passwordManagerHint", bytesOf("secret")}}, true},
        {"that one bare", "kde-pass-42", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        X11ClipboardPasteboard other;
        const auto before = pasteboard_->changeCount();
        auto flavors = c.markers;
        flavors.insert(flavors.begin(), {"text/plain;charset=utf-8", bytesOf(c.text)});
        other.write(flavors);
        ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > before; }));
        EXPECT_EQ(pasteboard_->isConcealed(), c.concealed);
        EXPECT_EQ(pasteboard_->string(PasteboardTypes::plainTextUTF8), c.text);
    }
}

TEST_F(X11ClipboardTest, DataLargerThanTheReadCapIsRefused) {
    X11ClipboardPasteboard small(nullptr, {.readTimeout = 2000ms, .maxReadBytes = 64 * 1024});
    copyWithXclip("image/png", patternBytes(512 * 1024));
    EXPECT_EQ(small.data(PasteboardTypes::png), std::nullopt);
    const auto whole = pasteboard_->data(PasteboardTypes::png);
    ASSERT_TRUE(whole) << "the copy within the default cap was not read";
    EXPECT_EQ(whole->size(), 512u * 1024);
}

TEST(X11ClipboardTargetsTest, FoldsLegacyTextTargetsAndDropsProtocolTargets) {
    struct Case {
        Types targets;
        Types types;
    };
    const std::vector<Case> cases{
        {{"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT", "text/html"},
         {"text/plain;charset=utf-8", "text/html"}},
        {{"STRING", "MULTIPLE"}, {"text/plain"}},
        {{"text/plain;charset=utf-8", "UTF8_STRING", "STRING"}, {"text/plain;charset=utf-8"}},
        {{"image/png", "image/png", "x-kde-passwordManagerHint"}, {"image/png", "x-kde-passwordManagerHint"}},
        // A picture program's handles to its own X resources paste nothing once it is gone.
        {{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "image/png", "PIXMAP", "BITMAP", "DRAWABLE",
          "COLORMAP", "WINDOW", "image/bmp"},
         {"image/png", "image/bmp"}},
    };
    for (const auto& c : cases) EXPECT_EQ(X11ClipboardTargets::typesFromTargets(c.targets), c.types);

    const std::vector<PasteboardFlavor> content{{"text/plain;charset=utf-8", bytesOf("a")}, {"text/html", bytesOf("b")}};
    EXPECT_EQ(X11ClipboardTargets::targetsForContent(content),
              (Types{"text/plain;charset=utf-8", "text/html", "UTF8_STRING", "TEXT", "text/plain"}));
    EXPECT_EQ(X11ClipboardTargets::flavorForTarget(content, "UTF8_STRING"), &content[0]);
    EXPECT_EQ(X11ClipboardTargets::flavorForTarget(content, "image/png"), nullptr);
}

// An owner that sends its data slowly holds up capture no longer than a whole read may take, and
// not at all once another application copies: the read in progress is dropped, the newest read.
TEST_F(X11ClipboardTest, ASlowOwnerIsGivenUpAtTheDeadlineOrWhenTheOwnerChanges) {
    struct Case {
        std::string name;
        std::chrono::milliseconds deadline;
        bool copyMeanwhile;
    };
    for (const auto& c : std::vector<Case>{{"dripping past the deadline", 1500ms, false},
                                           {"replaced while it drips", 60000ms, true}}) {
        SCOPED_TRACE(c.name);
        X11ClipboardPasteboard reader(nullptr, {.readTimeout = 2000ms,
                                                .readDeadline = c.deadline,
                                                .readDeadlinePer4MiB = 1000ms,
                                                .maxReadBytes = 64 * 1024 * 1024});
        // One byte every 300 ms: each comes well within the chunk's wait, the whole in 6 s.
        const auto before = pasteboard_->changeCount();
        ChunkedX11Owner owner({"UTF8_STRING"}, bytesOf("slowly sent text 1234"), 1, 300ms);
        ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > before; }));
        auto reading = std::async(std::launch::async, [&reader] {
            const auto started = std::chrono::steady_clock::now();
            auto read = reader.data(PasteboardTypes::plainTextUTF8);
            return std::make_pair(read, std::chrono::steady_clock::now() - started);
        });
        if (c.copyMeanwhile) {
            ASSERT_TRUE(eventually([&] { return !owner.requested().empty(); }));
            copyWithXclip("UTF8_STRING", bytesOf("the newer copy"));
        }
        const auto [read, took] = reading.get();
        EXPECT_EQ(read, std::nullopt) << "a read that outlived its deadline or its owner is no copy";
        EXPECT_LT(took, 3s) << "the slow owner held the read for its whole transfer";
        if (c.copyMeanwhile) {
            EXPECT_EQ(reader.string(PasteboardTypes::plainTextUTF8), "the newer copy");
        }
    }
}

// An owner that answers its targets and then never sends its data holds up no read once the
// reads are stopped (the program quits): the read waiting on it ends at once, unread, long before
// its own deadline, and a later one ends before it asks. Our own content still reads.
TEST_F(X11ClipboardTest, StoppedReadsEndAtOnceWhileTheOwnerStillStalls) {
    struct Case {
        std::string name;
        std::string target;
        std::string type;
    };
    for (const auto& c : std::vector<Case>{{"text", "UTF8_STRING", std::string(PasteboardTypes::plainTextUTF8)},
                                           {"picture", "image/png", "image/png"}}) {
        SCOPED_TRACE(c.name);
        // Deadlines past the test's own wait: only the stop can end the read in time.
        X11ClipboardPasteboard reader(nullptr, {.readTimeout = 90000ms,
                                                .readDeadline = 90000ms,
                                                .imageFirstByteTimeout = 90000ms,
                                                .imageReadDeadline = 90000ms});
        const auto before = pasteboard_->changeCount();
        ChunkedX11Owner owner({c.target}, bytesOf("never sent"), 4, 0ms, 600000ms);
        ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > before; }));
        ASSERT_EQ(reader.types(), Types{c.type});
        auto reading = std::async(std::launch::async, [&reader, &c] { return reader.data(c.type); });
        ASSERT_TRUE(eventually([&] { return !owner.requested().empty(); })) << "the owner was never asked";
        ASSERT_EQ(reading.wait_for(0ms), std::future_status::timeout) << "the stalled owner's read ended by itself";

        reader.stopReading();
        ASSERT_EQ(reading.wait_for(60s), std::future_status::ready) << "the stopped read still waits on the owner";
        EXPECT_EQ(reading.get(), std::nullopt);
        EXPECT_EQ(reader.data(c.type), std::nullopt);
        EXPECT_EQ(owner.requested().size(), 1u) << "a read after the stop asked the stalled owner again";

        reader.write({{std::string(PasteboardTypes::plainTextUTF8), bytesOf("our own")}});
        EXPECT_EQ(reader.string(PasteboardTypes::plainTextUTF8), "our own");
    }
}

// A picture's owner that stands still between two chunks for longer than a text's chunk is waited
// for (it encodes the picture anew for another reader that asks meanwhile, or is slow) is read to
// the end, byte for byte, as long as its chunks keep coming; one that trickles past the whole
// read's budget is given up.
TEST_F(X11ClipboardTest, APictureWhoseChunksKeepComingIsReadWholeHoweverSlowTheyCome) {
    struct Case {
        std::string name;
        std::size_t size;
        std::size_t piece;
        std::chrono::milliseconds pause;
        std::chrono::milliseconds encodingForEachReader;
        bool secondReader;
        std::chrono::milliseconds imageReadDeadline;
        bool read;
    };
    const std::vector<Case> cases{
        {"pausing between chunks", 200 * 1024, 50 * 1024, 600ms, 0ms, false, 30000ms, true},
        {"encoding anew for a second reader", 1024 * 1024, 64 * 1024, 0ms, 600ms, true, 30000ms, true},
        {"trickling past the whole read's budget", 40, 1, 300ms, 0ms, false, 1500ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A text's chunk is waited for 200 ms and its whole read for a second.
        X11ClipboardPasteboard reader(nullptr, {.readTimeout = 200ms,
                                                .readDeadline = 1000ms,
                                                .readDeadlinePer4MiB = 1000ms,
                                                .imageFirstByteTimeout = 3000ms,
                                                .imageReadDeadline = c.imageReadDeadline});
        const auto picture = patternBytes(c.size);
        const auto before = reader.changeCount();
        ChunkedX11Owner owner({"image/png"}, picture, c.piece, c.pause);
        ASSERT_TRUE(eventually([&] { return reader.changeCount() > before; }));
        ASSERT_EQ(reader.types(), Types{"image/png"});
        owner.encodeEachRequestFor(c.encodingForEachReader);
        std::atomic<bool> reading{true};
        std::atomic<int> secondReads{0};
        std::thread second;
        if (c.secondReader) {
            second = std::thread([&] {
                while (reading) {
                    if (pasteWithXclip("image/png").size() == c.size) ++secondReads;
                }
            });
        }
        const auto started = std::chrono::steady_clock::now();
        const auto read = reader.data(PasteboardTypes::png);
        const auto took = std::chrono::steady_clock::now() - started;
        reading = false;
        if (second.joinable()) second.join();
        if (c.read) {
            ASSERT_TRUE(read.has_value()) << "a picture still coming was given up";
            EXPECT_TRUE(*read == picture) << "the picture read is not the one copied";
        } else {
            EXPECT_EQ(read, std::nullopt);
            EXPECT_LT(took, 4s) << "the trickle held the read past its budget";
        }
        if (c.secondReader) {
            EXPECT_GT(secondReads.load(), 0) << "the second reader never read the picture";
        }
    }
}

// An owner busy encoding a picture for another reader answers for its targets after their wait:
// the late answer is its targets all the same, and the picture is read, not lost as a copy of
// nothing.
TEST_F(X11ClipboardTest, TargetsThatComeAfterTheirWaitAreTheOwnersTargets) {
    X11ClipboardPasteboard reader(nullptr, {.readTimeout = 200ms, .imageFirstByteTimeout = 3000ms});
    const auto picture = patternBytes(300 * 1024);
    const auto before = reader.changeCount();
    ChunkedX11Owner owner({"image/png"}, picture, 64 * 1024, 0ms);
    owner.encodeEachRequestFor(600ms);
    ASSERT_TRUE(eventually([&] { return reader.changeCount() > before; }));
    Types types;
    EXPECT_TRUE(eventually([&] { return !(types = reader.types()).empty(); }));
    EXPECT_EQ(types, Types{"image/png"});
    const auto read = reader.data(PasteboardTypes::png);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == picture);
    EXPECT_EQ(owner.targetsAsked(), 1) << "asked again for targets that were on their way";
}

// Asked patiently, as a capture asks off the main thread, the targets of an owner that stands still
// for longer than a read's wait (it encodes its picture for another reader) are waited for as long
// as a picture's first answer; an owner still silent then is told apart from one offering nothing.
TEST_F(X11ClipboardTest, TargetsAskedPatientlyWaitForABusyOwnerOrSayTheyWentUnanswered) {
    struct Case {
        const char* name;
        std::chrono::milliseconds encoding;
        Types types;
        bool unanswered;
    };
    const std::vector<Case> cases{
        {"busy for three times a read's wait", 600ms, {"image/png"}, false},
        {"busy for longer than a picture's first answer", 2500ms, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        X11ClipboardPasteboard reader(nullptr, {.readTimeout = 200ms, .imageFirstByteTimeout = 1500ms});
        const auto before = reader.changeCount();
        ChunkedX11Owner owner({"image/png"}, patternBytes(4096), 4096, 0ms);
        owner.encodeEachRequestFor(c.encoding);
        ASSERT_TRUE(eventually([&] { return reader.changeCount() > before; }));
        const auto asked = reader.typesAskedPatiently();
        EXPECT_EQ(asked.types, c.types);
        EXPECT_EQ(asked.unanswered, c.unanswered);
        EXPECT_EQ(owner.targetsAsked(), 1);
    }
}

// An owner that must not be asked again while it answers (XWayland's bridge in weston fails so) is
// asked one request at a time, even after a read of it was given up, and for its targets once per
// copy.
TEST_F(X11ClipboardTest, AnOwnerIsAskedOneRequestAtATimeAndForItsTargetsOncePerCopy) {
    X11ClipboardPasteboard reader(nullptr, {.readTimeout = 1000ms});
    const auto before = pasteboard_->changeCount();
    const std::string html = "<p>answered in turn</p>";
    ChunkedX11Owner owner({"UTF8_STRING", "text/html"}, bytesOf(html), 8, 0ms, 3500ms);
    ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > before; }));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reader.types(), (Types{"text/plain;charset=utf-8", "text/html"}));
    // The first answer comes after the read's wait: given up, while the owner goes on answering it.
    EXPECT_EQ(reader.data(PasteboardTypes::plainTextUTF8), std::nullopt);
    std::optional<std::string> read;
    EXPECT_TRUE(eventually([&] { return (read = reader.string("text/html")).has_value(); }, 30s));
    EXPECT_EQ(read, html);
    EXPECT_FALSE(reader.isConcealed());
    EXPECT_EQ(owner.targetsAsked(), 1);

    const auto again = pasteboard_->changeCount();
    owner.copyAgain();
    ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > again; }));
    for (int i = 0; i < 3; ++i) reader.types();
    EXPECT_EQ(reader.string(PasteboardTypes::plainTextUTF8), html);
    EXPECT_EQ(owner.targetsAsked(), 2) << "asked for its targets more than once for one copy";
    EXPECT_EQ(owner.overlaps(), 0) << "asked while it still answered another request";
}

// A huge offer under several names of one kind is asked for once: the others would only be as
// large again.
TEST_F(X11ClipboardTest, AnOfferOverTheCapIsReadOnceWhateverNamesItIsOfferedUnder) {
    X11ClipboardPasteboard small(nullptr, {.readTimeout = 2000ms,
                                           .readDeadline = 5000ms,
                                           .readDeadlinePer4MiB = 1000ms,
                                           .maxReadBytes = 64 * 1024});
    struct Case {
        Types offered;
        std::vector<std::string_view> asked;
    };
    const std::vector<Case> cases{
        {{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"},
         {PasteboardTypes::plainTextUTF8, PasteboardTypes::plainText}},
        {{"image/png", "image/jpeg", "image/tiff"}, {PasteboardTypes::png, PasteboardTypes::jpeg, PasteboardTypes::tiff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.front());
        const auto before = small.changeCount();
        ChunkedX11Owner owner(c.offered, patternBytes(1024 * 1024), 60 * 1024, 0ms);
        ASSERT_TRUE(eventually([&] { return small.changeCount() > before; }));
        for (const auto type : c.asked) EXPECT_EQ(small.data(type), std::nullopt) << type;
        EXPECT_EQ(owner.requested().size(), 1u) << "read again under another name";
    }
}

// An owner offering thousands of targets: a bounded list is read, the known types offered last
// among them, and the copy's text is read as ever.
TEST_F(X11ClipboardTest, AnOwnerOfferingThousandsOfTargetsGivesABoundedListWithTheKnownOnes) {
    Types offered;
    for (int i = 0; i < 5000; ++i) offered.push_back("application/x-junk-" + std::to_string(i));
    offered.push_back("text/html");
    offered.push_back("UTF8_STRING");
    const auto before = pasteboard_->changeCount();
    ChunkedX11Owner owner(offered, bytesOf("many targets, one text"), 1024, 0ms);
    ASSERT_TRUE(eventually([&] { return pasteboard_->changeCount() > before; }));
    const auto types = pasteboard_->types();
    EXPECT_EQ(types.size(), X11ClipboardTargets::maxTypes);
    EXPECT_EQ(std::count(types.begin(), types.end(), "text/html"), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), "text/plain;charset=utf-8"), 1);
    EXPECT_EQ(pasteboard_->string(PasteboardTypes::plainTextUTF8), "many targets, one text");
}

TEST(X11ClipboardTargetsTest, KeepsABoundedNumberOfTargetsTheKnownOnesFirst) {
    Types targets;
    for (int i = 0; i < 100000; ++i) targets.push_back("application/x-junk-" + std::to_string(i));
    targets.push_back("bad\x01name");
    targets.push_back("bad\x7Fname");
    targets.push_back("\xFF\xFEnot-utf-8");
    targets.push_back("UTF8_STRING");
    targets.push_back("text/html");
    targets.push_back("x-kde-passwordManagerHint");
    targets.push_back("application/x-junk-7");
    const auto types = X11ClipboardTargets::typesFromTargets(targets);
    ASSERT_EQ(types.size(), X11ClipboardTargets::maxTypes);
    // In the owner's order: the other types that had room, then the known ones offered last.
    EXPECT_EQ(types.front(), "application/x-junk-0");
    EXPECT_EQ(types[X11ClipboardTargets::maxTypes - 4], "application/x-junk-252");
    EXPECT_EQ(Types(types.end() - 3, types.end()),
              (Types{"text/plain;charset=utf-8", "text/html", "x-kde-passwordManagerHint"}));
    EXPECT_EQ(std::count(types.begin(), types.end(), "application/x-junk-7"), 1);

    // Names that are not printable text are dropped whatever their number.
    EXPECT_EQ(X11ClipboardTargets::typesFromTargets({"bad\x01name", "tab\tname", "\xC3(", "text/html"}), Types{"text/html"});
}

// Text in a charset other than UTF-8 (or in no valid encoding at all) is read as UTF-8 text
// all the same: decoded by the charset its target names, undecodable bytes as U+FFFD.
TEST(X11ClipboardTargetsTest, TextIsDecodedByTheCharsetItsTargetNames) {
    struct Case {
        std::string target;
        std::optional<std::string> charset;
        std::string sent;
        std::string text;
    };
    const std::vector<Case> cases{
        {"UTF8_STRING", "UTF-8", "\xFF\xFE" "abc", "\uFFFD\uFFFD" "abc"},
        {"UTF8_STRING", "UTF-8", "d\u00E9j\u00E0 vu", "d\u00E9j\u00E0 vu"},
        {"STRING", "ISO-8859-1", "caf\xE9", "caf\u00E9"},
        {"text/plain;charset=ISO-8859-15", "ISO-8859-15", "\xA4" "5", "\u20AC" "5"},
        {"text/plain;charset=\"windows-1252\"", "windows-1252", "\x93quoted\x94", "\u201Cquoted\u201D"},
        {"text/plain;charset=utf-8", "utf-8", "half \xC3", "half \uFFFD"},
        {"text/plain;charset=no-such-charset", "no-such-charset", "caf\xE9", "caf\uFFFD"},
        {"text/plain", std::nullopt, "caf\xE9", "caf\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(X11ClipboardTargets::charsetOf(c.target), c.charset);
        EXPECT_EQ(X11ClipboardTargets::textAsUTF8(c.target, bytesOf(c.sent)), bytesOf(c.text));
    }
    // Plain text offered only in another charset is still plain text, read through that target last.
    EXPECT_EQ(X11ClipboardTargets::typesFromTargets({"TARGETS", "text/plain;charset=iso-8859-1"}),
              (Types{"text/plain", "text/plain;charset=iso-8859-1"}));
    EXPECT_EQ(X11ClipboardTargets::typesFromTargets({"UTF8_STRING", "text/plain;charset=iso-8859-1"}),
              (Types{"text/plain;charset=utf-8", "text/plain;charset=iso-8859-1"}));
    EXPECT_EQ(X11ClipboardTargets::targetsForType("text/plain", {"UTF8_STRING", "text/plain;charset=iso-8859-1"}),
              (Types{"text/plain", "STRING", "text/plain;charset=iso-8859-1"}));
}

TEST_F(X11ClipboardTest, TextInAnotherEncodingIsReadAsUTF8Text) {
    struct Copy {
        std::string target;
        std::string sent;
        std::string_view type;
        std::string text;
    };
    const std::vector<Copy> copies{
        {"UTF8_STRING", "\xFF\xFE" "abc", PasteboardTypes::plainTextUTF8, "\uFFFD\uFFFD" "abc"},
        {"STRING", "caf\xE9", PasteboardTypes::plainText, "caf\u00E9"},
        {"text/plain;charset=iso-8859-1", "cr\xE8me", PasteboardTypes::plainText, "cr\u00E8me"},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.target);
        copyWithXclip(copy.target, bytesOf(copy.sent));
        const auto types = pasteboard_->types();
        EXPECT_NE(std::find(types.begin(), types.end(), copy.type), types.end());
        EXPECT_EQ(pasteboard_->data(copy.type), bytesOf(copy.text));
        EXPECT_EQ(pasteboard_->string(copy.type), copy.text);
    }
}

// Whose content stands: ours after our write, another program's after xclip's copy. Our own
// write is handed back as written, a promised form as its promise, made by no one.
TEST_F(X11ClipboardTest, TellsOurOwnContentFromAnotherProgramsCopy) {
    std::atomic<int> made{0};
    auto promise = std::make_shared<PromisedBytes>([&made] {
        ++made;
        return std::optional<Bytes>(bytesOf("picture"));
    });
    pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")}, {"image/png", {}, promise}});
    EXPECT_TRUE(pasteboard_->contentIsFromThisProgram());
    const auto own = pasteboard_->ownWrite();
    ASSERT_TRUE(own.has_value());
    ASSERT_EQ(own->size(), 2u);
    EXPECT_EQ((*own)[0].data, bytesOf("ours"));
    EXPECT_EQ((*own)[1].promised, promise);
    EXPECT_EQ(made.load(), 0);
    copyWithXclip("UTF8_STRING", bytesOf("theirs"));
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
    EXPECT_FALSE(pasteboard_->ownWrite().has_value());
    EXPECT_EQ(made.load(), 0);
}

// A copy made in one of the application's own windows (Qt's clipboard, on the application's
// own connection) is ours, though this adapter did not write it; clearing the clipboard takes it
// from Qt, however soon after the copy it comes (within the millisecond, the server's clock gives
// both takes the same time).
TEST_F(X11ClipboardTest, ACopyInTheApplicationsOwnWindowIsOurs) {
    pasteboard_.reset();
    int argc = 1;
    char name[] = "velmora-tests";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    pasteboard_ = std::make_unique<X11ClipboardPasteboard>();
    copyWithXclip("UTF8_STRING", bytesOf("theirs"));
    EXPECT_FALSE(pasteboard_->contentIsFromThisProgram());
    const auto before = pasteboard_->changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("typed in our own field"));
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return pasteboard_->changeCount() > before;
    }));
    EXPECT_TRUE(pasteboard_->contentIsFromThisProgram());
    // Qt must see that it no longer owns the selection, or it hands it to a clipboard manager as it goes.
    pasteboard_->clearContents();
    EXPECT_TRUE(eventually([] {
        QCoreApplication::processEvents();
        return !QGuiApplication::clipboard()->ownsClipboard();
    }));
    for (int copy = 0; copy < 20; ++copy) {
        QGuiApplication::clipboard()->setText(QStringLiteral("typed again, %1").arg(copy));
        ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
        pasteboard_->clearContents();
        ASSERT_TRUE(eventually([] {
            QCoreApplication::processEvents();
            return !QGuiApplication::clipboard()->ownsClipboard();
        })) << "Qt still owns copy " << copy << " after the clipboard was cleared";
    }
    pasteboard_.reset();
}

TEST(PasteboardTypesTest, MapsMimeTypesAndContentTypesBothWays) {
    EXPECT_EQ(PasteboardTypes::contentType("text/plain;charset=utf-8"), "public.utf8-plain-text");
    EXPECT_EQ(PasteboardTypes::contentType("x-special/gnome-copied-files"), "public.file-url");
    EXPECT_EQ(PasteboardTypes::contentType("image/webp"), "org.webmproject.webp");
    EXPECT_EQ(PasteboardTypes::contentType("application/x-unknown"), std::nullopt);
    EXPECT_EQ(PasteboardTypes::mimeType("public.file-url"), "text/uri-list") << "the preferred MIME type comes first";
    EXPECT_EQ(PasteboardTypes::mimeType("public.url-name"), "text/x-moz-url");
    EXPECT_EQ(PasteboardTypes::mimeType("com.apple.cocoa.pasteboard.color"), "application/x-color");
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// The capture side on the real clipboard: the poller sees each copy of another
// application once, and extraction reads it as the right kind of clip, from the copy read off
// the main thread as a capture pass reads it as from the clipboard itself.
TEST_F(X11ClipboardTest, CaptureSeesEachCopyOnceAndExtractsIt) {
    ManualExecutor executor;
    ClipboardObserverAsync observer(*pasteboard_, executor, executor.clock(), [] { return true; });
    int changes = 0;
    observer.startObserving([&changes]() -> Task<void> {
        ++changes;
        co_return;
    });
    executor.runUntilIdle();
    auto settings = UserDefaults::makeInMemory();
    QtImageCodec codec;
    PasteboardExtractor::Environment environment;
    environment.pasteboard = pasteboard_.get();
    environment.codec = &codec;
    environment.settings = settings.get();
    environment.passwordRuleDefaults = settings.get();
    PasteboardExtractor extractor(environment);
    CapturePassPasteboard pass(*pasteboard_);
    environment.pasteboard = &pass;
    PasteboardExtractor fromReading(environment);

    const auto picture = folder_ / "picture.png";
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "png"));
    std::ifstream in(picture, std::ios::binary);
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    struct Copy {
        std::string type;
        Bytes bytes;
        ClipboardContentType kind;
    };
    const std::vector<Copy> copies{
        {"UTF8_STRING", bytesOf("meeting notes"), ClipboardContentType::text},
        {"text/html", bytesOf("<p>rich</p>"), ClipboardContentType::html},
        {"image/png", png, ClipboardContentType::image},
        {"text/uri-list", bytesOf("file://" + picture.string() + "\r\n"), ClipboardContentType::file},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.type);
        const int before = changes;
        copyWithXclip(copy.type, copy.bytes);
        ASSERT_TRUE(eventually([&] {
            executor.advance(100ms);
            return changes > before;
        }));
        executor.advance(1s);
        EXPECT_EQ(changes, before + 1) << "each copy is handed on once";

        std::optional<CopySourceCandidates> candidates;
        std::optional<CaptureDropPolicy::Withholding> withheld;
        CaptureScreening screening;
        const auto data = extractor.extractClipboardData(candidates, withheld, screening);
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->contentTypes.contains(copy.kind));

        std::optional<CapturePassReading> reading;
        std::thread reader(
            [&] { reading = PasteboardExtractor::readForExtraction(*pasteboard_, extractor.fileReadCap()); });
        reader.join();
        ASSERT_TRUE(reading);
        const auto hold = pass.hold(std::move(*reading));
        const auto read = fromReading.extractClipboardData(candidates, withheld, screening);
        pass.release(hold);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->encode(), data->encode());
    }
    // The copied file is an image file: its bytes are the clip's image.
    std::optional<CopySourceCandidates> candidates;
    std::optional<CaptureDropPolicy::Withholding> withheld;
    CaptureScreening screening;
    EXPECT_EQ(extractor.extractClipboardData(candidates, withheld, screening)->image, png);

    const auto own = pasteboard_->write({{"text/plain;charset=utf-8", bytesOf("ours")}});
    observer.adoptSelfWrite(own);
    const int before = changes;
    executor.advance(2s);
    EXPECT_EQ(changes, before) << "our own write is not handed on";
    observer.stopObserving();
}

} // namespace
} // namespace velmora
