// The rule table of the secret scanner. The table is data: its order, keywords,
// patterns, validators, groups, entropy floors, rejections and backstop flags
// decide the first finding, the confidences and the merging, so every entry is
// pinned by tests. Vendor prefixes follow each vendor's published token format;
// the key-block markers follow RFC 7468.

#include "app/security/secrets/PaymentCard.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "app/security/secrets/SocialSecurityNumber.hpp"
#include "app/security/secrets/TokenChecksum.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// One card-number gap: a single space-like separator, a tab, dot or hyphen, or two spaces.
constexpr std::string_view cardSeparator = R"re((?:[ \t.\-\x{00A0}\x{2007}\x{2009}\x{202F}]| {2}))re";
// The four-digit year stands first so that "12/2027" is read whole before "12/20" is tried. Months
// run from 1 to 12, with or without a leading zero.
constexpr std::string_view cardExpiry = R"re((?:0?[1-9]|1[0-2])/(?:\d{4}|\d{2}))re";

std::string concat(std::initializer_list<std::string_view> fragments) {
    std::string result;
    for (std::string_view fragment : fragments) result += fragment;
    return result;
}

// The card number itself: 4-4-4-4, 4-6-4 or 4-6-5 with one separator per gap, or 14 to 19 digits.
std::string cardNumberGroup() {
    // The outer parentheses capture, and rules 18 and 19 name this as group 1, so a pattern built
    // around it must not open another capturing group before it. Each gap chooses its separator
    // independently: "1234 5678-9012.3456" fits, unlike in groupedWithOneSeparator.
    const std::string_view s = cardSeparator;
    return concat({R"re((\d{4})re", s, R"re(\d{4})re", s, R"re(\d{4})re", s, R"re(\d{4}|\d{4})re", s, R"re(\d{6})re", s,
                   R"re(\d{4,5}|\d{14,19}))re"});
}

} // namespace

// The words every credential match holds; the prefixes below are built around them.
const std::string SecretScanner::GenericCredential::credentialWords =
    R"re((?i)(?:passw(?:or)?d|passphrase|secret|credential|creds|api[_.\- ]?key|access[_.\- ]?key|api[_.\- ]?token|access[_.\- ]?token|auth[_.\- ]?token|client[_.\- ]?secret|private[_.\- ]?key|contrase(?:ñ|n)a))re";
// substr(4) drops the leading "(?i)" of credentialWords, which must stay exactly those four
// characters and stay defined above, since these strings are initialized in order. A double or
// triple "=" counts as an operator only when a quote follows, so a comparison of two variables is
// passed over. No group here captures, which leaves group 1 to the value.
const std::string SecretScanner::GenericCredential::assignmentPrefix =
    R"re((?i)(?<![\w.-])[\w.-]*?)re" + credentialWords.substr(4) +
    R"re((?:[ \t\w.-]{0,20})[\s'"]{0,3}(?:=(?!=)|={2,3}(?=[ \t]*[`'"])|:{1,3}=|:|=>|\?=)[`'"\s=]{0,5})re";
// Tighter than the assignment form: at most three filler characters after the word, then "is" or
// "was" with blanks on both sides. In "secret_1 is" the filler takes "_1".
const std::string SecretScanner::GenericCredential::isPhrasePrefix =
    R"re((?i)(?<![\w.-])[\w.-]*?)re" + credentialWords.substr(4) + R"re((?:[ \t\w.-]{0,3})[ \t]+(?:is|was)[ \t]+[`'"]{0,2})re";
const std::string SecretScanner::GenericCredential::plainValue = R"re(([\w.=/+-]{12,150}))re";
// No value character is also an end character, so a run of more than 150 is not cut short at 150
// to make a match. The backslash forms are an escape written out as two characters, as in "abc\n"
// inside a quoted string.
const std::string SecretScanner::GenericCredential::plainValueEnd = R"re((?:[`'"\s;,&)\]}]|\\[nr]|$))re";
// An ampersand belongs to the value unless a name and "=" follow it, as in a query string. From
// "password=Ab1!xyz9&user=bob" the value is the eight characters "Ab1!xyz9".
const std::string SecretScanner::GenericCredential::symbolValue =
    R"re(((?:[^\s"'`&]|&(?![A-Za-z_][\w.\-]{0,64}=)){8,150}))re";
