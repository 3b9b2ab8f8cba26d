/*
 * Compares the printed emergency kit with its expected wording, then reads the account address,
 * Secret Key and Recovery Key back out of kits, hand-written texts and PDF pages. The same
 * constants feed both directions, so a change to the layout that the extraction cannot follow
 * shows up in the round trip. For PDFs a fake reader supplies page texts and links, and text from
 * the pages takes precedence over links. The last test puts a kit on an in-memory pasteboard and
 * checks the marks that go with a secret.
 */
#include "core/account/keys/AccountSecretClipboardWrite.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Credentials = EmergencyKitDocument::ExtractedCredentials;

// This constant and the grouped one below hold the same 64 hexadecimal digits and must be changed
// together: the kit prints the grouped form and extraction returns the unbroken lower-case one.
const std::string recoveryHex = "00112233445566778899aabbccddeeff0123456789abcdef0011223344556677";
const std::string recoveryGrouped = "0011 2233 4455 6677 8899 aabb ccdd eeff 0123 4567 89ab cdef 0011 2233 4455 6677";
const std::string secretKey = "V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRST";
// March 5, 2026 at 3:07 PM UTC.
const Date generatedAt = Date::fromTimeIntervalSince1970(1772723220);

// Line breaks go between lines only, so {"a", "b"} gives "a\nb". The expected kits therefore also
// state that the text does not end with a line break.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

TEST(EmergencyKitDocumentTest, KitWithMasterPasswordLineForLine) {
    // The address appears twice, in the Account line and in step 2 of the instructions, so both
    // places are covered by one comparison.
    const std::vector<std::string> expected{
        "VELMORA EMERGENCY KIT",
        "=====================",
        "",
        "Account: alice@example.com",
        "Generated: March 5, 2026 at 3:07 PM UTC",
        "",
        "SECRET KEY",
        "----------",
        secretKey,
        "",
        "RECOVERY KEY",
        "------------",
        recoveryGrouped,
        "",
        "ON A NEW COMPUTER",
        "-----------------",
        "Sign in with your email, the Secret Key above and your master password. A computer you have",
        "signed in on before asks only for the password.",
        "",
        "WHAT THIS IS",
        "------------",
        "This Recovery Key opens your encrypted Velmora vault if you forget your master password,",
        "including when none of your computers still has your account key. Velmora never holds this Recovery",
        "Key or your master password, so it can't reset your master password or recover your data for you.",
        "",
        "HOW TO USE IT",
        "-------------",
        "1. Open Velmora, enter your account email to sign in, then choose \"Forgot password?\".",
        "2. Enter the one-time code sent to alice@example.com.",
        "3. Enter the Recovery Key exactly as printed above (spaces are ignored).",
        "4. Choose a new master password.",
        "",
        "Keep this document somewhere safe and private \u2014 anyone who has both this Recovery Key and",
        "access to your account email can reset your master password. It will not be shown again.",
    };
    // The address is passed with leading spaces and a trailing line break, which must be trimmed
    // before it is printed; otherwise the Account line and step 2 would break.
    EXPECT_EQ(EmergencyKitDocument::plainText(recoveryHex, "  alice@example.com\n", generatedAt, true, secretKey),
              joinedLines(expected));
}

TEST(EmergencyKitDocumentTest, KitWithoutMasterPasswordLineForLine) {
    // Without a master password the explanation, the steps and the closing warning all change,
    // since the Recovery Key then opens the vault after a provider sign-in instead of resetting a
    // password.
    const std::vector<std::string> expected{
        "VELMORA EMERGENCY KIT",
        "=====================",
        "",
        "Account: (unavailable)",
        "Generated: March 5, 2026 at 3:07 PM UTC",
        "",
        "RECOVERY KEY",
        "------------",
        recoveryGrouped,
        "",
        "WHAT THIS IS",
        "------------",
        "Your Velmora account has no master password. Signing in with Apple, GitHub or Google proves",
        "who you are, but it can't open your encrypted vault on its own. This Recovery Key can, including",
        "when none of your computers still has your account key. Velmora never holds",
        "this Recovery Key, so it can't recover your data for you.",
        "",
        "HOW TO USE IT",
        "-------------",
        "1. Open Velmora and sign in with the same Apple, GitHub or Google account you signed up with.",
        "   (If you signed up with Apple, use a version of Velmora that offers Sign in with Apple.)",
        "2. When Velmora shows \"Unlock your vault\", enter the Recovery Key exactly as printed above",
        "   (spaces are ignored).",
        "",
        "Keep this document somewhere safe and private \u2014 anyone who has both this Recovery Key and a way",
        "to sign in to your account can open your vault. It will not be shown again.",
    };
    // An address of spaces only counts as none and prints as (unavailable). The absent Secret Key
    // removes its own section and the one about a new computer.
    EXPECT_EQ(EmergencyKitDocument::plainText(recoveryHex, "   ", generatedAt, false, std::nullopt),
              joinedLines(expected));
}

