/*
 * Checks the pure functions that turn pinboard data into what the detail view displays: badge,
 * toolbar, menu, members strip, header, sidebar and rows. No manager or model instance is
 * involved; inputs go in as values, with a fixed `now`, and the returned structures are compared.
 * Most tests walk a table of cases, so a new level, type or policy is covered by adding a row.
 * Clip rows share two builders, one for the item and one for the context it is drawn in.
 */
#include "app/collaboration/ActivityRowModel.hpp"
#include "app/collaboration/MemberAvatarModel.hpp"
#include "app/collaboration/PinboardDetailModel.hpp"
#include "app/collaboration/SharedItemRowModel.hpp"
#include "app/popup/list/ClipboardFormatters.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace detail_presenter_tests {

using Model = PinboardDetailModel;
using Kind = Model::ToolbarButton::Kind;
using MenuKind = Model::MenuItem::Kind;

// A fixed instant keeps relative times and ages the same on every run.
const Date now(800'000'000);

// The badge background is not a colour of its own but the label's colour at 0.2 opacity, so
// changing a level's colour changes both.
TEST(PinboardDetailPresenters, TheAccessBadgeNamesEachLevelInItsColour) {
    struct Case {
        AccessLevel level;
        const char* symbol;
        const char* label;
        DynamicColor color;
    };
    const std::vector<Case> cases{
        {AccessLevel::owner, "crown.fill", "Owner", SystemColor::purple},
        {AccessLevel::admin, "key.fill", "Administrator", SystemColor::orange},
        {AccessLevel::editor, "pencil", "Editor", SystemColor::blue},
        {AccessLevel::viewer, "eye.fill", "Viewer", SystemColor::green},
        {AccessLevel::restricted, "lock.fill", "Restricted", SystemColor::gray},
    };
    for (const auto& c : cases) {
        const auto badge = Model::accessBadge(c.level);
        EXPECT_EQ(badge.symbol, c.symbol);
        EXPECT_EQ(badge.label, c.label);
        EXPECT_EQ(badge.color, c.color);
        EXPECT_EQ(badge.background, c.color.opacity(0.2));
    }
}

// Three offers depend on the level, each with its own limit. Owner and admin get all five buttons,
// only the owner may delete the pinboard, and adding content goes down as far as editor.
TEST(PinboardDetailPresenters, TheToolbarAndMenuFollowTheStoredAccessLevel) {
    struct Case {
        AccessLevel level;
        std::vector<Kind> buttons;
        std::vector<MenuKind> menu;
        bool addContent;
    };
    const std::vector<Kind> all{Kind::activityFeed, Kind::manageMembers, Kind::share, Kind::settings, Kind::menu};
    const std::vector<Kind> few{Kind::activityFeed, Kind::share, Kind::menu};
    // The divider belongs to the delete entry: levels without that entry get neither, so their
    // menu does not end in a stray line.
    const std::vector<MenuKind> ownerMenu{MenuKind::refresh, MenuKind::copyLink, MenuKind::divider,
                                          MenuKind::deletePinboard};
    const std::vector<MenuKind> plainMenu{MenuKind::refresh, MenuKind::copyLink};
    const std::vector<Case> cases{
        {AccessLevel::owner, all, ownerMenu, true},
        {AccessLevel::admin, all, plainMenu, true},
        {AccessLevel::editor, few, plainMenu, true},
        {AccessLevel::viewer, few, plainMenu, false},
        {AccessLevel::restricted, few, plainMenu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.level)));
        std::vector<Kind> buttons;
        // The false argument means that the feed is hidden; it affects the first button's symbol,
        // which is checked at the end.
        for (const auto& button : Model::toolbarButtons(c.level, false)) buttons.push_back(button.kind);
        EXPECT_EQ(buttons, c.buttons);
        std::vector<MenuKind> menu;
        for (const auto& item : Model::toolbarMenu(c.level)) {
            menu.push_back(item.kind);
            // Copy Link is offered to no one; only deleting the pinboard is destructive.
            EXPECT_EQ(item.enabled, item.kind != MenuKind::copyLink);
            EXPECT_EQ(item.destructive, item.kind == MenuKind::deletePinboard);
        }
        EXPECT_EQ(menu, c.menu);
        EXPECT_EQ(Model::emptyState(c.level).showsAddContent, c.addContent);
    }
    const auto menu = Model::toolbarMenu(AccessLevel::owner);
    // The positions follow the owner's menu above: 0 refresh, 1 copy link, 2 divider, 3 delete.
    EXPECT_EQ(menu[1].title, "Copy Link (not yet available)");
    EXPECT_EQ(menu[1].tooltip, "Pinboard share links are not implemented yet. Nothing mints one, and copying a "
                               "plausible-looking string would be a fabricated value.");
    EXPECT_EQ(menu[3].title, "Delete Pinboard");

    const auto buttons = Model::toolbarButtons(AccessLevel::owner, false);
    // Symbol and tooltip are compared together and in order; the menu button is the one without a
    // tooltip.
    std::vector<std::pair<std::string, std::optional<std::string>>> shown;
    for (const auto& button : buttons) shown.emplace_back(button.symbol, button.tooltip);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                         {"sidebar.left", "Toggle activity feed"},
                         {"person.3", "Manage members"},
                         {"square.and.arrow.up", "Share pinboard"},
                         {"gearshape", "Pinboard settings"},
                         {"ellipsis.circle", std::nullopt}}));
    // With the feed showing, the first button changes from sidebar.left to sidebar.right.
    EXPECT_EQ(Model::toolbarButtons(AccessLevel::viewer, true).front().symbol, "sidebar.right");
}

