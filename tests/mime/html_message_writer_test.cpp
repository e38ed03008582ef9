#include "mime/html_message_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mime/message_file.h"
#include "tests/mime/mime_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using namespace std::string_literals;
using test::ReadFileBytes;
using test::TempDir;

constexpr std::time_t kNow = 1800000000;
const std::string kMain = "----=_NextPart_1234ABCD_F_BEEF_A01234567F";
const std::string kInner = "----=_NextPart_5678_F_BEEF_A01234567F";

class RecordingProgress : public ProgressTarget {
public:
    void SetRange(unsigned maximum) override { range = maximum; }
    void SetStep(int step) override { this->step = step; }
    void SetPosition(int position) override { steps = position; }
    void StepIt() override { steps += step; }

    unsigned range = 0;
    int step = 0;
    int steps = -1;
};

// Boundaries from two fixed GUIDs, a fixed date, content ids from the listed
// values and the host "testhost", and the built-in content types only.
MessageEnvironment FixedEnvironment(std::vector<int> randoms = {7, 40, 8, 50}) {
    MessageEnvironment environment;
    auto guids = std::make_shared<int>(0);
    environment.newGuid = [guids]() -> std::optional<Guid> {
        Guid guid{0x1234ABCD, 0x000F, 0xBEEF, {0xA0, 1, 2, 3, 4, 5, 6, 0x7F}};
        if ((*guids)++ > 0) guid.data1 = 0x5678 + static_cast<std::uint32_t>(*guids - 2);
        return guid;
    };
    auto next = std::make_shared<std::size_t>(0);
    environment.random = [randoms, next] { return randoms.at((*next)++ % randoms.size()); };
    environment.now = [] { return kNow; };
    environment.hostName = [] { return std::string("testhost"); };
    environment.uniqueText = [] { return std::string("1.test"); };
    environment.pauseBeforeStep = nullptr;
    environment.contentTypes = ContentTypeLookup(nullptr, nullptr);
    return environment;
}

struct Written {
    bool succeeded = false;
    std::string message;
    RecordingProgress progress;
};

Written Write(const TempDir& dir, const std::string& page, std::vector<std::string> attachments = {},
              std::string cc = {}) {
    HtmlMessageWriter writer;
    writer.SetEnvironment(FixedEnvironment());
    MessageDraft& spec = writer.Draft();
    spec.sourcePath = dir.Write("page.html", page);
    writer.Output().path = dir.File("out.eml");
    spec.attachments = std::move(attachments);
    spec.from = "Ann <ann@example.com>";
    spec.to = "bob@example.com";
    spec.cc = std::move(cc);
    spec.subject = "Hello";
    Written written;
    writer.Output().progress = &written.progress;
    written.succeeded = writer.CreateMessage().has_value();
    written.message = ReadFileBytes(writer.Output().path);
    return written;
}

std::string Headers(bool withCc) {
    return "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\n"s + (withCc ? "Cc: carol@example.com\r\n" : "") +
           "Subject: Hello\r\nDate: " + FormatDate(kNow) +
           "\r\nMessage-ID: <1.test@example.com>\r\nMIME-Version: 1.0\r\n";
}

TEST(HtmlMessageWriter, RelatedMessageByteForByte) {
    TempDir dir;
    dir.Write("a.gif", "GIF89a\x01\x00\x01\x00"s);
    const std::filesystem::path currentFolder = std::filesystem::current_path();
    Written written = Write(dir, "<html><body><IMG SRC=a.gif></body></html>\n");
    ASSERT_TRUE(written.succeeded);
    // a.gif was found beside the page without making its folder current
    EXPECT_EQ(std::filesystem::current_path(), currentFolder);
    EXPECT_EQ(written.message,
              Headers(false) + "Content-Type: multipart/related;\r\n\tboundary=\"" + kMain +
                  "\";\r\n\ttype=\"text/html\"\r\n"
                  "X-Priority: 3\r\nX-Mailer: Quillpost\r\n\r\n"
                  "This is a multi-part message in MIME format.\r\n\r\n"
                  "--" +
                  kMain +
                  "\r\n"
                  "Content-Type: text/html;\r\n\tcharset=\"iso-8859-1\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n"
                  "PGh0bWw+PGJvZHk+PElNRyBTUkM9Y2lkOjYxJDdAZXhhbXBsZS5jb20+PC9ib2R5PjwvaHRtbD4N\r\nCg==\r\n\r\n"
                  "--" +
                  kMain +
                  "\r\n"
                  "Content-Type: image/gif;\r\n\tname=\"a.gif\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-ID: <61$7@example.com>\r\n"
                  "Content-Disposition: inline;\r\n\tfilename=\"a.gif\"\r\n\r\n"
                  "R0lGODlhAQABAA==\r\n\r\n"
                  "--" +
                  kMain + "--\r\n");
    EXPECT_EQ(written.progress.range, 8u);
    EXPECT_EQ(written.progress.steps, 8);
}

