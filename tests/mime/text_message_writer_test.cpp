#include "mime/text_message_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "mime/message_failure.h"
#include "mime/message_file.h"
#include "tests/mime/mime_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::FixedBoundary;
using test::ReadFileBytes;

const std::string kHeaders =
    "From: Ann <ann@example.org>\r\n"
    "To: bob@example.org, carl@example.org\r\n"
    "Subject: Greetings\r\n"
    "Date: Tue, 05 Jan 2027 14:03:09 +0000\r\n"
    "Message-ID: <1.test@example.org>\r\n";

// Must stay below kHeaders: strings in one file are initialised in the order they are defined, and
// this one is built from the other.
const std::string kPlainHeaders = kHeaders +
                                  "X-Priority: 3\r\nX-Mailer: Quillpost\r\n"
                                  "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                                  "Content-Transfer-Encoding: base64\r\n\r\n";

std::string MixedHeaders(const std::string& boundary) {
    return kHeaders + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"" + boundary +
           "\"\r\n"
           "X-Priority: 3\r\nX-Mailer: Quillpost 2.0.617\r\n\r\n"
           "--" +
           boundary + "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n";
}

// Adds CR LF CR LF after the body. A body that ends in a full line brings its own CR LF as well,
// so callers must include that one.
std::string AttachmentPart(const std::string& boundary, const std::string& type, const std::string& name,
                           const std::string& body) {
    return "--" + boundary + "\r\nContent-Type: " + type + ";\r\n\tname=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\tfilename=\"" + name +
           "\"\r\n\r\n" + body + "\r\n\r\n";
}

std::string EncodeLines(std::string_view input) {
    // The buffer gets the size that Base64LinesSize gives for the input and is then cut to the
    // count that the encoder returns.
    std::string out(Base64LinesSize(input.size()), '\0');
    out.resize(Base64EncodeLines(input.data(), input.size(), out.data()));
    return out;
}

class TextWriterTest : public ::testing::Test {
protected:
    // Runs a text writer with the fixed environment and the usual fields.
    bool Write(const std::string& source, std::vector<std::string> attachments = {},
               ProgressTarget* progress = nullptr) {
        TextMessageWriter writer;
        writer.SetEnvironment(test::FixedEnvironment());
        MessageDraft& spec = writer.Draft();
        spec.sourcePath = source;
        writer.Output().path = output_;
        spec.attachments = std::move(attachments);
        spec.from = "Ann <ann@example.org>";
        spec.to = "bob@example.org, carl@example.org";
        spec.subject = "Greetings";
        spec.cc = cc_;
        writer.Output().progress = progress;
        return writer.CreateMessage().has_value();
    }

    test::ScopedTimeZone zone_{"UTC0"};
    test::TempDir dir_;
    std::string output_ = dir_.File("out.eml");
    std::string cc_;
};

// A text that is UTF-8 beyond ASCII says so; any other text keeps the bare type.
TEST_F(TextWriterTest, Utf8TextDeclaresItsCharset) {
    const std::string kUtf8Type = "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n";
    struct Case {
        std::string text;
        bool utf8;
    } cases[] = {{"Caf\xC3\xA9", true}, {"Caf\xE9", false}, {"plain", false}, {"", false}};
    for (const Case& c : cases) {
        for (const bool mixed : {false, true}) {
            std::vector<std::string> attachments;
            if (mixed) attachments = {dir_.Write("a.txt", "a")};
            ASSERT_TRUE(Write(dir_.Write("body.txt", c.text), attachments));
            const std::string message = ReadFileBytes(output_);
            EXPECT_EQ(message.find(kUtf8Type) != std::string::npos, c.utf8) << c.text;
            EXPECT_EQ(message.find("Content-Type: text/plain\r\n") != std::string::npos, !c.utf8) << c.text;
        }
    }
}

TEST_F(TextWriterTest, PlainMessageByteForByte) {
    ASSERT_TRUE(Write(dir_.Write("body.txt", "Hello\nWorld")));
    EXPECT_EQ(ReadFileBytes(output_), kPlainHeaders + "SGVsbG8NCldvcmxk\r\n\r\n");
}

