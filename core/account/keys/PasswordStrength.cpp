/*
 * Estimates how long guessing a password would take and turns that into a level, a time text and
 * advice. evaluate first works out bits from the kinds of characters used and the length, then
 * takes off penalties for repeats, sequences and keyboard walks, caps the figure when a user input
 * occurs in the password, and sets it to zero for a listed one. The seconds derived from the bits
 * feed levelFor and crackTimeText, and meetsFloor compares the level. The order of these steps
 * matters, since each works on the bits left by the one before.
 */
#include "core/account/keys/PasswordStrength.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace velmora {

namespace {

// The most widely used passwords, lower-case; "qwerty" is listed twice.
constexpr std::string_view commonPasswordList[] = {
    "123456",    "1234567",    "12345678",    "123456789", "1234567890", "654321",     "7654321",   "87654321",
    "987654321", "0987654321", "111111",      "1111111",   "11111111",   "000000",     "00000000",  "222222",
    "555555",    "666666",     "777777",      "888888",    "999999",     "121212",     "112233",    "123123",
    "123321",    "159753",     "147258369",   "qwerty",    "qwertyuiop", "asdfgh",     "asdfghjkl", "zxcvbn",
    "zxcvbnm",   "1qaz2wsx",   "qazwsx",      "1q2w3e4r",  "q1w2e3r4",   "1q2w3e4r5t", "qwerty123", "qwe123",
    "asdf1234",  "zaq12wsx",   "abc123",      "abcdef",    "abcd1234",   "a1b2c3",     "qweasd",    "password",
    "password1", "password12", "password123", "passw0rd",  "p@ssword",   "p@ssw0rd",   "pass123",   "passwd",
    "password!", "michael",    "jennifer",    "jessica",   "ashley",     "daniel",     "thomas",    "andrew",
    "joshua",    "matthew",    "robert",      "charlie",   "jordan",     "hunter",     "michelle",  "amanda",
    "nicole",    "anthony",    "william",     "justin",    "taylor",     "football",   "baseball",  "soccer",
    "hockey",    "basketball", "golfer",      "tennis",    "monkey",     "dragon",     "tiger",     "eagle",
    "shadow",    "bulldog",    "dolphin",     "falcon",    "sunflower",  "tulip",      "daisy",     "rose",
    "lily",      "summer",     "winter",      "autumn",    "spring",     "purple",     "orange",    "yellow",
    "silver",    "iloveyou",   "sweetheart",  "princess",  "sunshine",   "lovely",     "babygirl",  "angel",
    "cutie",     "honey",      "loveme",      "google",    "facebook",   "apple",      "microsoft", "samsung",
    "nintendo",  "pokemon",    "superman",    "batman",    "starwars",   "mustang",    "ferrari",   "porsche",
    "mercedes",  "corvette",   "harley",      "default",   "guest",      "root",       "admin",     "login",
    "admin123",  "root123",    "guest123",    "login123",  "admin1",     "welcome",    "welcome1",  "letmein",
    "master",    "secret",     "test",        "test123",   "user",       "changeme",   "access",    "trustno1",
    "freedom",   "whatever",   "qwerty1",     "hello123",  "hello",      "computer",   "internet",  "killer",
    "ninja",     "cheese",     "chocolate",   "pepper",    "ginger",     "buster",     "maggie",    "ranger",
    "123456a",   "1234qwer",   "qwertyui",    "blink182",  "football1",  "baseball1",  "iloveyou1", "monkey1",
    "dragon1",   "jordan23",   "michael1",    "superman1", "princess1",  "sunshine1",  "flower",    "butterfly",
    "purple1",   "cookie",     "pepsi",       "qwerty",
};

// Turns bits into seconds as 2^bits / 1e10, so every level moves with it: one second is reached at
// about 33.2 bits, fair at 45.0, good at 54.5 and strong at 58.1.
constexpr double guessesPerSecond = 1e10;

bool hasLongRepeat(std::string_view password) {
    const std::vector<std::string_view> characters = Text::characters(password);
    std::size_t run = 1;
    for (std::size_t i = 1; i < characters.size(); ++i) {
        // Counts equal neighbours in the password as typed, so "aaaa" is a repeat but "aAaA"
        // isn't.
        run = characters[i] == characters[i - 1] ? run + 1 : 1;
        if (run >= 4) return true;
    }
    return false;
}

// Four scalars counting up or down by one in a row ("abcd", "4321").
bool hasSequence(std::string_view lowered) {
    const std::vector<char32_t> scalars = Text::codePoints(lowered);
    if (scalars.size() < 4) return false;
    int ascending = 1;
    int descending = 1;
    for (std::size_t i = 1; i < scalars.size(); ++i) {
        // Signed arithmetic lets a downward step come out as -1; unsigned scalars would wrap
        // round.
        const auto step = static_cast<std::int64_t>(scalars[i]) - static_cast<std::int64_t>(scalars[i - 1]);
        if (step == 1) {
            ++ascending;
            // A turn restarts the other count, so "abcba" reaches three each way and isn't a
            // sequence.
            descending = 1;
        } else if (step == -1) {
            ++descending;
            ascending = 1;
        } else {
            ascending = 1;
            descending = 1;
        }
        if (ascending >= 4 || descending >= 4) return true;
    }
    return false;
}

struct CharacterPool {
    double size = 0;
    int classCount = 0;
};

// Sorts by Unicode category first, so an accented small letter counts as lower case; just what is
// neither cased letter nor decimal digit is split at 0x7F. Each kind adds its size once: "Abc1!"
// gives 26 + 26 + 10 + 33 = 95 and four classes.
CharacterPool characterPool(std::string_view password) {
    bool lower = false, upper = false, digit = false, otherUnicode = false, otherASCII = false;
    for (const char32_t scalar : Text::codePoints(password)) {
        const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(scalar)));
        if (type == U_LOWERCASE_LETTER) {
            lower = true;
        } else if (type == U_UPPERCASE_LETTER || type == U_TITLECASE_LETTER) {
            upper = true;
        } else if (type == U_DECIMAL_DIGIT_NUMBER) {
            digit = true;
        } else if (scalar > 0x7F) {
            otherUnicode = true;
        } else {
            otherASCII = true;
        }
    }
    CharacterPool pool;
    const auto add = [&pool](bool present, double size) {
        if (!present) return;
        pool.size += size;
        ++pool.classCount;
    };
    add(lower, 26);
    add(upper, 26);
    add(digit, 10);
    add(otherUnicode, 100);
    add(otherASCII, 33);
    return pool;
}

