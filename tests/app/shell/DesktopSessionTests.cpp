#include "app/shell/DesktopSession.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using SessionKind = DesktopSession::Kind;
using SessionClipboard = DesktopSession::Clipboard;
using SessionFacts = DesktopSession::Facts;

const std::string wlrootsProtocol = "zwlr_data_control_manager_v1";

TEST(DesktopSession, TheSessionsKindComesFromWhatItNames) {
    struct Case {
        DesktopSession::Environment environment;
        SessionKind kind;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, SessionKind::x11},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, SessionKind::wayland},
        // XWayland's DISPLAY beside the compositor's does not make it an X11 session.
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}}, SessionKind::wayland},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, SessionKind::wayland},
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, SessionKind::x11},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}, SessionKind::none},
        {{}, SessionKind::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopSession::kind(c.environment), c.kind) << ::testing::PrintToString(c.environment);
    }
}

TEST(DesktopSession, TheClipboardIsTheBestOneTheSessionOffers) {
    struct Case {
        std::string name;
        SessionFacts facts;
        std::vector<SessionClipboard> choices;
        std::string reasonWhenNone;
    };
    const std::vector<Case> cases = {
        {"sway with XWayland: the compositor's protocol, X11 behind it",
         {SessionKind::wayland, true, true, wlrootsProtocol},
         {SessionClipboard::wayland, SessionClipboard::x11},
         ""},
        {"sway without XWayland", {SessionKind::wayland, false, true, wlrootsProtocol}, {SessionClipboard::wayland}, ""},
        {"GNOME: no protocol, its clipboard mirrored into XWayland",
         {SessionKind::wayland, true, true, std::nullopt},
         {SessionClipboard::x11},
         ""},
        {"an X11 session", {SessionKind::x11, true, false, std::nullopt}, {SessionClipboard::x11}, ""},
        {"weston without XWayland: neither",
         {SessionKind::wayland, false, true, std::nullopt},
         {},
         "the Wayland compositor offers no clipboard-manager protocol and there is no X display (XWayland)"},
        {"a compositor that does not answer: its protocol counts for nothing",
         {SessionKind::wayland, false, false, wlrootsProtocol},
         {},
         "the Wayland compositor does not answer and there is no X display"},
        {"an X display that does not answer",
         {SessionKind::x11, false, false, std::nullopt},
         {},
         "the X display does not answer"},
        {"no display at all", {SessionKind::none, false, false, std::nullopt}, {}, "there is no display"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopSession::clipboardChoices(c.facts), c.choices) << c.name;
        if (c.choices.empty()) {
            EXPECT_EQ(DesktopSession::noClipboardReason(c.facts), c.reasonWhenNone) << c.name;
            // The banner then shown (GNOME without XWayland among these) does not say this desktop works.
            EXPECT_NE(DesktopSession::noClipboardMessage().find("on GNOME with XWayland"), std::string::npos) << c.name;
        }
    }
}

TEST(DesktopSession, TheLogNamesTheClipboardInOneLine) {
    EXPECT_EQ(DesktopSession::clipboardLogLine(SessionClipboard::wayland, wlrootsProtocol),
              "Clipboard: Wayland (zwlr_data_control_manager_v1)");
    EXPECT_EQ(DesktopSession::clipboardLogLine(SessionClipboard::x11, ""), "Clipboard: X11");
    EXPECT_EQ(DesktopSession::noClipboardLogLine("there is no display"), "Clipboard: none (there is no display)");
}

TEST(DesktopSession, OnlyAnX11SessionGrabsKeysSendsKeystrokesOrReadsWindowsOverX11) {
    EXPECT_TRUE(DesktopSession::usesX11Input(SessionKind::x11));
    EXPECT_TRUE(DesktopSession::readsX11Windows(SessionKind::x11));
    for (const SessionKind kind : {SessionKind::wayland, SessionKind::none}) {
        EXPECT_FALSE(DesktopSession::usesX11Input(kind));
        EXPECT_FALSE(DesktopSession::readsX11Windows(kind));
    }
}

TEST(DesktopSession, QtIsAskedForTheNativePlatformOnWaylandUnlessTheUserChoseOne) {
    struct Case {
        std::string name;
        DesktopSession::Environment environment;
        SessionFacts facts;
        std::optional<std::string> request;
    };
    const std::vector<Case> cases = {
        {"Wayland: native first, XWayland behind",
         {{"WAYLAND_DISPLAY", "wayland-1"}},
         {SessionKind::wayland, true, true, wlrootsProtocol},
         "wayland;xcb"},
        {"Wayland whose compositor does not answer: XWayland",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
         {SessionKind::wayland, true, false, std::nullopt},
         "xcb"},
        {"the user's choice stands",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM", "xcb"}},
         {SessionKind::wayland, true, true, wlrootsProtocol},
         std::nullopt},
        {"X11: Qt's own choice", {{"DISPLAY", ":0"}}, {SessionKind::x11, true, false, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopSession::qtPlatformRequest(c.environment, c.facts), c.request) << c.name;
    }
}

TEST(DesktopSession, ALaunchWithNoDisplayToOpenIsRefusedWithTheReason) {
    struct Case {
        std::string name;
        DesktopSession::Environment environment;
        SessionFacts facts;
        // A part of the refusal; empty: the launch goes on.
        std::string refusalNames;
    };
    const std::vector<Case> cases = {
        {"no display named", {}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an X display that does not answer",
         {{"DISPLAY", ":97"}},
         {SessionKind::x11, false, false, std::nullopt},
         "DISPLAY=\":97\") does not answer"},
        {"a compositor that does not answer, no XWayland",
         {{"WAYLAND_DISPLAY", "gone-0"}},
         {SessionKind::wayland, false, false, std::nullopt},
         "WAYLAND_DISPLAY=\"gone-0\") does not answer"},
        {"the user's xcb with only Wayland answering",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM", "xcb"}},
         {SessionKind::wayland, false, true, wlrootsProtocol},
         "with QT_QPA_PLATFORM=\"xcb\""},
        // The compositor answers: what is missing is the X display, not the Wayland one.
        {"the user's xcb with no XWayland",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM", "xcb"}},
         {SessionKind::wayland, false, true, wlrootsProtocol},
         "needs an X display and DISPLAY is not set"},
        {"offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
        {"minimal with options needs none either", {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, {}, ""},
        {"an X11 session", {{"DISPLAY", ":0"}}, {SessionKind::x11, true, false, std::nullopt}, ""},
        {"Wayland without XWayland",
         {{"WAYLAND_DISPLAY", "wayland-1"}},
         {SessionKind::wayland, false, true, std::nullopt},
         ""},
        {"Wayland whose compositor is gone but XWayland answers",
         {{"WAYLAND_DISPLAY", "gone-0"}, {"DISPLAY", ":1"}},
         {SessionKind::wayland, true, false, std::nullopt},
         ""},
        {"a list whose second platform can start",
         {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland;xcb"}},
         {SessionKind::x11, true, false, std::nullopt},
         ""},
    };
    for (const Case& c : cases) {
        const auto refusal = DesktopSession::launchRefusal(c.environment, c.facts);
        if (c.refusalNames.empty()) {
            EXPECT_EQ(refusal, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_NE(refusal->find(c.refusalNames), std::string::npos) << c.name << ": " << *refusal;
    }
}

} // namespace
} // namespace velmora