TEST(HtmlMessageWriter, MixedMessageByteForByte) {
    TempDir dir;
    dir.Write("a.gif", "GIF89a\x01\x00\x01\x00"s);
    dir.Write("b.png", "\x89PNG\r\n\x1a\n"s);
    std::string note = dir.Write("note.txt", "hello");
    Written written = Write(dir,
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                            "<img src=\"a.gif\"><td background=b.png><img src=a.gif>\n",
                            {note}, "carol@example.com");
    ASSERT_TRUE(written.succeeded);
    EXPECT_EQ(written.message, Headers(true) + "Content-Type: multipart/mixed;\r\n\tboundary=\"" + kMain +
                                   "\"\r\n"
                                   "X-Priority: 3\r\nX-Mailer: Quillpost\r\n\r\n"
                                   "This is a multi-part message in MIME format.\r\n\r\n"
                                   "--" +
                                   kMain +
                                   "\r\n"
                                   "Content-Type: multipart/related;\r\n\tboundary=\"" +
                                   kInner +
                                   "\";\r\n\ttype=\"text/html\"\r\n\r\n\r\n"
                                   "--" +
                                   kInner +
                                   "\r\n"
                                   "Content-Type: text/html;\r\n\tcharset=\"utf-8\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n\r\n"
                                   "PG1ldGEgaHR0cC1lcXVpdj0iQ29udGVudC1UeXBlIiBjb250ZW50PSJ0ZXh0L2h0bWw7IGNoYXJz\r\n"
                                   "ZXQ9VVRGLTgiPg0KPGltZyBzcmM9ImNpZDoxMTkkN0BleGFtcGxlLmNvbSI+PHRkIGJhY2tncm91\r\n"
                                   "bmQ9Y2lkOjE1MSQ4QGV4YW1wbGUuY29tPjxpbWcgc3JjPWNpZDoxMTkkN0BleGFtcGxlLmNvbT4N\r\n"
                                   "Cg==\r\n\r\n"
                                   "--" +
                                   kInner +
                                   "\r\n"
                                   "Content-Type: image/gif;\r\n\tname=\"a.gif\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\nContent-ID: <119$7@example.com>\r\n"
                                   "Content-Disposition: inline;\r\n\tfilename=\"a.gif\"\r\n\r\n"
                                   "R0lGODlhAQABAA==\r\n\r\n"
                                   "--" +
                                   kInner +
                                   "\r\n"
                                   "Content-Type: image/png;\r\n\tname=\"b.png\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\nContent-ID: <151$8@example.com>\r\n"
                                   "Content-Disposition: inline;\r\n\tfilename=\"b.png\"\r\n\r\n"
                                   "iVBORw0KGgo=\r\n\r\n"
                                   "--" +
                                   kInner +
                                   "--\r\n\r\n"
                                   "--" +
                                   kMain +
                                   "\r\n"
                                   "Content-Type: text/plain;\r\n\tname=\"note.txt\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "Content-Disposition: attachment;\r\n\tfilename=\"note.txt\"\r\n\r\n"
                                   "aGVsbG8=\r\n\r\n"
                                   "--" +
                                   kMain + "--\r\n");
    EXPECT_EQ(written.progress.range, 10u);
    EXPECT_EQ(written.progress.steps, 10);
}

