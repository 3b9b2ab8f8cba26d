/*
 * Checks the reading of WebDAV listings: hrefs() turns the XML text into absolute URLs in document
 * order, and resolve() does the same for a single reference. Faulty input is not reported as an
 * error; hrefs() gives the entries gathered so far and resolve() gives no value.
 */
#include "app/sync/webdav/WebDAVMultistatusParser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The closing slash counts: without it a relative name would replace the last segment, and
// a.vlblob would resolve to /remote/a.vlblob.
const std::string base = "https://dav.example.com/remote/velmora/";

// Only the local name decides, so D:href, href, d:HREF and x:Href all match. Line breaks and
// blanks around the text are trimmed, and c.txt is kept too, so choosing by file extension is not
// done at this stage.
TEST(WebDAVMultistatusParserTest, HrefsOfAnyPrefixAndCaseAreCollectedInDocumentOrder) {
    const std::string body = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:"><D:response><D:href>/remote/velmora/</D:href></D:response>
<response xmlns="DAV:"><href>a.vlblob</href></response>
<d:response xmlns:d="DAV:"><d:HREF>
   /remote/velmora/b.vlblob
</d:HREF></d:response>
<x:response xmlns:x="DAV:"><x:Href>https://dav.example.com/remote/velmora/c.txt</x:Href></x:response>
</D:multistatus>)";
    EXPECT_EQ(WebDAVMultistatusParser::hrefs(body, base),
              (std::vector<std::string>{
                  "https://dav.example.com/remote/velmora/", "https://dav.example.com/remote/velmora/a.vlblob",
                  "https://dav.example.com/remote/velmora/b.vlblob", "https://dav.example.com/remote/velmora/c.txt"}));
}

// An href left empty (its text only in CDATA) does not parse as a reference and is skipped too.
TEST(WebDAVMultistatusParserTest, CDATATextIsNotCollectedAndUnparsableHrefsAreSkipped) {
    // The raw space makes the second href invalid as a URL, yet the one after it is still
    // collected: a bad entry is passed over and does not end the reading.
    const std::string body = R"(<m><href><![CDATA[/remote/velmora/hidden.vlblob]]></href>)"
                             R"(<href>has space.vlblob</href><href>/ok.vlblob</href></m>)";
    EXPECT_EQ(WebDAVMultistatusParser::hrefs(body, base),
              (std::vector<std::string>{"https://dav.example.com/ok.vlblob"}));
}

// In the second case the wrong closing tag </n> is the fault, so two.vlblob is lost although it is
// well formed itself. Text that is no XML gives an empty list.
TEST(WebDAVMultistatusParserTest, AMalformedBodyGivesWhatCameBeforeTheFault) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"<m><href>one.vlblob</href><href>two.vlblob</href><broken", {base + "one.vlblob", base + "two.vlblob"}},
        {"<m><href>one.vlblob</href></n><href>two.vlblob</href></m>", {base + "one.vlblob"}},
        {"not xml at all", {}},
        {"", {}},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(WebDAVMultistatusParser::hrefs(body, base), expected) << body;
    }
}

TEST(WebDAVMultistatusParserTest, ADocumentTypeStopsTheReadingSoNoEntityIsExpanded) {
    const std::string body = R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY x "/leak.vlblob">]>)"
                             R"(<m><href>&x;</href><href>a.vlblob</href></m>)";
    // Even a.vlblob, which uses no entity, is missing, because reading ends at the document type,
    // ahead of the first element.
    EXPECT_TRUE(WebDAVMultistatusParser::hrefs(body, base).empty());
}

// Resolution follows the usual URL rules: a leading slash replaces the path, two slashes replace
// the host as well, and dot segments are folded, so ./sub/../b.vlblob ends as b.vlblob in the
// collection. Results may lie outside the collection, on another host or under another scheme;
// resolve() does not restrict them.
TEST(WebDAVMultistatusParserTest, ReferencesResolveAgainstTheCollection) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a.vlblob", "https://dav.example.com/remote/velmora/a.vlblob"},
        {"/other/a.vlblob", "https://dav.example.com/other/a.vlblob"},
        {"../a.vlblob", "https://dav.example.com/remote/a.vlblob"},
        {"./sub/../b.vlblob", "https://dav.example.com/remote/velmora/b.vlblob"},
        {"//evil.example/a.vlblob", "https://evil.example/a.vlblob"},
        {"http://dav.example.com/remote/velmora/a.vlblob", "http://dav.example.com/remote/velmora/a.vlblob"},
    };
    for (const auto& [reference, expected] : cases) {
        EXPECT_EQ(WebDAVMultistatusParser::resolve(base, reference), expected) << reference;
    }
    EXPECT_EQ(WebDAVMultistatusParser::resolve(base, ""), std::nullopt);
    // A base that is no URL yields no value even for a good reference, and nothing is thrown.
    EXPECT_EQ(WebDAVMultistatusParser::resolve("not a url", "a"), std::nullopt);
}

} // namespace
} // namespace velmora