// Looks ahead without consuming. Its ampersand form must stay the same as the one symbolValue
// refuses, or a value would stop at a place this end does not accept.
const std::string SecretScanner::GenericCredential::symbolValueEnd = R"re((?=[\s"'`]|&[A-Za-z_][\w.\-]{0,64}=|$))re";

const std::vector<std::string>& SecretScanner::GenericCredential::keywords() {
    static const std::vector<std::string> list{
        "password",     "passwd",       "passphrase", "secret",      "credential",  "creds",
        "api key",      "api_key",      "apikey",     "api-key",     "access key",  "access_key",
        "api token",    "api_token",    "access token", "access_token", "auth token", "auth_token",
        "private key",  "private_key",  "client secret", "client_secret", "contraseña", "contrasena",
    };
    return list;
}

namespace {

// Names that are templates or placeholders rather than values; shared by the
// credential and the command-line rejections.
constexpr std::string_view yourOrMyName =
    R"re((?i)^(?:your|my)[_.\-]?(?:api|secret|password|key|token)(?:[_.\-]?(?:key|token|secret|here|goes|value))*$)re";
constexpr std::string_view placeholderWord =
    R"re((?i)^(?:changeme|placeholder|example|redacted|insert|dummy|sample|todo|null|none|undefined|abcdef|password123)[0-9!@#$%^&*?~_.\-;,:]*$)re";

} // namespace

// Patterns for values that are names, paths, links or placeholders. Those ending in "$" describe
// the whole value, the others just its opening. The first one means a plain value needs something
// besides letters, underscores, dots and hyphens: "database-password" fits it, "database-passw0rd"
// does not.
const std::vector<std::string>& SecretScanner::GenericCredential::rejects() {
    static const std::vector<std::string> list{
        R"re(^[A-Za-z_.-]+$)re",
        R"re(^(?:~/|\./|\.\./))re",
        R"re(^/(?:run|var|etc|home|Users|opt|usr|tmp|private|Volumes|srv|mnt|root)/)re",
        R"re((?i)^(?:x{3,}|\*+|-{3,}|\.{3,}))re",
        R"re(^(?:\$\{|<|\{\{|%\(|\$\())re",
        std::string(yourOrMyName),
        std::string(placeholderWord),
        R"re(^[\w.]+[\[\(][^\v]*[\]\)]$)re",
        R"re((?i)^(?:process\.env|os\.environ|settings|config|self|this)(?:\.[A-Za-z_]\w*)+$)re",
        R"re((?i)^(?:https?://|//|www\.))re",
        R"re(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)re",
    };
    return list;
}

// The first pattern fits any value without one of the ten symbols it lists, so "abc_12345" is
// rejected here and "abc_1234!" is not. The second fits code references without digits, such as
// "config?.secretKey!" or "item->name;", whose symbols are only syntax.
const std::vector<std::string>& SecretScanner::GenericCredential::symbolRejects() {
    static const std::vector<std::string> list{
        R"re(^[^!@#$%^&*?~]*$)re",
        R"re(^[@&*!$:]?[A-Za-z_]+(?:(?:\?\.|\.|->|::)[A-Za-z_]+)*[!?;,]*$)re",
        R"re(^(?:\$\{|\$\(|<|\{\{|%\())re",
        R"re(^\$[A-Za-z_][A-Za-z0-9_:]*[;,]?$)re",
        R"re(^%[A-Za-z_][A-Za-z0-9_]*%[;,]?$)re",
        R"re(^(?:\*{3,}|•{2,}))re",
        R"re((?i)^(?:https?://|//|www\.))re",
        R"re(^(?:/|~/|\./|\.\./|\$\{?[A-Za-z_]\w*\}?/|[A-Za-z]:\\))re",
        R"re(^[\w.+-]+@[\w-]+(?:\.[\w-]+)*\.[A-Za-z]{2,}$)re",
        R"re(^[&*]?[\w.]+[\[\(][^\v]*[\]\)][;,]?$)re",
        R"re((?i)^(?:changeme|placeholder|example|redacted|insert|dummy|sample|todo|null|none|undefined)[0-9!@#$%^&*?~_.\-;,:]*$)re",
    };
    return list;
}