// Parts that cannot be written are left out; the steps still match the range.
// A page with none of the newer constructs (style sheets with url(), srcset,
// style blocks) gives the message the writer gave before it read them. The
// expected file was written by that earlier writer.
// The message the first writer gave, with the changes every message has had
// since, and nothing else: a Message-ID line; the related body's type; each
// related part inline, under its file name; content ids ending with the
// sender's domain, in the parts and in the page.
std::string WithLaterChanges(std::string message) {
    const auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
            message.replace(at, from.size(), to);
    };
    const std::string dateLine = "Date: " + FormatDate(kNow) + "\r\n";
    EXPECT_NE(message.find(dateLine), std::string::npos);
    message.insert(message.find(dateLine) + dateLine.size(), "Message-ID: <1.test@example.com>\r\n");
    const std::string related = "Content-Type: multipart/related;\r\n\tboundary=\"" + kInner + "\"\r\n";
    EXPECT_NE(message.find(related), std::string::npos);
    replaceAll(related, related.substr(0, related.size() - 2) + ";\r\n\ttype=\"text/html\"\r\n");
    // Each related part: its name line, then its Content-ID line.
    for (std::size_t at = message.find("Content-ID: <"); at != std::string::npos;
         at = message.find("Content-ID: <", at + 1)) {
        const std::size_t nameAt = message.rfind("\tname=\"", at) + 7;
        const std::string name = message.substr(nameAt, message.find('"', nameAt) - nameAt);
        const std::size_t lineEnd = message.find("\r\n", at) + 2;
        message.insert(lineEnd, "Content-Disposition: inline;\r\n\tfilename=\"" + name + "\"\r\n");
    }
    replaceAll("@testhost>", "@example.com>");
    // The page part's body, decoded, with its content ids changed the same way.
    const std::string pageStart = "charset=\"windows-1252\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::size_t bodyAt = message.find(pageStart) + pageStart.size();
    const std::size_t bodyEnd = message.find("\r\n\r\n", bodyAt);
    std::string encoded = message.substr(bodyAt, bodyEnd - bodyAt);
    std::erase(encoded, '\r');
    std::erase(encoded, '\n');
    std::string page = test::DecodeBase64(encoded).value_or("");
    for (std::size_t at = page.find("@testhost"); at != std::string::npos; at = page.find("@testhost", at))
        page.replace(at, 9, "@example.com");
    std::string lines(Base64LinesSize(page.size()), '\0');
    lines.resize(Base64EncodeLines(page.data(), page.size(), lines.data()));
    while (lines.ends_with("\r\n")) lines.resize(lines.size() - 2);
    message.replace(bodyAt, bodyEnd - bodyAt, lines);
    return message;
}

TEST(HtmlMessageWriter, ClassicPageGivesTheSameMessage) {
    TempDir dir;
    test::ScopedTimeZone zone{"UTC0"};
    const std::string fixtures = QUILLPOST_HTML_FIXTURES;
    HtmlMessageWriter writer;
    writer.SetEnvironment(FixedEnvironment());
    writer.Draft().sourcePath = fixtures + "/classic/page.html";
    writer.Output().path = dir.File("out.eml");
    writer.Draft().attachments = {fixtures + "/classic/notes.txt"};
    writer.Draft().from = "Ann <ann@example.com>";
    writer.Draft().to = "bob@example.com, carol@example.com";
    writer.Draft().subject = "Classic page";
    ASSERT_TRUE(writer.CreateMessage());
    EXPECT_EQ(ReadFileBytes(dir.File("out.eml")), WithLaterChanges(ReadFileBytes(fixtures + "/classic.eml")));
}

// Without a declaration a page that is UTF-8 beyond ASCII is declared utf-8.
TEST(HtmlMessageWriter, UndeclaredCharset) {
    const std::pair<std::string, std::string> cases[] = {
        {"<p>Caf\xC3\xA9</p>", "utf-8"},
        {"<p>Caf\xE9</p>", "iso-8859-1"},
        {"<p>Cafe</p>", "iso-8859-1"},
        {"<meta charset=windows-1252><p>Caf\xC3\xA9</p>", "windows-1252"},
        {"<p>\x93"
         "Caf\xE9\x94</p>",
         "windows-1252"},
        {"<meta charset=iso-8859-1><p>\x93"
         "Caf\xE9\x94</p>",
         "iso-8859-1"},  // declared wins
        {"\xEF\xBB\xBF<p>Cafe</p>", "utf-8"},
    };
    for (const auto& [page, charset] : cases) {
        TempDir dir;
        Written written = Write(dir, page);
        ASSERT_TRUE(written.succeeded);
        EXPECT_NE(written.message.find("charset=\"" + charset + "\"\r\n"), std::string::npos) << page;
    }
}

