#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mime/merged_message.h"
#include "mime/message_file.h"
#include "recipients/merge_list.h"
#include "tests/mime/mime_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::ReadFileBytes;

MergeList ListOf(std::string_view csv) {
    Result<MergeList> read = ReadMergeCsv(csv);
    EXPECT_TRUE(read) << read.error().text;
    return read ? *read : MergeList{};
}

std::string RenderRow(const MergedMessage& message, const MergeList& list, std::size_t index) {
    const MergeRow& row = list.rows.at(index);
    const std::string name = list.RecipientName(row);
    std::string out;
    message.Render({name, row.address, list.Fields(row)}, out);
    return out;
}

// Without fields, the message written for one recipient is byte for byte the
// one the batch writer gives for that recipient in To: the layout loses
// nothing, whatever the structure (related, alternative, mixed; text).
TEST(MergedMessage, WithoutFieldsItIsTheBatchWritersMessage) {
    const test::ScopedTimeZone utc("UTC");
    const test::TempDir dir;
    dir.Write("a.png", test::CountingBytes(5000));
    dir.Write("style.css", "body { background: url(a.png) }");
    const std::string page = dir.Write("page.html",
                                       "<html><link rel=stylesheet href=style.css><body>Hello <img src=a.png>"
                                       "</body></html>");
    const std::string text = dir.Write("body.txt", "Hello\nthere\n");
    const std::string attachment = dir.Write("report.pdf", test::CountingBytes(7000));
    const MergeList list = ListOf("name,email\nAnn Lee,ann@example.org\n");
    struct Case {
        MailType type;
        bool alternative;
        bool attach;
    };
    for (const Case& c :
         {Case{MailType::Html, false, false}, Case{MailType::Html, true, false}, Case{MailType::Html, true, true},
          Case{MailType::Html, false, true}, Case{MailType::Text, false, false}, Case{MailType::Text, false, true}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " " + std::to_string(c.alternative) +
                     std::to_string(c.attach));
        MessageDraft spec;
        spec.sourcePath = c.type == MailType::Html ? page : text;
        spec.subject = "News";
        spec.from = "Me <me@example.org>";
        spec.textAlternative = c.alternative;
        spec.bulkHeaders.listId = "news.example.org";
        spec.bulkHeaders.precedenceBulk = true;
        if (c.attach) spec.attachments = {attachment};
        spec.type = c.type;
        const Result<MergedMessage, MessageFailureCause> merged =
            MergedMessage::Prepare(spec, nullptr, test::FixedEnvironment());
        ASSERT_TRUE(merged) << merged.error().text;
        EXPECT_TRUE(merged->FieldNames().empty());

        std::unique_ptr<MessageWriter> writer = NewMessageWriter(c.type);
        writer->SetEnvironment(test::FixedEnvironment());
        writer->Draft() = spec;
        writer->Draft().to = "Ann Lee <ann@example.org>";
        writer->Output().path = dir.File("batch.eml");
        ASSERT_TRUE(writer->CreateMessage());
        EXPECT_EQ(RenderRow(*merged, list, 0), ReadFileBytes(dir.File("batch.eml")));
    }
}