TEST_F(TextWriterTest, LineEndsAndEmptyText) {
    ASSERT_TRUE(Write(dir_.Write("crlf.txt", "Hello\r\nWorld")));
    EXPECT_EQ(ReadFileBytes(output_), kPlainHeaders + "SGVsbG8NCldvcmxk\r\n\r\n");

    ASSERT_TRUE(Write(dir_.Write("empty.txt", "")));
    EXPECT_EQ(ReadFileBytes(output_), kPlainHeaders + "\r\n\r\n");

    // 57 bytes after normalisation: one full line with its CR LF, then CR LF CR LF.
    ASSERT_TRUE(Write(dir_.Write("57.txt", std::string(55, 'a') + "\n")));
    EXPECT_EQ(ReadFileBytes(output_), kPlainHeaders + EncodeLines(std::string(55, 'a') + "\r\n") + "\r\n\r\n");
    EXPECT_EQ(EncodeLines(std::string(57, 'a')).size(), 78u);
}

// A Cc line only when Cc lists someone the send takes: not for blanks, nor
// for addresses already in To.
TEST_F(TextWriterTest, CcLineOnlyWhenItListsSomeone) {
    for (const std::string text : {"", " ", " ; , ", "BOB@example.org; Carl <carl@EXAMPLE.org>"}) {
        cc_ = text;
        ASSERT_TRUE(Write(dir_.Write("body.txt", "x")));
        EXPECT_EQ(ReadFileBytes(output_).find("Cc:"), std::string::npos) << text;
    }
    cc_ = "carl@example.org, dora@example.org";
    ASSERT_TRUE(Write(dir_.Write("body.txt", "x")));
    EXPECT_NE(
        ReadFileBytes(output_).find("\r\nTo: bob@example.org, carl@example.org\r\nCc: dora@example.org\r\nSubject: "),
        std::string::npos);
}

TEST_F(TextWriterTest, MixedMessageWithAttachmentsByteForByte) {
    const std::string gif = dir_.Write("pic.GIF", std::string(57, 'a'));
    const std::string noExtension = dir_.Write("data", std::string(58, 'a'));
    const std::string empty = dir_.Write("empty.txt", "");
    const std::string unknown = dir_.Write("notes.qqq", "abc");
    const std::string line = std::string(19 * 4, ' ');
    std::string fullLine;
    for (int i = 0; i < 19; ++i) fullLine += "YWFh";

    test::RecordingProgress progress;
    ASSERT_TRUE(Write(dir_.Write("body.txt", "Hello\nWorld"),
                      {gif, noExtension, dir_.File("missing.txt"), empty, unknown, gif}, &progress));
    const std::string b = FixedBoundary(0);
    EXPECT_EQ(ReadFileBytes(output_), MixedHeaders(b) + "SGVsbG8NCldvcmxk\r\n\r\n" +
                                          AttachmentPart(b, "image/gif", "pic.GIF", fullLine + "\r\n") +
                                          AttachmentPart(b, "application/octet-stream", "data", fullLine + "\r\nYQ==") +
                                          AttachmentPart(b, "text/plain", "empty.txt", "") +
                                          AttachmentPart(b, "application/octet-stream", "notes.qqq", "YWJj") +
                                          AttachmentPart(b, "image/gif", "pic.GIF", fullLine + "\r\n") + "--" + b +
                                          "--\r\n");

    // Every listed attachment is a step, the missing one included.
    EXPECT_EQ(progress.ranges, std::vector<unsigned>{11});
    EXPECT_EQ(progress.step, 1);
    EXPECT_EQ(progress.steps, 11);
    EXPECT_EQ(progress.position, 11);
}

TEST_F(TextWriterTest, ProgressWithoutAttachments) {
    test::RecordingProgress progress;
    ASSERT_TRUE(Write(dir_.Write("body.txt", "x"), {}, &progress));
    EXPECT_EQ(progress.ranges, std::vector<unsigned>{3});
    EXPECT_EQ(progress.steps, 3);

    test::RecordingProgress one;
    ASSERT_TRUE(Write(dir_.Write("body.txt", "x"), {dir_.Write("a.txt", "a")}, &one));
    EXPECT_EQ(one.ranges, std::vector<unsigned>{6});
    EXPECT_EQ(one.steps, 6);
}