TEST(HtmlMessageWriter, UnopenableFilesAreLeftOut) {
    struct Case {
        const char* page;
        bool missingAttachment;
        unsigned range;
        int relatedParts;
    } cases[] = {
        {"<p>no pictures</p>", false, 7, 0},
        {"<img src=\"folder\"><img src=a.gif>", false, 9, 1},  // a folder is recorded but has no part
        {"<img src=a.gif>", true, 9, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("a.gif", "GIF");
        std::filesystem::create_directory(dir.Path() / "folder");
        std::vector<std::string> attachments;
        if (c.missingAttachment) attachments = {dir.File("gone.pdf")};
        Written written = Write(dir, c.page, attachments);
        ASSERT_TRUE(written.succeeded) << c.page;
        EXPECT_EQ(written.progress.range, c.range) << c.page;
        EXPECT_EQ(written.progress.steps, static_cast<int>(c.range)) << c.page;
        std::size_t parts = 0;
        for (std::size_t at = written.message.find("Content-ID: "); at != std::string::npos;
             at = written.message.find("Content-ID: ", at + 1))
            ++parts;
        EXPECT_EQ(parts, static_cast<std::size_t>(c.relatedParts)) << c.page;
        EXPECT_EQ(written.message.find("gone.pdf"), std::string::npos);
        EXPECT_TRUE(written.message.ends_with("--" + kMain + "--\r\n"));
    }
}

// A picture that goes between the scan and its part (here on the step
// before it) is left out, and the writer tells the caller which; a folder,
// which never is a part, is not told.
TEST(HtmlMessageWriter, PictureThatCannotBeReadIsTold) {
    TempDir dir;
    dir.Write("a.gif", "GIF-A");
    const std::string gone = dir.Write("b.gif", "GIF-B");
    std::filesystem::create_directory(dir.Path() / "folder");
    class RemovingProgress : public RecordingProgress {
    public:
        explicit RemovingProgress(std::string path) : path_(std::move(path)) {}
        void StepIt() override {
            RecordingProgress::StepIt();
            if (steps + 1 == static_cast<int>(range)) std::filesystem::remove(path_);
        }

    private:
        std::string path_;
    } progress(gone);
    HtmlMessageWriter writer;
    writer.SetEnvironment(FixedEnvironment());
    writer.Draft().sourcePath = dir.Write("page.html", "<img src=folder><img src=a.gif><img src=b.gif>");
    writer.Output().path = dir.File("out.eml");
    writer.Output().progress = &progress;
    MessageNotes notes;
    writer.Output().notes = &notes;
    ASSERT_TRUE(writer.CreateMessage());
    EXPECT_EQ(progress.steps, static_cast<int>(progress.range));
    ASSERT_EQ(notes.unreadableFiles.size(), 1u);
    EXPECT_TRUE(notes.unreadableFiles[0].ends_with("b.gif")) << notes.unreadableFiles[0];
    const std::string message = ReadFileBytes(dir.File("out.eml"));
    EXPECT_NE(message.find("name=\"a.gif\""), std::string::npos);
    EXPECT_EQ(message.find("name=\"b.gif\""), std::string::npos);
    const std::string warning = MissingReferencesWarning(notes, "See the list.");
    EXPECT_NE(warning.find("1 file the page shows could not be read and is left out of the message"), std::string::npos)
        << warning;
    EXPECT_NE(warning.find(notes.unreadableFiles[0] + ". See the list."), std::string::npos) << warning;
}

TEST(HtmlMessageWriter, FailuresLeaveNoMessage) {
    TempDir dir;
    dir.Write("page.html", "<p>hi</p>");
    std::filesystem::create_directory(dir.Path() / "sub");
    const std::string existing = dir.Write("existing.eml", "keep me");
    struct Case {
        const char* name;
        std::string source, output;
        bool keepsExisting;  // a failure before any file is opened touches nothing
    } cases[] = {
        {"EmptySource", "", existing, true},
        {"EmptyOutput", dir.File("page.html"), "", true},
        {"SourceWithoutFolder", "page.html", existing, true},
        {"SourceFolderMissing", dir.File("nowhere/page.html"), existing, true},
        {"MissingSource", dir.File("gone.html"), existing, false},
        {"SourceIsAFolder", dir.File("sub"), existing, false},
        {"OutputFolderMissing", dir.File("page.html"), dir.File("nowhere/out.eml"), true},
        {"OutputBelowAFile", dir.File("page.html"), dir.File("page.html/out.eml"), true},
    };
    for (const Case& c : cases) {
        dir.Write("existing.eml", "keep me");
        HtmlMessageWriter writer;
        writer.SetEnvironment(FixedEnvironment());
        writer.Draft().sourcePath = c.source;
        writer.Output().path = c.output;
        EXPECT_FALSE(writer.CreateMessage()) << c.name;
        if (c.output == existing) {
            EXPECT_EQ(std::filesystem::exists(existing), c.keepsExisting) << c.name;
        } else if (!c.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.output)) << c.name;
        }
    }
}