// At most three avatars are drawn and the rest become a number: 10 members give 3 avatars and
// "+7", while exactly 3 give no overflow text. With no members the strip is hidden.
TEST(PinboardDetailPresenters, TheActiveMembersStripShowsThreeAvatarsAndCountsTheRest) {
    struct Case {
        std::size_t members;
        std::size_t avatars;
        std::optional<std::string> overflow;
    };
    const std::vector<Case> cases{{0, 0, std::nullopt}, {1, 1, std::nullopt}, {3, 3, std::nullopt},
                                  {4, 3, "+1"},         {10, 3, "+7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        std::vector<PinboardMember> members(c.members);
        // Distinct ids make the check of the first avatar meaningful, since it shows that the
        // strip keeps the order it was given.
        for (auto& member : members) member.userId = Uuid::random();
        const auto strip = Model::activeMembersStrip(members);
        EXPECT_EQ(strip.shown, c.members > 0);
        EXPECT_EQ(strip.avatars.size(), c.avatars);
        EXPECT_EQ(strip.overflowText, c.overflow);
        if (c.members > 0) {
            // The count text gives the full number, including members without an avatar.
            EXPECT_EQ(strip.countText, std::to_string(c.members) + " active now");
            EXPECT_EQ(strip.avatars.front().userId, members.front().userId);
        }
    }
}

TEST(PinboardDetailPresenters, TheHeaderShowsTheStoredStatisticsAndTheSyncOnlyOnceThereIsOne) {
    SharedPinboard pinboard;
    pinboard.name = "Recipes";
    pinboard.icon = "fork.knife";
    pinboard.color = FolderColor::green;
    pinboard.accessLevel = AccessLevel::viewer;
    pinboard.modifiedAt = now.addingTimeInterval(-7200);
    // These figures differ from the three ids set below on purpose. The header must show the
    // stored 5 and not count itemIds.
    pinboard.statistics.totalItems = 5;
    pinboard.statistics.totalMembers = 2;
    // Sizes use decimal units, so one million bytes reads "1 MB".
    pinboard.statistics.totalSize = 1'000'000;
    pinboard.itemIds = {"only", "three", "ids"};

    const auto unsynced = Model::header(pinboard, std::nullopt, now);
    EXPECT_EQ(unsynced.windowTitle, "Recipes");
    EXPECT_EQ(unsynced.windowSubtitle, "5 items \u2022 2 members");
    EXPECT_EQ(unsynced.statistics, (std::vector<PinboardStatItem>{{"doc.text", "5", "Items"},
                                                                  {"person.2", "2", "Members"},
                                                                  {"externaldrive", "1 MB", "Size"}}));
    // The expected text comes from the shared formatter, so this checks the prefix and the dates
    // passed in, not the wording of relative times.
    EXPECT_EQ(unsynced.modifiedText, "Modified " + ClipboardFormatters::namedRelativeTime(pinboard.modifiedAt, now));
    EXPECT_FALSE(unsynced.syncedText.has_value());
    EXPECT_FALSE(unsynced.description.has_value());
    EXPECT_EQ(unsynced.tileColor, color(FolderColor::green));
    EXPECT_EQ(unsynced.badge.label, "Viewer");

    // An empty description is different from none: it is passed on as an empty string, while the
    // pinboard without one gave no value above.
    pinboard.description = "";
    const Date synced = now.addingTimeInterval(-60);
    const auto header = Model::header(pinboard, synced, now);
    EXPECT_EQ(header.description, std::optional<std::string>(""));
    EXPECT_EQ(header.syncedText, "\u2022 Synced " + ClipboardFormatters::namedRelativeTime(synced, now));
}

// Loading wins over emptiness, so a pinboard with no clips yet does not flash the empty view while
// its history loads.
TEST(PinboardDetailPresenters, TheContentAreaShowsLoadingBeforeEmptinessAndTheSidebarAtMostFifty) {
    EXPECT_EQ(Model::contentArea(true, true), Model::ContentArea::loading);
    EXPECT_EQ(Model::contentArea(true, false), Model::ContentArea::loading);
    EXPECT_EQ(Model::contentArea(false, true), Model::ContentArea::empty);
    EXPECT_EQ(Model::contentArea(false, false), Model::ContentArea::list);

    // Sixty entries, one minute apart and already newest first. The sidebar takes the first fifty
    // as given, so its last row is index 49 and the ten oldest are dropped.
    std::vector<CollaborationActivity> activities(60);
    for (std::size_t i = 0; i < activities.size(); ++i) {
        activities[i].id = Uuid::random();
        // The remainder cycles through the known actions, so the feed may be longer than the list
        // of actions.
        activities[i].action = allActivityActions[i % allActivityActions.size()];
        activities[i].timestamp = now.addingTimeInterval(-static_cast<double>(i) * 60);
    }
    const auto sidebar = Model::activitySidebar(true, activities, now);
    ASSERT_EQ(sidebar.rows.size(), 50u);
    EXPECT_EQ(sidebar.rows.front().id, activities.front().id);
    EXPECT_EQ(sidebar.rows.back().id, activities[49].id);
    // A hidden sidebar has no rows even when there are activities to show.
    EXPECT_TRUE(Model::activitySidebar(false, activities, now).rows.empty());
}

// The texts are compared in full because they are what the user reads when one of these controls
// is used.
TEST(PinboardDetailPresenters, EachControlWithNothingBehindItSaysWhatIsNotAvailable) {
    using Control = Model::UnavailableControl;
    const std::vector<std::pair<Control, std::string>> cases{
        {Control::addContent, "Adding content to a pinboard is not available in this build."},
        {Control::memberManagement, "Managing members is not available in this build."},
        {Control::sharing, "Sharing a pinboard is not available in this build."},
    };
    for (const auto& [control, text] : cases) EXPECT_EQ(Model::unavailableNotice(control), text);
}

// Symbol and text depend on the action alone. Two actions may share a symbol, as unshared and a
// declined invitation do, and then the text tells them apart.
TEST(PinboardDetailRows, AnActivityRowShowsTheActionsSymbolTextAndTime) {
    struct Case {
        ActivityAction action;
        const char* symbol;
        const char* text;
    };
    const std::vector<Case> cases{
        {ActivityAction::created, "plus.circle", "Created"},
        {ActivityAction::unshared, "xmark.circle", "Unshared"},
        {ActivityAction::invitationDeclined, "xmark.circle", "Invitation Declined"},
        {ActivityAction::memberRoleChanged, "person.badge.key", "Role Changed"},
        {ActivityAction::reactionAdded, "heart", "Reaction Added"},
    };
    for (const auto& c : cases) {
        CollaborationActivity activity;
        activity.id = Uuid::random();
        activity.action = c.action;
        activity.timestamp = now.addingTimeInterval(-86'400);
        // Details are filled in to show that they do not reach the row: the expected text stays
        // the plain action name.
        activity.details = {{"name", "never shown"}};
        const auto row = ActivityRowModel::of(activity, now);
        EXPECT_EQ(row.id, activity.id);
        EXPECT_EQ(row.symbol, c.symbol);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.timeText, ClipboardFormatters::namedRelativeTime(activity.timestamp, now));
    }
}

// The letter is a constant of the type and not taken from the member, so differing ids and roles
// must make no difference; the user id is what distinguishes one avatar from another.
TEST(PinboardDetailRows, EveryAvatarShowsTheSameLetterOnBlue) {
    for (PinboardRole role : {PinboardRole::owner, PinboardRole::viewer, PinboardRole::guest}) {
        PinboardMember member;
        member.userId = Uuid::random();
        member.role = role;
        const auto avatar = MemberAvatarModel::of(member);
        EXPECT_EQ(avatar.userId, member.userId);
        EXPECT_EQ(MemberAvatarModel::letter, "U");
        EXPECT_EQ(avatar.fill, SystemColor::blue);
    }
}

// A plain clip, five minutes old, one million bytes and not secure. Tests change just the property
// they are about.
VelmoraItem rowClip(std::string content, ClipboardContentTypeSet types = {ClipboardContentType::text}) {
    VelmoraItem item;
    item.id = "clip";
    item.content = std::move(content);
    item.contentTypes = types;
    item.timestamp = now.addingTimeInterval(-300);
    item.size = 1'000'000;
    item.isSecure = false;
    return item;
}

SharedItemRowModel::Context context(ColorScheme scheme = ColorScheme::light,
                                    SecretRedactionPolicy policy = SecretRedactionPolicy::redactPreview) {
    SharedItemRowModel::Context c;
    c.colorScheme = scheme;
    c.now = now;
    c.redactionPolicy = policy;
    // Replaces the sensitivity check with a plain word search, so a test decides the answer by the
    // content it writes.
    c.looksSensitive = [](const std::string&, std::string_view content) {
        return content.find("sensitive") != std::string_view::npos;
    };
    return c;
}

// The colour scheme matters only for a selected row, whose mark is white in light mode and has its
// own fixed colour in dark mode. An unselected row uses the same secondary label colour in both.
TEST(PinboardDetailRows, TheSelectionMarkFollowsTheSelectionAndTheColourScheme) {
    struct Case {
        bool selected;
        ColorScheme scheme;
        const char* symbol;
        DynamicColor color;
    };
    const std::vector<Case> cases{
        {true, ColorScheme::dark, "checkmark.circle.fill", DynamicColor::fixed(SharedItemRowModel::selectedMarkDark)},
        {true, ColorScheme::light, "checkmark.circle.fill", DynamicColor::fixed(RGBAColor::whiteColor())},
        {false, ColorScheme::dark, "circle", SystemColor::secondaryLabel},
        {false, ColorScheme::light, "circle", SystemColor::secondaryLabel},
    };
    for (const auto& c : cases) {
        const auto row = SharedItemRowModel::of(rowClip("hello"), c.selected, context(c.scheme));
        EXPECT_EQ(row.selectionSymbol, c.symbol);
        EXPECT_EQ(row.selectionColor, c.color);
    }
}

// A clip can have several types, but the row shows one symbol. The set's own order decides: image
// and text together give the text symbol, although image is written first. An empty set falls back
// to "doc".
TEST(PinboardDetailRows, TheTypeSymbolIsTheFirstTypesOrDocForNone) {
    using Type = ClipboardContentType;
    struct Case {
        ClipboardContentTypeSet types;
        const char* symbol;
    };
    const std::vector<Case> cases{
        {{}, "doc"},           {{Type::text}, "doc.text"},        {{Type::rtf}, "doc.richtext"},
        {{Type::richText}, "doc.richtext"}, {{Type::webLink}, "link"}, {{Type::url}, "link"},
        {{Type::code}, "curlybraces"},      {{Type::unknown}, "questionmark.square"},
        {{Type::image, Type::text}, "doc.text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SharedItemRowModel::of(rowClip("x", c.types), false, context()).typeSymbol, c.symbol);
    }
}

// The count is put before a fixed word, so one view reads "1 views"; code that compares this text
// must expect that.
TEST(PinboardDetailRows, TheDetailLineAndViewsCountAreWrittenAsGiven) {
    struct Case {
        std::int64_t accessCount;
        bool pinned;
        const char* views;
    };
    const std::vector<Case> cases{{0, false, "0 views"}, {1, true, "1 views"}, {42, false, "42 views"}};
    for (const auto& c : cases) {
        VelmoraItem item = rowClip("hello");
        item.accessCount = c.accessCount;
        item.isPinned = c.pinned;
        const auto row = SharedItemRowModel::of(item, false, context());
        EXPECT_EQ(row.viewsText, c.views);
        EXPECT_EQ(row.showsPin, c.pinned);
        EXPECT_EQ(row.sizeText, "1 MB");
        EXPECT_EQ(row.timeText, ClipboardFormatters::namedRelativeTime(item.timestamp, now));
    }
    // A timestamp one minute in the future must read the same as one from half a second ago, so a
    // clip dated ahead of the clock does not show a time to come.
    VelmoraItem later = rowClip("hello");
    later.timestamp = now.addingTimeInterval(60);
    VelmoraItem justNow = rowClip("hello");
    justNow.timestamp = now.addingTimeInterval(-0.5);
    EXPECT_EQ(SharedItemRowModel::of(later, false, context()).timeText,
              SharedItemRowModel::of(justNow, false, context()).timeText);
}

// Runs the preview's own secret detection under each policy. Redacting and not storing both mask
// the token, while flagging alone leaves the content as it is. The stubbed sensitivity check plays
// no part, because none of these contents has the word it looks for.
TEST(PinboardDetailRows, APreviewNeverShowsASecretInTheClearUnlessThePolicyOnlyFlagsIt) {
    // Assembled from a prefix and a generated body, and kept separately from the content so that
    // the preview can be searched for exactly this string.
    const std::string secret = "ghp_" + testing::checksummedBody(11);
    const std::string content = "token " + secret;
    struct Case {
        const char* name;
        std::string content;
        SecretRedactionPolicy policy;
        bool masked;
    };
    const std::vector<Case> cases{
        {"plain text", "hello world", SecretRedactionPolicy::redactPreview, false},
        {"a token, redacted", content, SecretRedactionPolicy::redactPreview, true},
        {"a token, not stored", content, SecretRedactionPolicy::doNotStore, true},
        {"a token, only flagged", content, SecretRedactionPolicy::flagOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = SharedItemRowModel::of(rowClip(c.content), false, context(ColorScheme::light, c.policy));
        EXPECT_EQ(row.preview.isMasked, c.masked);
        if (c.masked) {
            // Two checks are needed: the whole secret must be gone, and a bullet must be there to
            // show that it was masked and not merely cut off.
            EXPECT_EQ(row.preview.text.find(secret), std::string::npos);
            EXPECT_NE(row.preview.text.find("\u2022"), std::string::npos);
            // It is enough that one run is monospaced, since ordinary text such as the leading
            // word may form runs of its own.
            bool monospacedRun = false;
            for (const auto& run : row.previewRuns) monospacedRun = monospacedRun || run.monospaced;
            EXPECT_TRUE(monospacedRun);
        } else {
            EXPECT_EQ(row.preview.text, c.content);
        }
    }
}

// Either cause is enough by itself. The first case is secure with harmless content, the second is
// not secure but contains the word the stub looks for, and the third has neither and stays
// unmarked.
TEST(PinboardDetailRows, TheRowIsMarkedPrivacySensitiveWhenSecureOrSensitive) {
    struct Case {
        bool secure;
        const char* content;
        PrivacyMark expected;
    };
    const std::vector<Case> cases{
        {true, "nothing to find", PrivacyMark::privacySensitive},
        {false, "a sensitive text", PrivacyMark::privacySensitive},
        {false, "nothing to find", PrivacyMark::notPrivacySensitive},
    };
    for (const auto& c : cases) {
        VelmoraItem item = rowClip(c.content);
        item.isSecure = c.secure;
        EXPECT_EQ(SharedItemRowModel::of(item, false, context()).privacy, c.expected) << c.content;
    }
}

} // namespace detail_presenter_tests
} // namespace velmora