TEST_F(TextWriterTest, PauseBeforeEachStepOnlyForABarThatAsksForIt) {
    for (bool pauses : {true, false}) {
        test::RecordingProgress progress;
        progress.pauses = pauses;
        int paused = 0;
        TextMessageWriter writer;
        MessageEnvironment environment = test::FixedEnvironment();
        environment.pauseBeforeStep = [&] { ++paused; };
        writer.SetEnvironment(environment);
        writer.Draft().sourcePath = dir_.Write("body.txt", "x");
        writer.Output().path = output_;
        writer.Draft().attachments = {dir_.Write("a.txt", "a")};
        writer.Output().progress = &progress;
        ASSERT_TRUE(writer.CreateMessage());
        EXPECT_EQ(progress.steps, 6);
        EXPECT_EQ(paused, pauses ? 6 : 0);
    }
}

TEST_F(TextWriterTest, AttachmentsThatCannotBeOpenedAreLeftOut) {
    std::filesystem::create_directory(dir_.File("folder"));
    std::vector<std::string> attachments = {dir_.File("missing.bin"), dir_.File("folder")};
    // A FIFO, where the system has them, must not block the writer.
    if (test::MakeFifo(dir_.File("pipe"))) attachments.push_back(dir_.File("pipe"));
    ASSERT_TRUE(Write(dir_.Write("body.txt", "Hello\nWorld"), attachments));
    const std::string b = FixedBoundary(0);
    EXPECT_EQ(ReadFileBytes(output_), MixedHeaders(b) + "SGVsbG8NCldvcmxk\r\n\r\n--" + b + "--\r\n");
}

TEST_F(TextWriterTest, LargeAttachmentRunsOnAcrossReads) {
    std::string bytes(3648 * 3 + 100, '\0');
    std::mt19937 generator(11);
    for (char& c : bytes) c = static_cast<char>(generator());
    ASSERT_TRUE(Write(dir_.Write("body.txt", ""), {dir_.Write("big.dat", bytes)}));
    const std::string b = FixedBoundary(0);
    EXPECT_EQ(ReadFileBytes(output_), MixedHeaders(b) + "\r\n\r\n" +
                                          AttachmentPart(b, "application/octet-stream", "big.dat", EncodeLines(bytes)) +
                                          "--" + b + "--\r\n");
}

TEST_F(TextWriterTest, BinarySourceIsSentWhole) {
    const std::string bytes = test::CountingBytes(1000);  // NULs, CRs and LFs included
    ASSERT_TRUE(Write(dir_.Write("binary.bin", bytes)));
    const std::string message = ReadFileBytes(output_);
    ASSERT_EQ(message.substr(0, kPlainHeaders.size()), kPlainHeaders);
    EXPECT_EQ(test::DecodeBase64(message.substr(kPlainHeaders.size())), NormalizeLineEnds(bytes));
}

TEST_F(TextWriterTest, FailuresLeaveNoOutputFile) {
    const std::string source = dir_.Write("body.txt", "x");
    const auto existing = [&] { return dir_.Write("out.eml", "earlier message"); };

    // An empty path touches nothing.
    existing();
    EXPECT_FALSE(Write(""));
    EXPECT_EQ(ReadFileBytes(output_), "earlier message");
    output_ = "";
    EXPECT_FALSE(Write(source));
    output_ = dir_.File("out.eml");

    // A source that cannot be opened or is not a file removes the output path.
    existing();
    EXPECT_FALSE(Write(dir_.File("missing.txt")));
    EXPECT_FALSE(std::filesystem::exists(output_));
    existing();
    EXPECT_FALSE(Write(dir_.Path().string()));
    EXPECT_FALSE(std::filesystem::exists(output_));

    // An output that cannot be created.
    for (const std::string& unwritable : {dir_.File("no/such/folder/out.eml"), std::string("/proc/quillpost-test.eml"),
                                          dir_.File("body.txt/out.eml")}) {
        output_ = unwritable;
        EXPECT_FALSE(Write(source)) << unwritable;
        EXPECT_FALSE(std::filesystem::exists(unwritable)) << unwritable;
    }
    output_ = dir_.Path().string();
    EXPECT_FALSE(Write(source));
    EXPECT_TRUE(std::filesystem::is_directory(output_));
}

