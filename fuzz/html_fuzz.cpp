// The HTML scanner and writer over any page, in a folder that holds pictures, style
// sheets that refer to each other, and a subfolder: the rewrites stay inside the page
// and apart, every embedded file has its own content id, every cid: in the page is
// one of them, and the message written is whole, in CR LF lines no longer than
// 1,000 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_folder.h"
#include "mime/html_message_writer.h"
#include "mime/message_file.h"
#include "mime/resource_scanner.h"

namespace {

using quillpost::fuzz::FuzzFolder;

// Builds the fixture on the first call and returns the same folder for later inputs. The two style
// sheets import each other, so a scanner that follows imports without remembering where it has
// been would not finish.
const FuzzFolder& Folder() {
    static const FuzzFolder folder;
    // Initialised after folder, which it writes into, and only once, so later inputs do not
    // rewrite the fixture.
    static const bool filled = [] {
        folder.Write("a.png", "\x89PNG picture");
        folder.Write("img/b.gif", "GIF89a");
        folder.Write("img/space name.jpg", "\xff\xd8\xff");
        folder.Write("css/site.css", "body { background: url(../a.png) }\n@import \"more.css\";\n");
        folder.Write("css/more.css", "p { background: url('../img/b.gif') } @import url(site.css);\n");
        folder.Write("script.js", "var a = 1;\n");
        std::filesystem::create_directories(folder.Path() + "folder");
        return true;
    }();
    (void)filled;
    return folder;
}

void CheckScanner(std::string_view page) {
    int next = 0;
    quillpost::ResourceScanner scanner("fuzzhost", [&next] { return next++ % 32768; });
    scanner.SetPageFolder(Folder().Path());
    scanner.SetPage(page);
    scanner.KeepFindings(true);
    scanner.CollectAllReferences();

    const std::string& text = scanner.PageText();
    std::set<std::string> ids;
    for (const auto& resource : scanner.Resources().Entries()) {
        if (!ids.insert(resource.contentId).second) std::abort();
    }
    std::string expected;
    std::size_t done = 0;
    for (const auto& rewrite : scanner.Rewrites().Entries()) {
        if (rewrite.position < done || rewrite.position + rewrite.length > text.size()) std::abort();
        expected.append(text, done, rewrite.position - done);
        // A literal (an attribute left out or put in), a picture inlined into a style, or a part.
        if (rewrite.literal) {
            expected.append(rewrite.contentId);
        } else if (auto inlined = scanner.InlinedPictures().find(rewrite.contentId);
                   inlined != scanner.InlinedPictures().end()) {
            if (ids.count(rewrite.contentId)) std::abort();
            expected.append(inlined->second);
        } else {
            if (!ids.count(rewrite.contentId)) std::abort();
            expected.append("cid:").append(rewrite.contentId);
        }
        done = rewrite.position + rewrite.length;
    }
    expected.append(text, done);
    if (scanner.RewritePage() != expected) std::abort();

    std::string charset;
    if (scanner.DetectCharset(charset) && charset.size() > quillpost::kMaxCharsetLength) std::abort();
    const std::string once = quillpost::ResourceScanner::NormalizePath(page.substr(0, 600));
    if (quillpost::ResourceScanner::NormalizePath(once) != once) std::abort();
}

void CheckWriter(std::string_view page) {
    const std::string source = Folder().Path() + "page.html";
    const std::string output = Folder().Path() + "page.eml";
    Folder().Write("page.html", page);

    quillpost::HtmlMessageWriter writer;
    quillpost::MessageEnvironment environment;
    environment.newGuid = [] { return std::optional<quillpost::Guid>(quillpost::Guid{0x1234ABCD, 1, 2, {}}); };
    int next = 0;
    environment.random = [&next] { return next++ % 32768; };
    environment.now = [] { return std::time_t(1800000000); };
    environment.hostName = [] { return std::string("fuzzhost"); };
    environment.pauseBeforeStep = nullptr;
    environment.contentTypes = quillpost::ContentTypeLookup(nullptr, nullptr);
    writer.SetEnvironment(std::move(environment));
    writer.Draft().sourcePath = source;
    writer.Output().path = output;
    writer.Draft().subject = "Fuzz";
    writer.Draft().from = "a@b.example";
    writer.Draft().to = "c@d.example";
    writer.Draft().attachments = {Folder().Path() + "script.js"};
    if (!writer.CreateMessage()) std::abort();

    std::ifstream in(output, std::ios::binary);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t end = message.find("\r\n", start);
        if (end == std::string::npos || end - start > 998) std::abort();
        if (message.find('\n', start) < end || message.find('\r', start) < end) std::abort();
        start = end + 2;
    }
    if (!message.ends_with("--\r\n")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    CheckScanner(page);
    CheckWriter(page);
    return 0;
}
