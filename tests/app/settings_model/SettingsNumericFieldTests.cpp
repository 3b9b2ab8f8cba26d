#include "app/settings/SettingsNumericField.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace velmora {
namespace {

// One integer field over 1…100 holding `value`, committed with Return after typing `typed`.
struct IntFieldOutcome {
    std::int64_t value;
    std::string shown;
    int writes;
};

IntFieldOutcome commitIntDraft(std::int64_t start, const std::string& typed) {
    std::int64_t value = start;
    int writes = 0;
    auto field = makeIntCommittedField([&] { return value; },
                                       [&](std::int64_t v) {
                                           value = v;
                                           ++writes;
                                       },
                                       IntFieldRange{1, 100});
    field.edit(typed);
    field.submit();
    return {value, field.draftText(), writes};
}

TEST(SettingsIntFieldCommit, TypedTextResolvesAsTheTableSays) {
    struct Case {
        std::string typed;
        std::int64_t value;
    };
    const std::string nines(20, '9');
    const Case cases[] = {
        {"", 10},
        {"-", 10},
        {"+", 10},
        {"abc", 10},
        {"1.5", 10},
        {"1e3", 10},
        {"12 34", 10},
        {"\u0664\u0662", 10}, // 42 in Arabic-Indic digits
        {"+-5", 10},
        {"  42 \n", 42},
        {"\u00A042\u00A0", 42},
        {"\u202842\u2028", 42}, // line separators
        {"\u202942\u2029", 42}, // paragraph separators
        {"\u3000\u008542\u2029\n", 42},
        {"0042", 42},
        {"+7", 7},
        {"1,5", 15},
        {"1,000", 100},
        {"-5", 1},
        {"0", 1},
        {"250", 100},
        {nines, 100},
        {"-" + nines, 1},
    };
    for (const auto& c : cases) {
        const auto outcome = commitIntDraft(10, c.typed);
        EXPECT_EQ(outcome.value, c.value) << '"' << c.typed << '"';
        EXPECT_EQ(outcome.shown, std::to_string(c.value)) << '"' << c.typed << '"';
        EXPECT_EQ(outcome.writes, c.value == 10 ? 0 : 1) << "written only when it changes: \"" << c.typed << '"';
    }
}

TEST(SettingsIntFieldCommit, AnUnreadableDraftBringsAnOutOfRangeValueToItsBound) {
    EXPECT_EQ(commitIntDraft(500, "abc").value, 100);
    EXPECT_EQ(SettingsIntValue::resolveCommittedValue("abc", 500, [](std::int64_t v) { return v; }), 500);
    const auto unclamped = [](std::int64_t v) { return v; };
    EXPECT_EQ(SettingsIntValue::resolveCommittedValue(std::string(25, '9'), 0, unclamped),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(SettingsIntValue::resolveCommittedValue("-" + std::string(25, '9'), 0, unclamped),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(SettingsIntValue::format(-42), "-42");
    EXPECT_EQ(SettingsIntValue::format(1234567), "1234567");
}

TEST(SettingsCommittedFieldEvents, OnlyACommitWritesAndADisabledFieldDiscardsTheEdit) {
    std::int64_t value = 10;
    int writes = 0;
    auto field = makeIntCommittedField([&] { return value; },
                                       [&](std::int64_t v) {
                                           value = v;
                                           ++writes;
                                       },
                                       IntFieldRange{1, 100});
    EXPECT_EQ(field.draftText(), "10");

    // Typing writes nothing; gaining focus does nothing; losing it commits.
    field.focusChanged(true);
    field.edit("42");
    EXPECT_TRUE(field.hasUncommittedEdit());
    EXPECT_EQ(value, 10);
    field.focusChanged(false);
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(field.hasUncommittedEdit());

    // A change from elsewhere shows while clean, and waits while editing.
    value = 20;
    field.boundValueChanged();
    EXPECT_EQ(field.draftText(), "20");
    field.edit("33");
    value = 25;
    field.boundValueChanged();
    EXPECT_EQ(field.draftText(), "33");
    field.disappeared();
    EXPECT_EQ(value, 33) << "leaving the view commits";

    // Disabled before the commit: the edit is discarded.
    field.edit("42");
    field.setEnabled(false);
    field.submit();
    EXPECT_EQ(value, 33);
    EXPECT_EQ(field.draftText(), "33");
    EXPECT_EQ(writes, 2);

    // Typing the same text is no edit.
    field.setEnabled(true);
    field.edit("33");
    EXPECT_FALSE(field.hasUncommittedEdit());
}

TEST(SettingsDoubleFieldCommit, TypedTextResolvesAsTheTableSays) {
    struct Case {
        const char* separator;
        std::string typed;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {".", "1.5", 1.5, "1.5"},
        {".", "1,5", 1.5, "1.5"},
        {".", "2.25", 2.25, "2.25"},
        {".", "0.1", 0.5, "0.5"},
        {".", "1,000.5", 30, "30"},
        {".", "1.2.3", 2, "2"},
        {".", "1,2,3", 2, "2"},
        {".", "abc", 2, "2"},
        {".", "", 2, "2"},
        {".", "1.23456", 1.23456, "1.2346"},
        {".", "1\u00A05", 15, "15"},
        {".", "1\u202F5", 15, "15"},
        {".", "inf", 30, "30"},
        {".", "-inf", 0.5, "0.5"},
        {".", "nan", 2, "2"},
        {".", "1e999", 30, "30"},
        {",", "2,5", 2.5, "2,5"},
        {",", "2.5", 2.5, "2,5"},
        {",", "1.000,5", 30, "30"},
        {",", "1\u00A05", 15, "15"},
    };
    for (const auto& c : cases) {
        double value = 2;
        auto field = makeDoubleCommittedField([&] { return value; }, [&](double v) { value = v; },
                                              DoubleFieldRange{0.5, 30}, c.separator);
        field.edit(c.typed);
        field.submit();
        EXPECT_DOUBLE_EQ(value, c.value) << c.separator << " \"" << c.typed << '"';
        EXPECT_EQ(field.draftText(), c.shown) << c.separator << " \"" << c.typed << '"';
    }
}

TEST(SettingsDoubleFieldCommit, FormattingAndALocaleChangeWhileClean) {
    EXPECT_EQ(SettingsDoubleValue::format(30, "."), "30");
    EXPECT_EQ(SettingsDoubleValue::format(1234.5, "."), "1234.5");
    EXPECT_EQ(SettingsDoubleValue::format(0.5, ","), "0,5");
    EXPECT_EQ(SettingsDoubleValue::format(0.00001, "."), "0");

    double value = 0.5;
    auto field = makeDoubleCommittedField([&] { return value; }, [&](double v) { value = v; },
                                          DoubleFieldRange{0.5, 30}, ".");
    EXPECT_EQ(field.draftText(), "0.5");
    field.contextChanged(",");
    EXPECT_EQ(field.draftText(), "0,5");
    field.edit("7");
    field.contextChanged(".");
    EXPECT_EQ(field.draftText(), "7") << "an edit in progress stays as typed";
}

TEST(SettingsDoubleFieldCommit, NormalizingADecimalDraft) {
    struct Case {
        const char* separator;
        const char* text;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {".", "1,5", "1.5"},           {".", "1,000", "1.000"},     {".", "1,000.5", "1000.5"},
        {".", "1.000,5", "1000.5"},    {".", "1,000,000", std::nullopt}, {".", "1.2.3", std::nullopt},
        {".", "12", "12"},             {".", "abc", "abc"},         {",", "1,5", "1.5"},
        {",", "1.5", "1.5"},           {",", "1.000,5", "1000.5"},  {",", "1.000.000", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsDoubleValue::normalizeDecimalDraft(c.text, c.separator), c.result)
            << c.separator << " " << c.text;
    }
}

} // namespace
} // namespace velmora