TEST_F(TextWriterTest, FailedWriteFailsTheMessage) {
    // Writes to /dev/full fail as a full disk does.
    output_ = dir_.File("full.eml");
    std::filesystem::create_symlink("/dev/full", output_);
    EXPECT_FALSE(Write(dir_.Write("body.txt", "x")));
    EXPECT_TRUE(std::filesystem::is_symlink(output_));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(TextWriterTest, FailureRemovesOnlyAMessageFile) {
    // An output such as /dev/null or a pipe is no message file: a failure leaves it.
    ASSERT_TRUE(test::MakeFifo(dir_.File("pipe")));
    std::filesystem::create_symlink("/dev/null", dir_.File("null"));
    const std::string target = dir_.Write("target.eml", "earlier message");
    std::filesystem::create_symlink(target, dir_.File("link.eml"));
    struct Case {
        std::string output;
        bool remains;
    } cases[] = {{dir_.File("pipe"), true}, {dir_.File("null"), true}, {dir_.File("link.eml"), false}};
    for (const Case& c : cases) {
        output_ = c.output;
        EXPECT_FALSE(Write(dir_.File("missing.txt"))) << c.output;
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(c.output)), c.remains) << c.output;
    }
    EXPECT_EQ(ReadFileBytes(target), "earlier message");
}

// Opens a file, lets the test change it, then writes its body alone.
class BodyWriter final : public MessageWriter {
public:
    std::function<void()> afterOpen;
    std::string source;
    Result<void, MessageFailureCause> CreateMessage() override {
        if (!CreateOutputFile()) return Failed();
        std::optional<InputFile> file = InputFile::Open(source);
        if (!file) return FinishMessage(false);
        afterOpen();
        WriteFileAsBase64Body(*file);
        return FinishMessage(true);
    }
};

TEST_F(TextWriterTest, FileThatChangesWhileReadKeepsItsSizeAtOpening) {
    const std::string bytes = test::CountingBytes(10000);
    BodyWriter writer;
    writer.Output().path = output_;
    writer.source = dir_.Write("changing.bin", bytes);

    writer.afterOpen = [&] { std::filesystem::resize_file(writer.source, 5000); };
    ASSERT_TRUE(writer.CreateMessage());
    EXPECT_EQ(ReadFileBytes(output_), EncodeLines(bytes.substr(0, 5000)));

    dir_.Write("changing.bin", bytes);
    writer.afterOpen = [&] { dir_.Write("changing.bin", bytes + bytes); };
    ASSERT_TRUE(writer.CreateMessage());
    EXPECT_EQ(ReadFileBytes(output_), EncodeLines(bytes));
}

TEST(MessageFile, TextModeAndTheErrorText) {
    const test::TempDir dir;
    MessageDraft spec;
    spec.type = MailType::Text;
    spec.sourcePath = dir.Write("page.html", "<html><img src=\"a.gif\"></html>");
    const MessageOutput out{dir.File("out.eml")};
    ASSERT_TRUE(CreateMessageFile(spec, out));
    const std::string message = ReadFileBytes(out.path);
    EXPECT_NE(message.find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_NE(message.find(Base64Encode("<html><img src=\"a.gif\"></html>")), std::string::npos);

    spec.sourcePath = dir.File("missing.txt");
    const Result<void, MessageFailureCause> failed = CreateMessageFile(spec, out);
    ASSERT_FALSE(failed);
    // The writer names no support address: the front end adds the one it was given.
    EXPECT_EQ(failed.error().text, "Failed to create email.");
    EXPECT_EQ(MessageFailureText(failed.error(), "support@quillpost.example"),
              "Failed to create email.\n" + MessageFailureSentence(failed.error().cause) +
                  "\n\nTo get help, please contact <support@quillpost.example>.");
    EXPECT_EQ(MessageFailureText(failed.error(), ""),
              "Failed to create email.\n" + MessageFailureSentence(failed.error().cause));
    EXPECT_FALSE(std::filesystem::exists(out.path));
}

// Runs a Python script of assertions on the arguments; it prints "ok" when all held.
void ExpectPythonCheckPasses(const test::TempDir& dir, const std::string& script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/usr/bin/python3", dir.Write("check.py", script)});
    const test::ProgramResult checked = test::RunProgram(arguments);
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "ok\n");
}

