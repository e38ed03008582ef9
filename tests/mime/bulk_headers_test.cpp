#include "mime/bulk_headers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillpost {
namespace {

MergeTemplate::Lookup Row(const std::map<std::string, std::string>& values) {
    return [&values](std::string_view name) -> std::optional<std::string_view> {
        const auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return std::string_view(found->second);
    };
}

TEST(BulkHeaders, LinesForOneRecipient) {
    const std::map<std::string, std::string> row = {{"email", "ann+news@x.test"}, {"id", "17"}};
    BulkHeaderOptions options;
    options.unsubscribeUrl = "https://example.org/u?e={{email}}&id={{id}}";
    options.unsubscribeMailto = "mailto:leave@example.org?subject=unsubscribe%20{{id}}";
    options.listId = "Example News <news.example.org>";
    options.replyTo = "Help Desk <help@example.org>";
    options.precedenceBulk = true;
    options.autoSubmitted = true;
    options.extraHeaders = {{"X-Campaign", "spring 2027"}};
    ASSERT_TRUE(CheckBulkHeaders(options));
    EXPECT_EQ(BulkHeaderLines(options, Row(row)),
              "List-Unsubscribe: <https://example.org/u?e=ann%2Bnews%40x.test&id=17>, "
              "<mailto:leave@example.org?subject=unsubscribe%2017>\r\n"
              "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"
              "List-Id: Example News <news.example.org>\r\n"
              "Reply-To: Help Desk <help@example.org>\r\n"
              "Precedence: bulk\r\n"
              "Auto-Submitted: auto-generated\r\n"
              "X-Campaign: spring 2027\r\n");
    EXPECT_EQ(BulkHeaderFieldNames(options), (std::vector<std::string>{"email", "id"}));
}

TEST(BulkHeaders, OneClickOnlyWithHttpsAndNothingForEmptyOptions) {
    EXPECT_EQ(BulkHeaderLines({}, Row({})), "");
    BulkHeaderOptions plain;
    plain.unsubscribeUrl = "http://example.org/u";
    EXPECT_EQ(BulkHeaderLines(plain, Row({})), "List-Unsubscribe: <http://example.org/u>\r\n");
    BulkHeaderOptions mail;
    mail.unsubscribeMailto = "leave@example.org";
    mail.listId = "news.example.org";
    EXPECT_EQ(BulkHeaderLines(mail, Row({})),
              "List-Unsubscribe: <mailto:leave@example.org>\r\nList-Id: <news.example.org>\r\n");
}

TEST(BulkHeaders, OptionsThatWouldBreakTheMessageAreRefused) {
    const auto with = [](auto change) {
        BulkHeaderOptions options;
        change(options);
        const Result<void> checked = CheckBulkHeaders(options);
        return checked ? std::nullopt : std::optional<std::string>(checked.error().text);
    };
    const struct {
        const char* name;
        std::optional<std::string> problem;
    } cases[] = {
        {"URL without a scheme", with([](auto& o) { o.unsubscribeUrl = "example.org/u"; })},
        {"javascript URL", with([](auto& o) { o.unsubscribeUrl = "javascript:alert(1)"; })},
        {"URL closing the entry", with([](auto& o) { o.unsubscribeUrl = "https://x.test/>, <https://evil.test"; })},
        {"URL with a line break", with([](auto& o) { o.unsubscribeUrl = "https://x.test/\r\nBcc: a@b.test"; })},
        {"two addresses", with([](auto& o) { o.unsubscribeMailto = "a@x.test,b@x.test@y"; })},
        {"no address", with([](auto& o) { o.unsubscribeMailto = "leave"; })},
        {"list id without a dot", with([](auto& o) { o.listId = "Name <news>"; })},
        {"list id unclosed", with([](auto& o) { o.listId = "Name <news.example.org"; })},
        {"reply-to with a line break", with([](auto& o) { o.replyTo = "a@x.test\r\nBcc: b@x.test"; })},
        {"header the program writes", with([](auto& o) {
             o.extraHeaders = {{"Message-ID", "<x@y>"}};
         })},
        {"structure header", with([](auto& o) {
             o.extraHeaders = {{"Content-Type", "text/plain"}};
         })},
        {"blind copies", with([](auto& o) {
             o.extraHeaders = {{"BCC", "a@x.test"}};
         })},
        {"name with a blank", with([](auto& o) {
             o.extraHeaders = {{"X Campaign", "1"}};
         })},
        {"value with a line break", with([](auto& o) {
             o.extraHeaders = {{"X-A", "1\nBcc: b@x.test"}};
         })},
    };
    for (const auto& test : cases) EXPECT_NE(test.problem, std::nullopt) << test.name;
}

TEST(BulkHeaders, HeaderTextSplitsAtTheFirstColon) {
    std::string name, value;
    ASSERT_TRUE(SplitHeaderText(" X-Tag :  a: b ", name, value));
    EXPECT_EQ(name, "X-Tag");
    EXPECT_EQ(value, "a: b");
    EXPECT_FALSE(SplitHeaderText("no colon", name, value));
}

}  // namespace
}  // namespace quillpost