// A single leading hyphen is enough, because "--token" contains "-token". The same holds for the
// password options.
const std::vector<std::string>& SecretScanner::CommandLineSecret::tokenKeywords() {
    static const std::vector<std::string> list{"-token",         "-pat",           "-api-key",  "-api_key",
                                               "-apikey",        "-client-secret", "-client_secret", "-jitconfig"};
    return list;
}

const std::vector<std::string>& SecretScanner::CommandLineSecret::passwordKeywords() {
    static const std::vector<std::string> list{"-password", "-windowslogonpassword"};
    return list;
}

// Rules 28 and 29 capture quoted text that may hold blanks, hence the prompt pattern: "enter the
// admin password" fits it. A single word of up to 15 letters is rejected, while 16 letters get
// past that entry; letters joined by dots, hyphens or underscores are rejected at any length.
const std::vector<std::string>& SecretScanner::CommandLineSecret::rejects() {
    static const std::vector<std::string> list{
        R"re(^\$(?:\{|\(|[A-Za-z_][A-Za-z0-9_:]*$))re",
        R"re(^%[A-Za-z_][A-Za-z0-9_]*%$)re",
        R"re(^\()re",
        R"re((?i)^(?:your|my|the|enter|type)(?:\s+[a-z]+){0,4}\s+(?:password|passphrase|secret|token|key|prompt|here)$)re",
        R"re(^(?:<|\{\{))re",
        R"re(^(?:\*{3,}|•{2,}))re",
        R"re((?i)^xxx[-_.x]*$)re",
        R"re(^(?:/|~/|\./|\.\./))re",
        R"re((?i)^(?:https?://|www\.))re",
        R"re(^[A-Za-z]{1,15}$)re",
        R"re(^[A-Za-z]*[_.\-][A-Za-z_.\-]*$)re",
        std::string(yourOrMyName),
        std::string(placeholderWord),
    };
    return list;
}

// Builds the 4-4-4-4 and 4-6-4 or 4-6-5 forms. The first gap is captured by name and the later
// gaps must repeat its exact text, so two spaces followed by three do not fit. Both captures carry
// the given name because group names must be unique once the alternatives are joined. The text in
// "around" sits in a lookbehind, which ICU accepts only with a bounded length; with a digit beside
// it, it keeps a match from starting or ending inside a longer row of groups.
std::string SecretScanner::CardBeside::grouping(std::string_view name, std::string_view separator,
                                                std::string_view around) {
    const std::string a = concat({name, "a"});
    const std::string b = concat({name, "b"});
    return concat({R"re((?<!\d)re", around, R"re()(?:\d{4}(?<)re", a, ">", separator, R"re()\d{4}\k<)re", a,
                   R"re(>\d{4}\k<)re", a, R"re(>\d{4})re", R"re(|\d{4}(?<)re", b, ">", separator,
                   R"re()\d{6}\k<)re", b, R"re(>\d{4,5})(?!)re", around, R"re(\d))re"});
}

// A card number with an optional expiry date before it, and after it an optional expiry date,
// three or four digits, or both, as in "1234 5678 9012 3456 12/27 123". The checksum gets group 1
// alone, so the extra digits do not spoil it. The lookbehinds refuse a start just after a digit
// and separator, or after two capitals, two digits and a blank, the way a grouped IBAN opens.
const std::string& SecretScanner::CardBeside::pattern() {
    static const std::string value = [] {
        const std::string_view s = cardSeparator;
        return concat({R"re(\b(?=\d)(?<!\d)re", s, R"re()(?<![A-Z]{2}\d{2}[ \x{00A0}]))re", "(?:", cardExpiry, "[ -])?",
                       cardNumberGroup(), "(?:", s, R"re((?:(?:\d{3,4})re", s, ")?", cardExpiry, "(?:", s,
                       R"re(\d{3,4})?|\d{3,4}))re", ")?", "(?!", s, R"re(?\d)\b)re"});
    }();
    return value;
}