// A page built to trip a scanner: long values, broken tags and quotes, NUL
// bytes and ten thousand references to five hundred files.
TEST(HtmlMessageWriter, HostilePageIsWrittenWhole) {
    TempDir dir;
    for (int i = 0; i < 500; ++i) dir.Write("f" + std::to_string(i) + ".gif", "picture " + std::to_string(i));
    std::string page = "<html>\0<body>\0\0"s;
    page += "<img src=\"" + std::string(1 << 20, 'v') + "\">";
    page += "<p title=" + std::string(1 << 20, 'w') + ">";
    page += "<img src=\"f1.gif><p>";  // quote without its end
    const char* forms[] = {"<img src=\"%s\">", "<link rel=stylesheet href=%s>", "<td background='%s'>",
                           "<script src=%s></script>", "<input type=image src=\"%s\">"};
    for (int i = 0; i < 10000; ++i) {
        std::string form = forms[i % 5];
        form.replace(form.find("%s"), 2, "f" + std::to_string(i % 500) + ".gif");
        page += form;
        if (i % 1000 == 0) page += "\0<\r\n"s;
    }
    page += "<img src=f2.gif";  // a tag without its end
    Written written = Write(dir, page);
    ASSERT_TRUE(written.succeeded);
    EXPECT_EQ(written.progress.range, 507u);

    std::size_t parts = 0;
    for (std::size_t at = written.message.find("Content-ID: "); at != std::string::npos;
         at = written.message.find("Content-ID: ", at + 1))
        ++parts;
    EXPECT_EQ(parts, 500u);
}

TEST(HtmlMessageWriter, ScannerCountsTheHostilePage) {
    TempDir dir;
    dir.Write("a.gif", "x");
    std::string page;
    for (int i = 0; i < 10000; ++i) page += (i % 2 ? "<img src=a.gif>" : "<td background=a.gif>");
    page += "<img src=a.gif";
    HtmlMessageWriter writer;
    writer.SetEnvironment(FixedEnvironment());
    writer.Draft().sourcePath = dir.Write("page.html", page);
    writer.Output().path = dir.File("out.eml");
    ASSERT_TRUE(writer.CreateMessage());
    EXPECT_EQ(writer.Scanner().Resources().Size(), 1u);
    EXPECT_EQ(writer.Scanner().Rewrites().Size(), 10000u);
}

TEST(HtmlMessageWriter, BinarySourceIsSentAsItsBytes) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    Written written = Write(dir, bytes);
    ASSERT_TRUE(written.succeeded);
    // Not UTF-8, with bytes of 0x80 to 0x9F.
    EXPECT_NE(written.message.find("charset=\"windows-1252\""), std::string::npos);
    EXPECT_TRUE(written.message.ends_with("--" + kMain + "--\r\n"));
}

// The message as Python's email package reads it: the tree, the content ids
// and every part against its file.
void WriteCheckPage(const TempDir& dir, std::string& attachment) {
    std::string picture, png, binary;
    for (int i = 0; i < 10000; ++i) picture += static_cast<char>(i * 31 % 256);
    for (int i = 0; i < 3648 * 2 + 5; ++i) png += static_cast<char>(i * 17 % 256);
    for (int i = 0; i < 100000; ++i) binary += static_cast<char>(i * 13 % 256);
    dir.Write("a.gif", picture);
    dir.Write("b.png", png);
    dir.Write("style.css", "body { color: red }\n");
    dir.Write("page.html",
              "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
              "<link rel=\"stylesheet\" href=\"style.css\"></head>\n"
              "<body><table background=\"a.gif\"><tr><td><img src=\"a.gif\"></td></tr></table>\n"
              "<img src='b.png'><img src=\"http://example.com/r.gif\">\n"
              "<input type=\"image\" src=a.gif></body></html>\n");
    attachment = dir.Write("report.pdf", binary);
}

