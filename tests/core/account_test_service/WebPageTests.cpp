// The account website's sign-up and account-deletion pages: the forms a person fills in, what they
// change on the service, and what the pages echo back.
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

namespace velmora::testing::account_service_tests {
namespace {

// Drives the pages with plain requests and then asks the service object for the outbox code, the
// account or the schedule, so a page's claim is checked against what the service really holds.
class WebPageTests : public AccountServiceHarness {
protected:
    // Encodes the fields as a query string and names the form content type. The type matters: a
    // JSON body sent without it is answered with 400 further down.
    Reply post(const std::string& path, const httplib::Params& form) {
        return send("POST", path, httplib::detail::params_to_query_str(form), {}, "application/x-www-form-urlencoded");
    }

    // Whether the address is a confirmed user, by the identity service's own answer: an unconfirmed
    // user's sign-in code request is refused as unconfirmed.
    std::string emailCodeSignIn(const std::string& email) {
        // Asks for an e-mailed code rather than a password, because an account made on the website
        // has no password yet. The tests compare the returned word with the refusal's name for an
        // unconfirmed user, and with an empty string when the request is accepted.
        return identity("InitiateAuth",
                        {{"AuthFlow", "USER_AUTH"},
                         {"AuthParameters", {{"USERNAME", email}, {"PREFERRED_CHALLENGE", "EMAIL_OTP"}}}})
            .word();
    }
};

TEST_F(WebPageTests, SignUpTakesAnAddressThenItsCodeAndSendsTheBrowserBackToTheApp) {
    const Reply form = send("GET", "/sign-up/?from=app");
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("<form method=\"post\" action=\"/sign-up/\">"), std::string::npos) << form.body;
    EXPECT_NE(form.body.find("name=\"email\""), std::string::npos);

    // The spaces and capitals are deliberate. The echo below must be trimmed but keep its
    // capitals, while the outbox and the account are looked up in lower case.
    const Reply asked = post("/sign-up/", {{"email", " New.Person@velmora.test "}});
    ASSERT_EQ(asked.status, 200) << asked.body;
    const std::optional<std::string> code = service->lastCode("new.person@velmora.test", "signup");
    ASSERT_TRUE(code) << "the code goes to the outbox";
    // In this harness the page prints the mailed code, and it has to be the same one the outbox
    // holds.
    EXPECT_NE(asked.body.find("<code id=\"test-mail-code\">" + *code + "</code>"), std::string::npos) << asked.body;
    EXPECT_NE(asked.body.find("name=\"email\" value=\"New.Person@velmora.test\""), std::string::npos) << asked.body;
    // The account exists as soon as the code is asked for. Confirmation changes whether it can
    // sign in, not whether it has an ID.
    ASSERT_TRUE(service->accountID("new.person@velmora.test"));
    EXPECT_EQ(emailCodeSignIn("new.person@velmora.test"), "UserNotConfirmedException");

    // Sends the address as the page echoed it, capitals included, as a browser submitting that
    // form would. Confirmation therefore has to match addresses without regard to case.
    const Reply confirmed = post("/sign-up/confirm", {{"email", "New.Person@velmora.test"}, {"code", *code}});
    ASSERT_EQ(confirmed.status, 200) << confirmed.body;
    EXPECT_NE(confirmed.body.find("<meta http-equiv=\"refresh\" content=\"0; url=velmora://confirmed\">"),
              std::string::npos)
        << confirmed.body;
    // The link gives the person a way back to the app if the browser does not follow the refresh.
    EXPECT_NE(confirmed.body.find("href=\"velmora://confirmed\""), std::string::npos);
    EXPECT_EQ(emailCodeSignIn("new.person@velmora.test"), "") << "a confirmed account signs in by e-mailed code";
    EXPECT_FALSE(service->authHash(*service->accountID("new.person@velmora.test")))
        << "the account has no password until the app sets its master password";