TEST(MessageFile, PythonEmailReadsTheMixedMessage) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    const test::TempDir dir;
    MessageDraft spec;
    spec.type = MailType::Text;
    spec.sourcePath = dir.Write("body.txt", "Line one\nLine two\n");
    const MessageOutput out{dir.File("out.eml")};
    spec.subject = "Report";
    spec.from = "Ann <ann@example.org>";
    spec.to = "bob@example.org";
    spec.cc = "carl@example.org";
    spec.attachments = {dir.Write("photo.png", test::CountingBytes(5000)), dir.Write("a \"quoted\" name.txt", "hi")};
    ASSERT_TRUE(CreateMessageFile(spec, out));

    const std::string script =
        "import email, email.policy, sys\n"
        "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
        "assert not m.defects, m.defects\n"
        "assert m['Subject'] == 'Report' and m['Cc'] == 'carl@example.org'\n"
        "parts = [p for p in m.iter_parts()]\n"
        "assert m.get_content_type() == 'multipart/mixed'\n"
        "assert [p.get_content_type() for p in parts] == ['text/plain', 'image/png', 'text/plain']\n"
        "assert parts[0].get_payload(decode=True) == b'Line one\\r\\nLine two\\r\\n'\n"
        "assert parts[1].get_filename() == 'photo.png'\n"
        "assert parts[1].get_payload(decode=True) == open(sys.argv[2], 'rb').read()\n"
        "assert parts[2].get_filename() == 'a \"quoted\" name.txt', parts[2].get_filename()\n"
        "assert parts[2].get_payload(decode=True) == b'hi'\n"
        "print('ok')\n";
    ExpectPythonCheckPasses(dir, script, {out.path, spec.attachments[0]});
}

// Lists typed with ";" reach a reader as every address with its name, in both of
// Python's readings (the structured header and getaddresses), folded or not.
TEST(MessageFile, PythonEmailReadsEveryAddressOfTheLists) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    const test::TempDir dir;
    MessageDraft spec;
    spec.type = MailType::Text;
    spec.sourcePath = dir.Write("body.txt", "Hello\n");
    const MessageOutput out{dir.File("out.eml")};
    spec.from = "Ann <ann@example.org>";
    spec.to =
        "Ann Lee <Ann@Example.org>; bob@example.org;J. Doe <j@example.org> ; "
        "\"O'Brien \\\"Bo\\\"\" <bo@example.org>; Zo\xC3\xAB \xC3\x9Cnal <zoe@example.org>; "
        "spaces in@example.org; a @ example.net; odd..dots@example.org";
    std::string expectedTo =
        "[('Ann Lee', 'ann@example.org'), ('', 'bob@example.org'), ('J. Doe', 'j@example.org'), "
        "('O\\'Brien \"Bo\"', 'bo@example.org'), ('Zo\xC3\xAB \xC3\x9Cnal', 'zoe@example.org'), "
        "('', 'a@example.net'), ('', 'odd..dots@example.org')";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        spec.to += "; Member " + n + " <m" + n + "@example.org>";
        expectedTo += ", ('Member " + n + "', 'm" + n + "@example.org')";
    }
    expectedTo += "]";
    spec.cc = "BOB@example.org; Carl <carl@example.org>; broken";
    spec.skipInvalidAddresses = true;
    ASSERT_TRUE(CreateMessageFile(spec, out));

    const std::string script =
        "import email, email.policy, email.utils, sys\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "m = email.message_from_bytes(raw, policy=email.policy.default)\n"
        "assert not m.defects, m.defects\n"
        "expected = {'To': " +
        expectedTo +
        ", 'Cc': [('Carl', 'carl@example.org')]}\n"
        "for name, want in expected.items():\n"
        "    header = m[name]\n"
        "    assert not header.defects, (name, header.defects)\n"
        "    got = [(a.display_name, a.addr_spec) for a in header.addresses]\n"
        "    assert got == want, (name, got)\n"
        "    assert email.utils.getaddresses(m.get_all(name)) == want, (name, "
        "email.utils.getaddresses(m.get_all(name)))\n"
        "head = raw.split(b'\\r\\n\\r\\n')[0]\n"
        "assert max(len(line) for line in head.split(b'\\r\\n')) <= 76\n"
        "assert b'\\r\\n ' in head.split(b'\\r\\nCc:')[0]\n"
        "print('ok')\n";
    ExpectPythonCheckPasses(dir, script, {out.path});
}

}  // namespace
}  // namespace quillpost