// One alternative for each family of separators. The capture groups in this pattern hold
// separators, not digits, so rule 20 names no group for its checksum. The opening lookahead turns
// down places without four digits and a non-word character before the longer alternatives are
// tried, and the closing one refuses a following word character or decimal fraction.
const std::string& SecretScanner::CardBeside::groupedWithOneSeparator() {
    static const std::string value = [] {
        const std::string alternatives[] = {
            grouping("zs", R"re(\p{Zs})re", R"re(\p{Zs})re"),
            grouping("sp", R"re( {2,3}|\x{00A0} )re", R"re((?: {2}|\x{00A0} ))re"),
            grouping("tab", R"re(\t)re", R"re(\t)re"),
            grouping("dot", R"re(\.)re", R"re(\.)re"),
            grouping("dash", R"re([\-\x{2011}\x{2013}])re", R"re([\-\x{2011}\x{2013}])re"),
        };
        std::string joined;
        for (const std::string& alternative : alternatives) {
            // The bar goes between alternatives only. A leading one would add an empty
            // alternative, which could match without any card digits.
            if (!joined.empty()) joined += "|";
            joined += alternative;
        }
        return concat({R"re((?=\d{4}\W)(?<![\w])(?<![A-Z]{2}\d{2}[ \x{00A0}])(?:)re", joined, R"re()(?![\w]|\.\d))re"});
    }();
    return value;
}

namespace {

// Builds one table entry; the parts a rule does not use keep their defaults.
class RuleBuilder {
public:
    RuleBuilder(SecretKind kind, std::vector<std::string> keywords, std::string pattern) {
        rule_.kind = kind;
        rule_.keywords = std::move(keywords);
        rule_.pattern = std::move(pattern);
    }
    // A group limits the validator to that capture, as with the token body in rules 1 and 9;
    // nullopt names none. Cards and Social Security numbers set required, the two token rules do
    // not.
    RuleBuilder& checksum(SecretRule::Validator validator, std::optional<int> group, bool required) {
        rule_.checksumValidates = validator;
        rule_.checksumGroup = group;
        rule_.requireValidChecksum = required;
        return *this;
    }
    // The group number counts capturing parentheses in the pattern. Rules 28 and 29 pass 2,
    // because their group 1 is the opening quote that \1 looks for again at the end. Without an
    // entropy argument the rule has no floor.
    RuleBuilder& secret(int group, std::optional<double> minEntropy = std::nullopt,
                        std::vector<std::string> rejects = {}) {
        rule_.secretGroup = group;
        rule_.minSecretEntropy = minEntropy;
        rule_.rejectSecretPatterns = std::move(rejects);
        return *this;
    }
    RuleBuilder& backstop() {
        rule_.backstop = true;
        return *this;
    }
    // The setters return a reference to a temporary builder. This conversion copies the rule out
    // while that temporary still lives, which lets a chain of calls stand directly as a table
    // entry.
    operator SecretRule() const { return rule_; }

private:
    SecretRule rule_;
};

} // namespace

