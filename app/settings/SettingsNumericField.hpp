#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// The rules of the settings window's numeric fields, without a screen. A field edits a draft and
// writes its setting only when it commits: on Return, when it loses keyboard focus, or when it leaves
// the view; the draft is then resolved to a value in range (text that cannot be read falls back to
// the current value) and shown again in its canonical form. No message is ever shown.

// A closed range of integers.
struct IntFieldRange {
    std::int64_t lower;
    std::int64_t upper;

    std::int64_t clamp(std::int64_t value) const { return value < lower ? lower : (value > upper ? upper : value); }
};

// A closed range of decimals.
struct DoubleFieldRange {
    double lower;
    double upper;

    double clamp(double value) const { return value < lower ? lower : (value > upper ? upper : value); }
};

// The integer field's text rules.
struct SettingsIntValue {
    // Plain decimal digits, a leading "-" for negatives, no grouping.
    static std::string format(std::int64_t value);
    // Trims white space, drops every ","; empty gives the clamped fallback; a signed base-10 integer
    // that fits 64 bits gives itself clamped; a longer signed digit string gives the largest (or with
    // a leading "-" the smallest) 64-bit integer clamped; anything else the clamped fallback.
    static std::int64_t resolveCommittedValue(std::string_view draft, std::int64_t fallback,
                                              const std::function<std::int64_t(std::int64_t)>& clamp);
    // After one optional leading sign: at least one character, all ASCII digits.
    static bool isSignedDigitsOnly(std::string_view text);
};

// The decimal field's text rules. A locale enters as its decimal separator (empty: ".").
struct SettingsDoubleValue {
    // At most four fraction digits (half to even), none when whole, no grouping, the locale's
    // separator: 30, 0.5 (0,5 with ","), 1234.5, 1.2346 for 1.23456.
    static std::string format(double value, std::string_view decimalSeparator);
    // Trims white space, drops no-break and narrow no-break spaces; empty, more than one decimal
    // point, unreadable or not-a-number text gives the fallback clamped; infinities give the bounds;
    // anything else is clamped. The value is the parsed number, not the displayed rounding.
    static double resolveCommittedValue(std::string_view draft, double fallback, DoubleFieldRange range,
                                        std::string_view decimalSeparator);
    // The text with "." as its only decimal point, or none when it has more than one.
    static std::optional<std::string> normalizeDecimalDraft(std::string_view text, std::string_view decimalSeparator);
};

// The state of one committed field. `Context` is what formatting depends on besides the value (the
// decimal separator of a decimal field; nothing for an integer field). The bound setting is read and
// written through the two functions given; it is written only by a commit whose value differs.
template <typename Value, typename Context>
class SettingsCommittedField {
public:
    using Format = std::function<std::string(const Value&, const Context&)>;
    using Resolve = std::function<Value(const std::string& draft, const Value& current, const Context&)>;

    SettingsCommittedField(std::function<Value()> read, std::function<void(Value)> write, Context context,
                           Format format, Resolve resolve)
        : read_(std::move(read)),
          write_(std::move(write)),
          context_(std::move(context)),
          format_(std::move(format)),
          resolve_(std::move(resolve)),
          draftText_(format_(read_(), context_)) {}

    const std::string& draftText() const { return draftText_; }
    bool hasUncommittedEdit() const { return hasUncommittedEdit_; }
    bool isEnabled() const { return isEnabled_; }
    const Context& context() const { return context_; }

    // The user typed: a different text becomes the draft and marks an edit.
    void edit(const std::string& text) {
        if (text == draftText_) return;
        draftText_ = text;
        hasUncommittedEdit_ = true;
    }
    // Return.
    void submit() { commitIfNeeded(); }
    // Losing focus commits; gaining it does nothing.
    void focusChanged(bool focused) {
        if (isFocused_ && !focused) commitIfNeeded();
        isFocused_ = focused;
    }
    // The setting changed elsewhere (a reset, another window): a clean field shows it.
    void boundValueChanged() { showValueIfClean(); }
    void contextChanged(Context context) {
        if (context == context_) return;
        context_ = std::move(context);
        showValueIfClean();
    }
    void appeared() { showValueIfClean(); }
    void disappeared() { commitIfNeeded(); }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }

    void commitIfNeeded() {
        if (!hasUncommittedEdit_) return;
        hasUncommittedEdit_ = false;
        const Value current = read_();
        if (!isEnabled_) {
            draftText_ = format_(current, context_);
            return;
        }
        const Value resolved = resolve_(draftText_, current, context_);
        if (!(resolved == current)) write_(resolved);
        draftText_ = format_(resolved, context_);
    }

private:
    void showValueIfClean() {
        if (!hasUncommittedEdit_) draftText_ = format_(read_(), context_);
    }

    std::function<Value()> read_;
    std::function<void(Value)> write_;
    Context context_;
    Format format_;
    Resolve resolve_;
    std::string draftText_;
    bool hasUncommittedEdit_ = false;
    bool isFocused_ = false;
    bool isEnabled_ = true;
};

// The integer field's format context: the constant 0.
using SettingsIntCommittedField = SettingsCommittedField<std::int64_t, int>;
// The decimal field's: the locale's decimal separator.
using SettingsDoubleCommittedField = SettingsCommittedField<double, std::string>;

// A committed integer field over `range`.
SettingsIntCommittedField makeIntCommittedField(std::function<std::int64_t()> read,
                                                std::function<void(std::int64_t)> write, IntFieldRange range);
// A committed decimal field over `range` in a locale with `decimalSeparator`.
SettingsDoubleCommittedField makeDoubleCommittedField(std::function<double()> read, std::function<void(double)> write,
                                                      DoubleFieldRange range, std::string decimalSeparator);

} // namespace velmora