// Fields in every place, read back by Python's email: each message names its
// recipient alone, greets them escaped in HTML and as they are in text, encodes
// the subject, carries their own unsubscribe link, and shares the picture part.
TEST(MergedMessage, EachRecipientGetsTheirOwnFieldsAndPythonReadsItWithoutDefects) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    const test::TempDir dir;
    dir.Write("a.png", test::CountingBytes(3000));
    MessageDraft spec;
    spec.sourcePath = dir.Write("page.html",
                                "<html><head><meta charset=utf-8></head><body><p>Dear {{name|friend}},"
                                "</p><img src=a.png><p title=\"{{company}}\">{{ company | no firm }}</p>"
                                "</body></html>");
    spec.subject = "Hello {{first_name}} \xE2\x80\x94 news";
    spec.from = "Me <me@example.org>";
    spec.to = "ignored@example.org";
    spec.cc = "ignored-too@example.org";
    spec.textAlternative = true;
    spec.bulkHeaders.unsubscribeUrl = "https://example.org/u?e={{email}}&id={{id}}";
    spec.bulkHeaders.unsubscribeMailto = "unsubscribe@example.org";
    spec.type = MailType::Html;
    const Result<MergedMessage, MessageFailureCause> merged = MergedMessage::Prepare(spec);
    ASSERT_TRUE(merged) << merged.error().text;
    EXPECT_EQ(merged->FieldNames(), (std::vector<std::string>{"first_name", "name", "company", "email", "id"}));

    const MergeList list = ListOf(
        "Email,Name,First_Name,Company,Id\n"
        "ann+x@example.org,\"Ann <&> \"\"Lee\"\"\",Ann,O'Neil & Sons,7\n"
        "bob@example.org,,J\xC3\xBCrgen,,8 9\n");
    EXPECT_EQ(UnknownMergeFieldsText(merged->FieldNames(), list.FieldNames()), "");
    const std::string first = dir.Write("1.eml", RenderRow(*merged, list, 0));
    const std::string second = dir.Write("2.eml", RenderRow(*merged, list, 1));

    const std::string script =
        "import email, email.policy, sys\n"
        "def read(path):\n"
        "    m = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)\n"
        "    assert not m.defects, m.defects\n"
        "    for part in m.walk(): assert not part.defects, part.defects\n"
        "    parts = {p.get_content_type(): p for p in m.walk()}\n"
        "    return m, parts['text/html'].get_content(), parts['text/plain'].get_content(), "
        "parts['image/png'].get_payload(decode=True)\n"
        "m1, html1, text1, png1 = read(sys.argv[1])\n"
        "m2, html2, text2, png2 = read(sys.argv[2])\n"
        "assert [(a.display_name, a.addr_spec) for a in m1['To'].addresses] == "
        "[('Ann <&> \"Lee\"', 'ann+x@example.org')], m1['To']\n"
        "assert [(a.display_name, a.addr_spec) for a in m2['To'].addresses] == "
        "[('J\\u00fcrgen', 'bob@example.org')], m2['To']\n"
        "assert m1['Cc'] is None and 'ignored' not in str(m1)\n"
        "assert m1['Subject'] == 'Hello Ann \\u2014 news', m1['Subject']\n"
        "assert m2['Subject'] == 'Hello J\\u00fcrgen \\u2014 news', m2['Subject']\n"
        "assert 'Dear Ann &lt;&amp;&gt; &quot;Lee&quot;,' in html1, html1\n"
        "assert 'title=\"O&#39;Neil &amp; Sons\">O&#39;Neil &amp; Sons<' in html1, html1\n"
        "assert 'Dear friend,' in html2 and '> no firm <' in html2, html2\n"
        "assert 'Dear Ann <&> \"Lee\",' in text1 and \"O'Neil & Sons\" in text1, text1\n"
        "assert m1['List-Unsubscribe'] == '<https://example.org/u?e=ann%2Bx%40example.org&id=7>, "
        "<mailto:unsubscribe@example.org>', m1['List-Unsubscribe']\n"
        "assert m2['List-Unsubscribe'].startswith('<https://example.org/u?e=bob%40example.org&id=8%209>')\n"
        "assert m1['List-Unsubscribe-Post'] == 'List-Unsubscribe=One-Click'\n"
        "assert m1['Message-ID'] != m2['Message-ID']\n"
        "assert png1 == png2 == open(sys.argv[3], 'rb').read()\n"
        "assert 'cid:' in html1 and 'a.png' not in html1.replace('name=\"a.png\"', '')\n"
        "print('ok')\n";
    const test::ProgramResult checked =
        test::RunProgram({"/usr/bin/python3", dir.Write("check.py", script), first, second, dir.File("a.png")});
    EXPECT_EQ(checked.exitCode, 0) << checked.output << checked.errors;
    EXPECT_EQ(checked.output, "ok\n");
}