TEST(EmergencyKitDocumentTest, SectionsDependOnTheSecretKeyAndTheAddress) {
    // No address: the e-mail phrase takes its place.
    const std::string unnamed = EmergencyKitDocument::plainText(recoveryHex, " ", generatedAt, true, std::nullopt);
    // The line breaks on both sides make this match the whole line, not just part of a longer one.
    EXPECT_NE(unnamed.find("\n2. Enter the one-time code sent to your account email.\n"), std::string::npos);
    // No Secret Key: no SECRET KEY and no ON A NEW COMPUTER section; one empty line after the key.
    EXPECT_EQ(unnamed.find("SECRET KEY"), std::string::npos);
    EXPECT_EQ(unnamed.find("ON A NEW COMPUTER"), std::string::npos);
    EXPECT_NE(unnamed.find(recoveryGrouped + "\n\nWHAT THIS IS\n"), std::string::npos);
    // An empty Secret Key prints no section, but its presence still brings ON A NEW COMPUTER.
    const std::string empty = EmergencyKitDocument::plainText(recoveryHex, "a@b.c", generatedAt, true, "");
    // The search is for capitals, so it finds the heading only. The section on a new computer
    // still mentions "Secret Key" in mixed case and does not disturb the check.
    EXPECT_EQ(empty.find("SECRET KEY"), std::string::npos);
    // An empty string and nullopt are different inputs here: the first keeps the new-computer
    // section, the second drops it.
    EXPECT_NE(empty.find(recoveryGrouped + "\n\nON A NEW COMPUTER\n"), std::string::npos);
    EXPECT_FALSE(empty.ends_with("\n"));
}

TEST(EmergencyKitDocumentTest, GroupsInFours) {
    EXPECT_EQ(EmergencyKitDocument::grouped(recoveryHex), recoveryGrouped);
    // 64 digits make 16 groups with 15 spaces between them, hence 79 characters.
    EXPECT_EQ(EmergencyKitDocument::grouped(recoveryHex).size(), 79u);
    // A length that is no multiple of four leaves a shorter last group, with no padding and no
    // space after it.
    EXPECT_EQ(EmergencyKitDocument::grouped("0123456789"), "0123 4567 89");
    EXPECT_EQ(EmergencyKitDocument::grouped(""), "");
}

TEST(EmergencyKitDocumentTest, KitTextRoundTripsThroughExtraction) {
    // The Secret Key is passed in both rounds and must be found in both, so its section depends on
    // the key being given and not on the password flag.
    for (const bool hasPassword : {true, false}) {
        const std::string kit =
            EmergencyKitDocument::plainText(recoveryHex, " alice@example.com ", generatedAt, hasPassword, secretKey);
        // What comes back is the trimmed address and the Recovery Key without its spaces, not the
        // text as printed.
        EXPECT_EQ(EmergencyKitDocument::extractCredentials(kit),
                  (Credentials{"alice@example.com", secretKey, recoveryHex}));
    }
}