std::string crackTimeText(double seconds) {
    struct Unit {
        double below;
        double size;
        const char* name;
    };
    static constexpr Unit units[] = {
        {60, 1, "second"},
        {3'600, 60, "minute"},
        {86'400, 3'600, "hour"},
        {2'592'000, 86'400, "day"},
        {31'536'000, 2'592'000, "month"},
        {3'153'600'000, 31'536'000, "year"},
    };
    if (seconds < 1) return "instant";
    for (const Unit& unit : units) {
        // Rows rise, so the first limit above the time picks the unit, and the count is cut to a
        // whole number: 200,000 seconds lie below the day row's limit and give "2 days". From
        // 3,153,600,000 on no row fits.
        if (seconds >= unit.below) continue;
        const auto count = std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds / unit.size));
        return std::to_string(count) + " " + unit.name + (count >= 2 ? "s" : "");
    }
    return "centuries";
}

PasswordStrength::Level levelFor(double seconds) {
    using Level = PasswordStrength::Level;
    if (seconds < 1) return Level::veryWeak;
    if (seconds < 3'600) return Level::weak;
    if (seconds < 2'592'000) return Level::fair;
    if (seconds < 31'536'000) return Level::good;
    return Level::strong;
}

} // namespace

std::string_view PasswordStrength::label(Level level) {
    switch (level) {
    case Level::veryWeak:
        return "Very Weak";
    case Level::weak:
        return "Weak";
    case Level::fair:
        return "Fair";
    case Level::good:
        return "Good";
    case Level::strong:
        return "Strong";
    }
    return {};
}

std::optional<PasswordStrength::Level> PasswordStrength::level(int rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<Level>(rawValue);
}

const std::vector<std::string_view>& PasswordStrength::keyboardWalks() {
    static const std::vector<std::string_view> walks{"qwerty",  "qwertyuiop", "asdfgh", "asdfghjkl", "zxcvbn",
                                                     "zxcvbnm", "1qaz2wsx",   "qazwsx", "1q2w3e4r",  "q1w2e3r4"};
    return walks;
}

bool PasswordStrength::isCommonPassword(std::string_view lowered) {
    static const std::set<std::string_view, std::less<>> common(std::begin(commonPasswordList),
                                                                std::end(commonPasswordList));
    // Matches whole passwords, already lowered by the caller; a listed word inside a longer
    // password isn't found. The set takes the duplicate entry once.
    return common.contains(lowered);
}

PasswordStrength::Assessment PasswordStrength::evaluate(std::string_view password,
                                                        const std::vector<std::string>& userInputs) {
    // Must come before the logarithm: an empty password has pool size 0, and minus infinity times
    // length 0 isn't a number.
    if (password.empty()) return {Level::veryWeak, std::string(label(Level::veryWeak)), std::nullopt, "instant"};

    const std::string lowered = Text::lowercased(password);
    const std::size_t length = Text::characterCount(password);
    const CharacterPool pool = characterPool(password);
    double bits = std::log2(pool.size) * static_cast<double>(length);

    const bool repeat = hasLongRepeat(password);
    const bool sequence = hasSequence(lowered);
    const bool walk = std::ranges::any_of(
        keyboardWalks(), [&lowered](std::string_view walkText) { return lowered.find(walkText) != std::string::npos; });
    // The penalties add up, but several walks in one password cost 20 just once. "Qwerty2024" has
    // 62 possible characters over 10 places, about 59.5 bits, less 20 for the walk: some 80
    // seconds, hence "1 minute" and weak.
    if (repeat) bits -= 20;
    if (sequence) bits -= 15;
    if (walk) bits -= 20;
    const bool pattern = repeat || sequence || walk;
    // Short patterned passwords would go negative: "aaaa" has 18.8 bits less 20.
    bits = std::max(bits, 0.0);

    bool personal = false;
    for (const std::string& input : userInputs) {
        // Very short inputs would turn up by chance in many passwords, so they don't count.
        if (Text::characterCount(input) < 4) continue;
        if (lowered.find(Text::lowercased(input)) != std::string::npos) {
            // 40 bits are about 110 seconds, so such a password is weak at best; min leaves a
            // lower figure alone.
            bits = std::min(bits, 40.0);
            personal = true;
            break;
        }
    }

    const bool common = isCommonPassword(lowered);
    if (common) bits = 0;

    // The limit keeps the power finite for very long passwords and changes no result, as 200 bits
    // already read as centuries.
    const double seconds = std::pow(2.0, std::min(bits, 200.0)) / guessesPerSecond;
    const Level level = levelFor(seconds);

    std::optional<std::string> feedback;
    if (level != Level::strong) {
        // One reason is given, the most specific first. Twelve small letters without a pattern or
        // user input reach 56.4 bits, which is good but not strong, and get the advice to mix.
        if (common) {
            feedback = "Avoid common passwords.";
        } else if (personal) {
            feedback = "Don't include your email or name.";
        } else if (length >= 12) {
            if (pool.classCount < 3 || pattern) feedback = "Mix in more words or characters.";
        } else {
            feedback = "Use a longer password or a passphrase of a few words.";
        }
    }
    return {level, std::string(label(level)), std::move(feedback), crackTimeText(seconds)};
}

bool PasswordStrength::meetsFloor(std::string_view password, const std::vector<std::string>& userInputs) {
    // Needs an hour or more of guessing, so neither a listed password nor one holding a user input
    // of four characters or longer can pass. The comparison relies on Level rising from veryWeak
    // to strong.
    return evaluate(password, userInputs).level >= Level::fair;
}

} // namespace velmora