// List-Unsubscribe-Post goes with an https link only.
TEST(MergedMessage, OneClickPostOnlyWithAnHttpsLink) {
    const test::TempDir dir;
    MessageDraft spec;
    spec.sourcePath = dir.Write("body.txt", "Hi {{name}}\n");
    spec.from = "me@example.org";
    const MergeList list = ListOf("email,name\nann@example.org,Ann\n");
    struct Case {
        std::string url, mailto;
        bool post;
    };
    for (const Case& c : {Case{"https://example.org/u?e={{email}}", "", true},
                          Case{"HTTPS://example.org/u", "u@example.org", true}, Case{"http://example.org/u", "", false},
                          Case{"", "unsubscribe+{{email}}@example.org", false}, Case{"", "", false}}) {
        SCOPED_TRACE(c.url + " " + c.mailto);
        spec.bulkHeaders.unsubscribeUrl = c.url;
        spec.bulkHeaders.unsubscribeMailto = c.mailto;
        spec.type = MailType::Text;
        const Result<MergedMessage, MessageFailureCause> merged = MergedMessage::Prepare(spec);
        ASSERT_TRUE(merged) << merged.error().text;
        const std::string message = RenderRow(*merged, list, 0);
        const std::string headers = message.substr(0, message.find("\r\n\r\n"));
        EXPECT_EQ(headers.find("\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n") != std::string::npos,
                  c.post);
        EXPECT_EQ(headers.find("\r\nList-Unsubscribe: ") != std::string::npos, !c.url.empty() || !c.mailto.empty());
        EXPECT_NE(message.find(Base64Encode("Hi Ann\r\n")), std::string::npos);
    }
}

// A page in an 8-bit charset gets values beyond ASCII as numeric references.
TEST(MergedMessage, ValuesBeyondAsciiInAnEightBitPageAreCharacterReferences) {
    const test::TempDir dir;
    MessageDraft spec;
    spec.sourcePath = dir.Write("page.html", "<meta charset=iso-8859-1><p>Gr\xFC\xDF Gott {{name}}</p>");
    spec.from = "me@example.org";
    spec.type = MailType::Html;
    const Result<MergedMessage, MessageFailureCause> merged = MergedMessage::Prepare(spec);
    ASSERT_TRUE(merged) << merged.error().text;
    const MergeList list = ListOf("email,name\nz@example.org,Zo\xC3\xAB <\xF0\x9F\x98\x80>\n");
    std::string message = RenderRow(*merged, list, 0);
    std::erase(message, '\r');
    std::erase(message, '\n');
    EXPECT_NE(message.find(Base64Encode("<meta charset=iso-8859-1><p>Gr\xFC\xDF Gott Zo&#235; &lt;&#128512;&gt;</p>")),
              std::string::npos);
}

TEST(MergedMessage, UnknownFieldsAreNamedWithTheColumns) {
    EXPECT_EQ(UnknownMergeFieldsText({"name", "email"}, {"e-mail", "name", "email"}), "");
    EXPECT_EQ(UnknownMergeFieldsText({"name", "city", "zip"}, {"email", "name"}),
              "The message uses the fields {{city}} and {{zip}}, which the list has no columns for. "
              "The list's columns: email, name.");
    EXPECT_EQ(MergedMessageFileName(7, 12000, "Ann/../x@ex ample.org"), "00007-Ann_.._x@ex_ample.org.eml");
    EXPECT_EQ(MergedMessageFileName(3, 9, "a@b.org"), "0003-a@b.org.eml");
}

TEST(MergedMessage, AMissingPageIsTheWritersFailure) {
    const test::TempDir dir;
    MessageDraft spec;
    spec.sourcePath = dir.File("gone.html");
    const Result<MergedMessage, MessageFailureCause> merged = MergedMessage::Prepare(spec);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().text.substr(0, 23), "Failed to create email.");
    EXPECT_NE(merged.error().cause.kind, MessageFailure::None);
}

}  // namespace
}  // namespace quillpost