// A rule is known by its position. Candidates refers to these indices and compares a fingerprint
// of the pattern text, so inserting an entry or editing a pattern makes the affected rules fall
// back to searching the whole text, or to running without their requirement check, until index and
// fingerprint are brought up to date there.
const std::vector<SecretRule>& SecretScanner::rules() {
    static const std::vector<SecretRule> table = [] {
        using GC = GenericCredential;
        using CL = CommandLineSecret;
        using K = SecretKind;
        const auto card = PaymentCard::isValid;
        // Rules 22 to 25 are the two prefixes crossed with the two kinds of value. The fixed group
        // 1 is right only while the prefix captures nothing and the value opens the first group.
        const auto credential = [](const std::string& prefix, const std::string& value, const std::string& end,
                                   double entropy, const std::vector<std::string>& rejects) {
            return RuleBuilder(K::genericCredential, GC::keywords(), prefix + value + end).secret(1, entropy, rejects);
        };
        // Card rule 17 comes before 18 to 20 because those merge into an earlier overlapping card.
        // Rules 31 and 32 are tied to both ends of the text, so one extra word around the key or
        // password prevents a match. In rule 31 the lookaheads allow 28 characters before the
        // digit or capital they want, which covers all 29 positions.
        return std::vector<SecretRule>{
            // 0 to 14: provider tokens, in kind order.
            RuleBuilder(K::githubFineGrainedPAT, {"github_pat_"}, R"re(\bgithub_pat_[0-9A-Za-z_]{60,}\b)re"),
            RuleBuilder(K::githubToken, {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"},
                        R"re(\bgh[pousr]_([0-9A-Za-z]{36})\b)re")
                .checksum(TokenChecksum::isValid, 1, false),
            RuleBuilder(K::gitlabPAT, {"glpat-"}, R"re(\bglpat-[0-9A-Za-z_\-]{20,}\b)re"),
            RuleBuilder(K::awsAccessKeyID, {"AKIA", "AGPA", "AIDA", "AROA", "AIPA", "ANPA", "ANVA", "ASIA", "A3T"},
                        R"re(\b(?:AKIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|ASIA|A3T[A-Z0-9])[A-Z0-9]{16}\b)re"),
            RuleBuilder(K::stripeKey, {"sk_live_", "sk_test_", "rk_live_", "rk_test_"},
                        R"re(\b[sr]k_(?:live|test)_[0-9A-Za-z]{24,}\b)re"),
            RuleBuilder(K::openAIKey, {"sk-"}, R"re(\bsk-(?:proj-)?[0-9A-Za-z_\-]{20,}\b)re"),
            RuleBuilder(K::slackToken, {"xox"}, R"re(\bxox[baprse]-[0-9A-Za-z\-]{10,}\b)re"),
            RuleBuilder(
                K::slackWebhook, {"hooks.slack.com"},
                R"re((?i)\bhttps://hooks\.slack\.com/(?:services/T[0-9A-Z]+/B[0-9A-Z]+/[0-9A-Za-z]{16,}|(?:workflows|triggers)/[0-9A-Za-z/_\-]{16,}))re"),
            RuleBuilder(K::googleAPIKey, {"AIza"}, R"re(\bAIza[0-9A-Za-z_\-]{35}\b)re"),
            RuleBuilder(K::npmToken, {"npm_"}, R"re(\bnpm_([0-9A-Za-z]{36})\b)re")
                .checksum(TokenChecksum::isValid, 1, false),
            RuleBuilder(K::sendGridKey, {"SG."}, R"re(\bSG\.[A-Za-z0-9_\-]{22}\.[A-Za-z0-9_\-]{43}\b)re"),
            RuleBuilder(K::twilioAPIKey, {"SK"}, R"re(\bSK[0-9a-fA-F]{32}\b)re"),
            RuleBuilder(K::shopifyToken, {"shpat_", "shpca_", "shppa_", "shpss_"},
                        R"re(\bshp(?:at|ca|pa|ss)_[0-9a-fA-F]{32}\b)re"),
            RuleBuilder(K::velmoraSecretKey, {"V1"}, R"re((?i)\bV1(?:[\s-]?[2-9A-HJ-NP-TV-Z]){32}\b)re"),
            RuleBuilder(K::context7Key, {"ctx7sk"}, R"re(\bctx7sk[-_][0-9A-Za-z_\-]{20,})re"),
            // 15, 16: structured secrets.
            RuleBuilder(K::jwt, {"eyJ"},
                        R"re(\beyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\b)re"),
            RuleBuilder(
                K::privateKeyBlock, {"PRIVATE KEY"},
                R"re(-----BEGIN (?:[A-Z0-9 ]* )?PRIVATE KEY(?: BLOCK)?-----[\s\S]*?(?:-----END (?:[A-Z0-9 ]* )?PRIVATE KEY(?: BLOCK)?-----|$))re"),
            // 17 to 20: payment cards; 18 to 20 merge into an earlier overlapping card.
            RuleBuilder(K::paymentCard, {}, R"re(\b(?=\d)(?<![A-Z]{2}\d{2}[ \x{00A0}])\d(?:[ -]?\d){12,18}\b)re")
                .checksum(card, std::nullopt, true),
            RuleBuilder(K::paymentCard, {}, CardBeside::pattern()).checksum(card, 1, true).backstop(),
            RuleBuilder(K::paymentCard, {},
                        concat({R"re((?<!\w)(?<!\d[ -])\d{1,3}[ \-\x{00A0}\x{2007}\x{2009}\x{202F}])re",
                                cardNumberGroup(), R"re((?![ -]?\d))re"}))
                .checksum(card, 1, true)
                .secret(1)
                .backstop(),
            RuleBuilder(K::paymentCard, {}, CardBeside::groupedWithOneSeparator())
                .checksum(card, std::nullopt, true)
                .backstop(),
            // 21: Social Security numbers.
            RuleBuilder(K::ssn, {}, R"re(\b\d{3}[-\s]\d{2}[-\s]\d{4}\b)re")
                .checksum(SocialSecurityNumber::isValid, std::nullopt, true),
            // 22 to 25: values assigned to credential-named fields.
            credential(GC::assignmentPrefix, GC::plainValue, GC::plainValueEnd, 3.0, GC::rejects()),
            credential(GC::isPhrasePrefix, GC::plainValue, GC::plainValueEnd, 3.0, GC::rejects()),
            credential(GC::assignmentPrefix, GC::symbolValue, GC::symbolValueEnd, 2.0, GC::symbolRejects()),
            credential(GC::isPhrasePrefix, GC::symbolValue, GC::symbolValueEnd, 2.0, GC::symbolRejects()),
            // 26 to 30: command-line options and headers.
            RuleBuilder(
                K::commandLineToken, CL::tokenKeywords(),
                R"re((?i)(?<![\w-])--?(?:token|pat|api[-_]?key|client[-_]secret|jitconfig)(?:[ \t]*=[ \t]*|[ \t]+)["']?(?!-)([A-Za-z0-9._~+/=:\-]{8,}))re")
                .secret(1, 2.0, CL::rejects()),
            RuleBuilder(
                K::genericCredential, CL::passwordKeywords(),
                R"re((?i)(?<![\w-])--?(?:password|windowslogonpassword)(?:[ \t]*=[ \t]*|[ \t]+)["']?(?!-)([^\s"'`]{8,}))re")
                .secret(1, 2.0, CL::rejects()),
            RuleBuilder(
                K::genericCredential, CL::passwordKeywords(),
                R"re((?i)(?<![\w-])--?(?:password|windowslogonpassword)(?:[ \t]*=[ \t]*|[ \t]+)(["'])((?:(?!\1)[^\n]){8,200})\1)re")
                .secret(2, 2.0, CL::rejects()),
            RuleBuilder(
                K::genericCredential, {"convertto-securestring"},
                R"re((?i)\bConvertTo-SecureString[ \t]+(?:-[A-Za-z]+[ \t]+)*(["'])((?:(?!\1)[^\n]){8,200})\1)re")
                .secret(2, 2.0, CL::rejects()),
            RuleBuilder(
                K::authorizationHeader, {"authorization"},
                R"re((?i)\bauthorization["']?[ \t]*:[ \t]*["']?(?:bearer|basic|token)[ \t]+([A-Za-z0-9._~+/=\-]{8,}))re")
                .secret(1, 2.0, CL::rejects()),
            // 31, 32: whole texts shaped like a key or a generated password.
            RuleBuilder(K::genericHighEntropy, {},
                        R"re(\A\s{0,4}(?=[A-Z0-9]{0,28}[0-9])(?=[0-9]{0,28}[A-Z])([A-Z0-9]{29})\s{0,4}\z)re")
                .secret(1, 3.0),
            RuleBuilder(
                K::passwordShaped, {},
                R"re(\A\s{0,2}(?=[A-Za-z0-9!@#$%^&*]{12,64}\s{0,2}\z)(?=[^a-z]*[a-z])(?=[^A-Z]*[A-Z])(?=[^0-9]*[0-9])(?=.[^!@#$%^&*]*[!@#$%^&*])([A-Za-z0-9!@#$%^&*]{12,64})\s{0,2}\z)re")
                .secret(1, 2.0),
        };
    }();
    return table;
}

// Runs parallel to rules(): entry i belongs to rule i. Rules without keywords, such as the card
// rules, still add an empty list, since skipping them would shift every later index.
const std::vector<std::vector<std::string>>& SecretScanner::ruleKeywordsLowercased() {
    static const std::vector<std::vector<std::string>> lowered = [] {
        std::vector<std::vector<std::string>> result;
        for (const SecretRule& rule : rules()) {
            std::vector<std::string> keywords;
            // Keywords are stored in the case their tokens use, such as "AKIA" or "PRIVATE KEY",
            // so these copies suit a comparison with lowercased text, not with the original.
            for (const std::string& keyword : rule.keywords) keywords.push_back(Text::lowercased(keyword));
            result.push_back(std::move(keywords));
        }
        return result;
    }();
    return lowered;
}

} // namespace velmora
