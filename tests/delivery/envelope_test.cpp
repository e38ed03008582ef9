#include <gtest/gtest.h>

#include "delivery/envelope.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

MessageDraft Fields(std::string from, std::string to, std::string cc = "", std::string bcc = "") {
    MessageDraft fields;
    fields.sourcePath = "/pages/news.html";
    fields.subject = "News";
    fields.from = std::move(from);
    fields.to = std::move(to);
    fields.cc = std::move(cc);
    fields.bcc = std::move(bcc);
    return fields;
}

TEST(SendFieldChecks, RunInOrderAndNameTheFieldToFill) {
    struct Case {
        std::string source, from, to;
        std::optional<SendField> field;
        bool empty;
        std::string text;
    };
    const Case cases[] = {
        // Every field missing: the source is asked for first.
        {"", "", "", SendField::SourceFile, true, "Please choose a HTML file."},
        {"/p.html", "", "", SendField::MailFrom, true, "Please enter mail \"From\"."},
        {"/p.html", "me@x.test", "", SendField::MailTo, true, "Please enter mail \"To\"."},
        // A To without any address passes here: "nobody left" reports it later.
        {"/p.html", "me@x.test", ",;", std::nullopt, false, ""},
        // A From text without an address, even when To is also useless.
        {"/p.html", " <> ; , ", "you@x.test", SendField::MailFrom, false, "Please enter mail \"From\"."},
        {"/p.html", "\"Me\" <>", "", SendField::MailTo, true, "Please enter mail \"To\"."},
        {"/p.html", "me@x.test", "you@x.test", std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        MessageDraft fields = Fields(c.from, c.to);
        fields.sourcePath = c.source;
        const Result<void, FieldProblem> checked = CheckSendFields(fields);
        SCOPED_TRACE(c.source + " | " + c.from + " | " + c.to);
        ASSERT_EQ(!checked, c.field.has_value());
        if (checked) continue;
        EXPECT_EQ(checked.error().cause.field, *c.field);
        EXPECT_EQ(checked.error().cause.empty, c.empty);
        EXPECT_EQ(checked.error().text, c.text);
        // The envelope gives the same answer and builds nothing.
        const Result<BuiltEnvelope, SendRefusal> envelope = BuildEnvelope(fields, "");
        ASSERT_FALSE(envelope);
        ASSERT_TRUE(envelope.error().cause.field);
        EXPECT_EQ(envelope.error().cause.field->field, *c.field);
        EXPECT_EQ(envelope.error().text, c.text);
    }
}

TEST(Envelope, SenderAndRecipientsThroughOneSkipSet) {
    TempDir dir;
    // Lines as the session writes them; one with a trailing blank and one in
    // upper case never match a parsed address.
    const std::string sent = dir.Write("SentEmails.txt", "b@x.test\r\nc@x.test \r\nD@X.TEST\r\ne@x.test\r\n");
    struct Case {
        std::string name;
        MessageDraft fields;
        std::string skipped;  // the file whose addresses are left out
        std::string sender;
        AddressList recipients;
    };
    const Case cases[] = {
        {"the first From address is the sender, its duplicates do not matter",
         Fields("Second <second@x.test>, first@x.test; second@x.test", "a@x.test"),
         "",
         "second@x.test",
         {"a@x.test"}},
        {"To, then Cc, then Bcc; a repeat in other letter case goes at its first place",
         Fields("me@x.test", "Ann <A@X.test>, b@x.test", "c@x.test; a@x.test", "B@x.TEST, d@x.test, C@X.TEST"),
         "",
         "me@x.test",
         {"a@x.test", "b@x.test", "c@x.test", "d@x.test"}},
        {"the sender is a recipient like any other", Fields("me@x.test", "Me@X.test"), "", "me@x.test", {"me@x.test"}},
        {"addresses of the sent file are left out in every field",
         Fields("me@x.test", "a@x.test, B@x.test", "c@x.test, d@x.test", "e@x.test, f@x.test"),
         sent,
         "me@x.test",
         {"a@x.test", "c@x.test", "d@x.test", "f@x.test"}},
        {"a missing sent file leaves nothing out",
         Fields("me@x.test", "b@x.test"),
         dir.File("missing.txt"),
         "me@x.test",
         {"b@x.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<BuiltEnvelope, SendRefusal> result = BuildEnvelope(c.fields, c.skipped);
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_FALSE(result->nobodyLeft);
        EXPECT_EQ(result->envelope.senderAddress, c.sender);
        EXPECT_EQ(result->envelope.recipientList, c.recipients);
    }
}

TEST(Envelope, NobodyLeftWhenEverythingWasSentOrNoAddressIsUsable) {
    TempDir dir;
    const std::string sent = dir.Write("SentEmails.txt", "a@x.test\r\nb@x.test\r\n");
    const std::pair<MessageDraft, std::string> cases[] = {
        {Fields("me@x.test", "A@x.test", "", "b@X.TEST; a@x.test"), sent},
        {Fields("me@x.test", ", ;", "<>", " "), ""},
    };
    for (const auto& [fields, skipped] : cases) {
        const Result<BuiltEnvelope, SendRefusal> result = BuildEnvelope(fields, skipped);
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_TRUE(result->nobodyLeft);
        EXPECT_TRUE(result->envelope.recipientList.empty());
    }
    EXPECT_EQ(kNobodyLeftText,
              "The email has been sent to all recipients successfully at the last time.\n\n"
              "If you need to send the same email again, please check off the skip option on Options.");
}

}  // namespace
}  // namespace quillpost::test