    // The code is spent; signing up again with the address is refused.
    EXPECT_EQ(post("/sign-up/confirm", {{"email", "new.person@velmora.test"}, {"code", *code}}).status, 400);
    // The 409 depends on the account being confirmed. An address that is still unconfirmed may
    // start again and gets 200, as the next test shows.
    const Reply again = post("/sign-up/", {{"email", "new.person@velmora.test"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_NE(again.body.find("An account already uses this address"), std::string::npos);
}

TEST_F(WebPageTests, AWrongSignUpCodeIsRefusedAndTheLastAllowedMissVoidsIt) {
    ASSERT_EQ(post("/sign-up/", {{"email", "miss@velmora.test"}}).status, 200);
    const std::string code = service->lastCode("miss@velmora.test", "signup").value();
    // Picks a code sure to differ from the real one: "000000" normally, or "111111" when the
    // mailed code is itself "000000".
    const std::string wrong = code == "000000" ? "111111" : "000000";
    const int attempts = service->settings().codeAttempts;
    // Sends one miss fewer than the limit. With a limit of 5 the loop posts four wrong codes and
    // the fifth follows after it; with a limit of 1 the loop is skipped and the miss below is the
    // first.
    for (int miss = 1; miss < attempts; ++miss) {
        const Reply refused = post("/sign-up/confirm", {{"email", "miss@velmora.test"}, {"code", wrong}});
        EXPECT_EQ(refused.status, 400);
        EXPECT_NE(refused.body.find("That code is incorrect. Try again."), std::string::npos) << refused.body;
        EXPECT_EQ(refused.body.find("test-mail-code"), std::string::npos) << "a retry does not show the code again";
    }
    const Reply last = post("/sign-up/confirm", {{"email", "miss@velmora.test"}, {"code", wrong}});
    EXPECT_NE(last.body.find("Start again to get a new one"), std::string::npos) << last.body;
    // Posts the right code this time, so the 400 comes from the code having been voided and not
    // from a mismatch.
    EXPECT_EQ(post("/sign-up/confirm", {{"email", "miss@velmora.test"}, {"code", code}}).status, 400)
        << "the voided code no longer confirms";
    EXPECT_EQ(emailCodeSignIn("miss@velmora.test"), "UserNotConfirmedException");

    // Starting again mails a new code, which confirms.
    ASSERT_EQ(post("/sign-up/", {{"email", "miss@velmora.test"}}).status, 200);
    // Success here also shows that the misses against the old code are not counted against the new
    // one.
    const std::string fresh = service->lastCode("miss@velmora.test", "signup").value();
    EXPECT_EQ(post("/sign-up/confirm", {{"email", "miss@velmora.test"}, {"code", fresh}}).status, 200);
}

TEST_F(WebPageTests, WhatThePagesEchoIsEscapedAndBadInputGetsAClearError) {
    // One submission and the text its reply must contain. The two markup rows expect 200: such
    // addresses pass validation, so escaping on output is what keeps them from becoming part of
    // the page. A raw quote would end the input's value attribute early.
    struct Case {
        const char* name;
        std::string path;
        httplib::Params form;
        int status;
        std::string shown;
    } cases[] = {
        {"no address", "/sign-up/", {{"email", ""}}, 400, "Enter a valid email address."},
        {"two at signs", "/sign-up/", {{"email", "a@b@velmora.test"}}, 400, "Enter a valid email address."},
        {"a space inside", "/delete-account/", {{"email", "a b@velmora.test"}}, 400, "Enter a valid email address."},
        {"markup in the address",
         "/sign-up/",
         {{"email", "\"><script>x</script>@velmora.test"}},
         200,
         "value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;@velmora.test\""},
        {"markup in a deletion address",
         "/delete-account/",
         {{"email", "<b>@velmora.test"}},
         200,
         "If an account uses &lt;b&gt;@velmora.test, we sent a code to it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = post(c.path, c.form);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_NE(reply.body.find(c.shown), std::string::npos) << reply.body;
        EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
        // The pattern includes the at sign, so a bold tag in the page's own wording would not trip
        // it.
        EXPECT_EQ(reply.body.find("<b>@"), std::string::npos);
    }
    EXPECT_EQ(send("POST", "/sign-up/", "{\"email\":\"json@velmora.test\"}").status, 400) << "only a form is read";
    EXPECT_FALSE(service->accountID("json@velmora.test"));
}

TEST_F(WebPageTests, TheDeletionPageSchedulesTheDeletionWithTheMailedCodeOnly) {
    // The token is taken before anything is scheduled and used again at the end, where it stands
    // for a computer that was already signed in.
    const std::string token = signedInUser("leaving@velmora.test", authHashOf('c'));
    const std::string accountID = service->accountID("leaving@velmora.test").value();
    const Reply form = send("GET", "/delete-account/");
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("action=\"/delete-account/\""), std::string::npos);

    // An unknown address gets the same page, and no code is sent anywhere.
    const Reply unknown = post("/delete-account/", {{"email", "nobody@velmora.test"}});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body.find("test-mail-code"), std::string::npos);
    EXPECT_TRUE(service->outbox("nobody@velmora.test").empty());

    // The capital letter checks that this page, like sign-up, finds the account whatever the case
    // of the address.
    ASSERT_EQ(post("/delete-account/", {{"email", "Leaving@velmora.test"}}).status, 200);
    const std::string code = service->lastCode("leaving@velmora.test", "delete").value();
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(post("/delete-account/confirm", {{"email", "leaving@velmora.test"}, {"code", wrong}}).status, 400);
    // A miss must leave the schedule empty. The same code is then accepted below, so one miss must
    // not void it either.
    EXPECT_FALSE(service->scheduledDeletion(accountID));

    const Reply scheduled = post("/delete-account/confirm", {{"email", "leaving@velmora.test"}, {"code", code}});
    ASSERT_EQ(scheduled.status, 200) << scheduled.body;
    const std::optional<std::int64_t> at = service->scheduledDeletion(accountID);
    ASSERT_TRUE(at);
    // The clock is read again after the request, so a small gap is expected. With a grace of 100
    // seconds, a deletion scheduled at 1000 is due at 1100; a check at 1002 computes 1102, and the
    // difference of 2 passes.
    EXPECT_NEAR(static_cast<double>(*at),
                static_cast<double>(service->now() + service->settings().deletionGraceSeconds), 5.0);
    // The account's computers are told on their next request, of the date the page named.
    const Reply next = bearer("GET", "/rest/v1/devices", token);
    const std::string told = next.header("Velmora-Pending-Deletion");
    // Rules out an empty header first, because an empty date would let the search below match on
    // the fixed wording alone. The value "none" is what the service sends when no deletion is
    // scheduled.
    ASSERT_FALSE(told.empty() || told == "none") << next.status << " " << next.body;
    EXPECT_NE(scheduled.body.find("will be deleted on " + told), std::string::npos) << scheduled.body;
}

TEST_F(WebPageTests, TheDeletionPagesCancelSectionCancelsAScheduledDeletionWithItsOwnCode) {
    const std::string token = signedInUser("staying@velmora.test", authHashOf('d'));
    const std::string accountID = service->accountID("staying@velmora.test").value();
    const Reply form = send("GET", "/delete-account/");
    EXPECT_NE(form.body.find("<section id=\"cancel\">"), std::string::npos) << form.body;
    EXPECT_NE(form.body.find("action=\"/delete-account/cancel\""), std::string::npos) << form.body;

    ASSERT_EQ(post("/delete-account/", {{"email", "staying@velmora.test"}}).status, 200);
    // Deletion and cancellation codes are filed in the outbox under different kinds, so each
    // lookup finds the code for its own step.
    const std::string deleteCode = service->lastCode("staying@velmora.test", "delete").value();
    ASSERT_EQ(post("/delete-account/confirm", {{"email", "staying@velmora.test"}, {"code", deleteCode}}).status, 200);
    ASSERT_TRUE(service->scheduledDeletion(accountID));

    ASSERT_EQ(post("/delete-account/cancel", {{"email", "staying@velmora.test"}}).status, 200);
    const std::string cancelCode = service->lastCode("staying@velmora.test", "deletion-cancel").value();
    // The deletion's own code does not cancel.
    if (cancelCode != deleteCode) {
        // Skipped when the two codes happen to be equal, since the deletion's code would then be a
        // correct cancellation code and the 400 would not come.
        EXPECT_EQ(
            post("/delete-account/cancel/confirm", {{"email", "staying@velmora.test"}, {"code", deleteCode}}).status,
            400);
    }
    // The refused attempt leaves the deletion in place, and the cancellation code must still work
    // after it.
    EXPECT_TRUE(service->scheduledDeletion(accountID));
    const Reply cancelled =
        post("/delete-account/cancel/confirm", {{"email", "staying@velmora.test"}, {"code", cancelCode}});
    ASSERT_EQ(cancelled.status, 200);
    EXPECT_NE(cancelled.body.find("The deletion is cancelled"), std::string::npos) << cancelled.body;
    EXPECT_FALSE(service->scheduledDeletion(accountID));
    EXPECT_EQ(bearer("GET", "/rest/v1/devices", token).header("Velmora-Pending-Deletion"), "none");

    // With nothing scheduled, the page says so instead of claiming a cancellation.
    ASSERT_EQ(post("/delete-account/cancel", {{"email", "staying@velmora.test"}}).status, 200);
    // A cancellation code is mailed even though nothing is scheduled any more. The person learns
    // that on confirming, not on asking.
    const std::string again = service->lastCode("staying@velmora.test", "deletion-cancel").value();
    const Reply nothing = post("/delete-account/cancel/confirm", {{"email", "staying@velmora.test"}, {"code", again}});
    EXPECT_NE(nothing.body.find("No deletion is scheduled"), std::string::npos) << nothing.body;
}

} // namespace
} // namespace velmora::testing::account_service_tests