TEST(EmergencyKitDocumentTest, ExtractsFromHandWrittenTexts) {
    struct Case {
        const char* name;
        std::string text;
        Credentials expected;
    };
    const std::string lowerKey = "v1-wamhex-234567-89abc-defgh-jklmn-pqrst";
    // Breaks fall between groups of four, once as CR LF, the way a key may look after being copied
    // from wrapped text.
    const std::string brokenRecovery =
        "0011 2233 4455 6677\n8899 aabb ccdd eeff\r\n0123 4567 89ab cdef\n0011 2233 4455 6677";
    // Address candidates without an @ are passed over and the search goes on: "(unavailable)",
    // "no-at-sign" and "nobody" all lose to a later line. An address may follow its heading after
    // an empty line and is trimmed. Hyphens matter in opposite ways: the Secret Key needs them,
    // while a Recovery Key written with them is not recognised. Where a grouped and an unbroken
    // Recovery Key both occur, the grouped one wins even though it stands before the heading. An
    // expected {} means that none of the three values was found.
    const std::vector<Case> cases{
        {"unavailable account, then a heading",
         "Account: (unavailable)\nAccount: no-at-sign\nEMAIL ADDRESS\n\n  bob@example.org \n",
         {"bob@example.org", std::nullopt, std::nullopt}},
        {"heading followed by a line without @",
         "EMAIL ADDRESS\nnobody\nAccount: carol@example.net",
         {"carol@example.net", std::nullopt, std::nullopt}},
        {"lower-case Secret Key is upper-cased", "key: " + lowerKey, {std::nullopt, secretKey, std::nullopt}},
        {"Secret Key without hyphens is not found", "V1WAMHEX23456789ABCDEFGHJKLMNPQRST", {}},
        {"Recovery Key broken over lines",
         "RECOVERY KEY\n" + brokenRecovery,
         {std::nullopt, std::nullopt, recoveryHex}},
        {"Recovery Key with hyphens is not found",
         "RECOVERY KEY\n0011-2233-4455-6677-8899-aabb-ccdd-eeff-0123-4567-89ab-cdef-0011-2233-4455-6677",
         {}},
        {"unbroken upper-case Recovery Key",
         "key " + std::string("00112233445566778899AABBCCDDEEFF") + "0123456789ABCDEF0011223344556677",
         {std::nullopt, std::nullopt, recoveryHex}},
        {"grouped key before the heading wins over an unbroken one after it",
         recoveryGrouped + "\nRECOVERY KEY\n" + std::string(64, 'f'),
         {std::nullopt, std::nullopt, recoveryHex}},
        {"nothing", "hello", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(EmergencyKitDocument::extractCredentials(c.text), c.expected) << c.name;
}

// Ignores the bytes it is given and returns whatever the test stored. A nullopt result says that
// the data is no PDF, which is different from a list of pages without text.
class FakeKitReader : public EmergencyKitPDFReader {
public:
    std::optional<std::vector<Page>> result;
    std::optional<std::vector<Page>> pages(const Bytes&) const override { return result; }
};

TEST(EmergencyKitDocumentTest, ExtractsFromAKitPDF) {
    // These bytes hold no address or key, so anything extracted with page results set must come
    // from the reader.
    const Bytes data{'%', 'P', 'D', 'F'};
    FakeKitReader reader;
    // No page text: the address and the Secret Key come from the add-account link.
    reader.result = std::vector<EmergencyKitPDFReader::Page>{
        {std::nullopt, {"https://example.com/?email=x@y.z", "velmora://other?email=x@y.z"}},
        {std::string(),
         {"VELMORA://Add-Account?email=%20dana@example.com%20&key=" +
          std::string("v1-wamhex-234567-89abc-defgh-jklmn-pqrst")}},
        {std::nullopt, {"velmora://add-account?email=late@example.com"}},
    };
    // The web link and the velmora link with another host are skipped. Scheme and host match in
    // any letter case, %20 is decoded and trimmed away, and the key is upper-cased. The link on
    // the third page comes too late to replace the first match. No Recovery Key is expected, as
    // the links carry none.
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(data, &reader),
              (Credentials{"dana@example.com", secretKey, std::nullopt}));

    // Page texts are joined and read first; the link fills only what they lack.
    reader.result = std::vector<EmergencyKitPDFReader::Page>{
        {"EMAIL ADDRESS\nerin@example.com", {"velmora://add-account?email=link@example.com&key=V1-LINK"}},
        {"RECOVERY KEY\n" + recoveryGrouped, {}},
    };
    // The address comes from the first page's text and beats the one in the link, and the Recovery
    // Key comes from the second page. V1-LINK is accepted although it lacks the full shape of a
    // Secret Key, so a link's key is not held to that shape.
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(data, &reader),
              (Credentials{"erin@example.com", "V1-LINK", recoveryHex}));

    // No PDF: the data is read as text, UTF-8 or else ISO Latin 1.
    reader.result = std::nullopt;
    const std::string kit = EmergencyKitDocument::plainText(recoveryHex, "f@example.com", generatedAt, true, secretKey);
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(Bytes(kit.begin(), kit.end()), &reader),
              (Credentials{"f@example.com", secretKey, recoveryHex}));
    // 0xE9 followed by @ is not valid UTF-8, so the bytes are read as ISO Latin 1, where 0xE9 is
    // é. The result is UTF-8 again. This call also shows that a null reader is allowed.
    const Bytes latin1{'A', 'c', 'c', 'o', 'u', 'n', 't', ':', ' ', 0xE9, '@', 'x', '.', 'y'};
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(latin1, nullptr).email, "\u00E9@x.y");
    // Data that is neither a PDF nor meaningful text gives empty credentials instead of an
    // exception.
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(Bytes{0xFF, 0x00, 0x13}, &reader), Credentials{});
}

TEST(AccountSecretClipboardWriteTest, WritesConcealedTransientTextAndAsksForTheClear) {
    MemoryPasteboard pasteboard;
    const std::string kit = EmergencyKitDocument::plainText(recoveryHex, "a@b.c", generatedAt, true, secretKey);
    const AccountSecretClipboardWrite write = AccountSecretClipboardWrite::forSecret(kit);
    EXPECT_TRUE(write.concealed);
    // Only the request to clear is checked; the text is still on the pasteboard after writeTo.
    EXPECT_TRUE(write.clearsAfterDelay);
    const std::int64_t before = pasteboard.changeCount();
    // The returned number is the pasteboard's change count after the write. Comparing it with a
    // later count tells whether the contents have changed since.
    const std::int64_t written = write.writeTo(pasteboard);
    EXPECT_GT(written, before);
    EXPECT_EQ(written, pasteboard.changeCount());
    // The same text must be readable under both type names, since a pasting program may ask for
    // either.
    EXPECT_EQ(pasteboard.string(PasteboardTypes::plainTextUTF8), kit);
    EXPECT_EQ(pasteboard.string(PasteboardTypes::plainText), kit);
    EXPECT_TRUE(pasteboard.isConcealed());
    EXPECT_TRUE(pasteboard.isTransient());
    // Clipboard managers that follow this KDE hint leave an entry marked "secret" out of their
    // history.
    EXPECT_EQ(pasteboard.string(PasteboardTypes::kdePasswordManagerHint), "secret");
}

} // namespace
} // namespace velmora