TEST(HtmlMessageWriter, PythonEmailPackageReadsTheMessage) {
    TempDir dir;
    std::string attachment;
    WriteCheckPage(dir, attachment);
    HtmlMessageWriter writer;  // the system's own GUIDs, dates, content ids and types
    writer.Draft().sourcePath = dir.File("page.html");
    writer.Output().path = dir.File("out.eml");
    writer.Draft().attachments = {attachment};
    writer.Draft().from = "ann@example.com";
    writer.Draft().to = "bob@example.com";
    writer.Draft().subject = "Check";
    ASSERT_TRUE(writer.CreateMessage());
    test::ProgramResult checked =
        test::RunProgram({"/usr/bin/python3", QUILLPOST_CHECK_HTML_MESSAGE, dir.File("out.eml"), dir.Path().string(),
                          attachment, "http://example.com/r.gif", "a.gif"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "3 embedded parts, 5 references\n");
}

// Non-ASCII subject, sender name and file names as Python's email package and
// mblaze's mshow decode them; the message itself is 7-bit.
TEST(HtmlMessageWriter, ReadersDecodeNonAsciiNames) {
    TempDir dir;
    dir.Write("caf\xC3\xA9.png", "png bytes");
    // Longer than a line once encoded: RFC 2231 continuations.
    std::string longName = "r\xC3\xA9sum\xC3\xA9 ";
    for (int i = 0; i < 12; ++i) longName += "\xE6\x97\xA5\xE6\x9C\xAC";
    longName += ".pdf";
    const std::string attachment = dir.Write(longName, "%PDF");
    std::string subject = "Caf\xC3\xA9 news:";
    for (int i = 0; i < 8; ++i)
        subject +=
            " cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
            "e";
    HtmlMessageWriter writer;  // the system's own ids and types
    writer.Draft().sourcePath = dir.Write("page.html", "<p>Caf\xC3\xA9</p><img src=\"caf%C3%A9.png\">");
    writer.Output().path = dir.File("out.eml");
    writer.Draft().attachments = {attachment};
    writer.Draft().from = "\"Zo\xC3\xAB M\xC3\xBCller, caf\xC3\xA9\" <zoe@example.com>";
    writer.Draft().to = "bob@example.com";
    writer.Draft().subject = subject;
    ASSERT_TRUE(writer.CreateMessage());
    test::ProgramResult checked =
        test::RunProgram({"/usr/bin/python3", QUILLPOST_CHECK_HEADERS, dir.File("out.eml"), subject,
                          "Zo\xC3\xAB M\xC3\xBCller, caf\xC3\xA9", "caf\xC3\xA9.png", longName});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "2 names\n");
    const std::string message = ReadFileBytes(dir.File("out.eml"));
    EXPECT_NE(message.find("\tfilename*0*=utf-8''r%C3%A9sum%C3%A9%20%E6%97%A5"), std::string::npos);
    for (std::size_t start = 0, end; (end = message.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u) << message.substr(start, end - start);
}

// A page without a declaration read as its readers' text: Windows-1252 when it
// has that set's letters and signs (0x80 to 0x9F), UTF-8 after a byte order mark,
// which the HTML part leaves out.
TEST(HtmlMessageWriter, UndeclaredPagesReadRightInTheirParts) {
    const std::string windowsText =
        "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x93 5 \xE2\x82\xAC\xE2\x80\xA6 caf\xC3\xA9";
    struct Case {
        std::string page;
        std::string charset;
        std::string text;
    } cases[] = {
        {"<p>\x93Quoted\x94 \x96 5 \x80\x85 caf\xE9</p>", "windows-1252", windowsText},
        {"\xEF\xBB\xBF<p>Caf\xC3\xA9</p>", "utf-8", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        HtmlMessageWriter writer;
        writer.SetEnvironment(FixedEnvironment());
        writer.Draft().sourcePath = dir.Write("page.html", c.page);
        writer.Output().path = dir.File("out.eml");
        writer.Draft().from = "ann@example.com";
        writer.Draft().textAlternative = true;
        ASSERT_TRUE(writer.CreateMessage());
        EXPECT_EQ(writer.Charset(), c.charset);
        test::ProgramResult checked = test::RunProgram(
            {"/usr/bin/python3", QUILLPOST_CHECK_ALTERNATIVE, dir.File("out.eml"),
             "multipart/alternative,text/plain,multipart/related,text/html", c.text + "\n", "<p>" + c.text + "</p>"});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // The byte order mark is not in the part: base64 of "<p>" starts it.
        EXPECT_NE(ReadFileBytes(dir.File("out.eml")).find("base64\r\n\r\nPHA+"), std::string::npos);
    }
}

// The text alternative sits before the related HTML body in
// multipart/alternative, inside multipart/mixed when there are attachments.
TEST(HtmlMessageWriter, TextAlternative) {
    TempDir dir;
    dir.Write("p.png", "PNG");
    const std::string note = dir.Write("note.txt", "notes");
    const std::string page =
        "<html><head><title>News</title></head><body><h1>News</h1>"
        "<p>Caf\xC3\xA9 <a href=\"https://example.com/shop\">our shop</a></p>"
        "<img src=\"p.png\" alt=\"Picture\"><ul><li>One<li>Two</ul></body></html>";
    const std::string text = "News\n\nCaf\xC3\xA9 our shop <https://example.com/shop>\n\nPicture\n\n* One\n* Two\n";
    struct Case {
        std::vector<std::string> attachments;
        std::string tree;
    } cases[] = {
        {{}, "multipart/alternative,text/plain,multipart/related,text/html,image/png"},
        {{note}, "multipart/mixed,multipart/alternative,text/plain,multipart/related,text/html,image/png,text/plain"},
    };
    for (const Case& c : cases) {
        HtmlMessageWriter writer;
        writer.SetEnvironment(FixedEnvironment());
        writer.Draft().sourcePath = dir.Write("page.html", page);
        writer.Output().path = dir.File("out.eml");
        writer.Draft().attachments = c.attachments;
        writer.Draft().from = "ann@example.com";
        writer.Draft().textAlternative = true;
        RecordingProgress progress;
        writer.Output().progress = &progress;
        ASSERT_TRUE(writer.CreateMessage());
        EXPECT_EQ(progress.steps, static_cast<int>(progress.range));
        test::ProgramResult checked =
            test::RunProgram({"/usr/bin/python3", QUILLPOST_CHECK_ALTERNATIVE, dir.File("out.eml"), c.tree, text});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        const std::string message = ReadFileBytes(dir.File("out.eml"));
        EXPECT_TRUE(message.ends_with("--" + kMain + "--\r\n"));
    }
}

TEST(ComposeCommand, WritesAnHtmlMessage) {
    TempDir dir;
    std::string attachment;
    WriteCheckPage(dir, attachment);
    test::ProgramResult composed = test::RunProgram(
        {QUILLPOST_CLI_PATH, "compose", "--source", dir.File("page.html"), "--attach", attachment, "--subject", "Check",
         "--from", "ann@example.com", "--to", "bob@example.com", "--output", dir.File("out.eml")});
    ASSERT_EQ(composed.exitCode, 0) << composed.output;
    EXPECT_EQ(composed.output, "");
    test::ProgramResult checked =
        test::RunProgram({"/usr/bin/python3", QUILLPOST_CHECK_HTML_MESSAGE, dir.File("out.eml"), dir.Path().string(),
                          attachment, "http://example.com/r.gif", "a.gif"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;

    test::ProgramResult failed = test::RunProgram(
        {QUILLPOST_CLI_PATH, "compose", "--source", dir.File("gone.html"), "--output", dir.File("failed.eml")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("Failed to create email."), std::string::npos) << failed.output;
    EXPECT_FALSE(std::filesystem::exists(dir.File("failed.eml")));
}

TEST(MessageFile, HtmlModeUsesTheHtmlWriter) {
    TempDir dir;
    MessageDraft spec;
    spec.sourcePath = dir.Write("page.html", "<p>hi</p>");
    const MessageOutput out{dir.File("out.eml")};
    ASSERT_TRUE(CreateMessageFile(spec, out));
    EXPECT_NE(ReadFileBytes(out.path).find("Content-Type: text/html;"), std::string::npos);
}

}  // namespace
}  // namespace quillpost
