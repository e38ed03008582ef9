#include "mime/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillpost {
namespace {

TEST(HtmlToText, RendersThePage) {
    struct Case {
        std::string html, charset, text;
    } cases[] = {
        {"<p>Hello <b>world</b></p><P>Second</P>", "utf-8", "Hello world\r\n\r\nSecond\r\n"},
        {"Line one<br>Line two<BR/>three", "utf-8", "Line one\r\nLine two\r\nthree\r\n"},
        {"  a \n\n b\t <div>c</div>d", "utf-8", "a b\r\nc\r\nd\r\n"},
        {"<ul><li>One</li><li>Two</li></ul><ol><li>A<li>B</ol><p>after</p>", "utf-8",
         "* One\r\n* Two\r\n\r\n1. A\r\n2. B\r\n\r\nafter\r\n"},
        {"<a href=\"https://example.com/x\">Our shop</a>, <a href='https://e.example'>https://e.example</a>, "
         "<a href=\"mailto:a@example.com\">Write</a>, <a href=\"#top\">Top</a>",
         "utf-8", "Our shop <https://example.com/x>, https://e.example, Write <a@example.com>,\r\nTop\r\n"},
        {"<img src=a.png alt=\"Logo\">text <img src=b.png> <a href=\"https://x.example\"><img alt='Go'></a>", "utf-8",
         "Logo text Go <https://x.example>\r\n"},
        {"<html><head><title>T</title><style>p{}</style></head><body><script>if (a<b) x()</script>"
         "<!-- <p>hidden</p> --><p>Body</p></body></html>",
         "utf-8", "Body\r\n"},
        {"Caf&eacute; &amp; &#8364;5 &lt;b&gt; &nbsp;", "iso-8859-1",
         "Caf\xC3\xA9 & \xE2\x82\xAC"
         "5 <b> \xC2\xA0\r\n"},
        {"<p>Caf\xE9 \x80</p>", "windows-1252", "Caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"<p>Caf\xC3\xA9</p>", "utf-8", "Caf\xC3\xA9\r\n"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>x", "utf-8", "a b\r\nc\r\n\r\nx\r\n"},
        {"", "utf-8", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.html, c.charset), c.text) << c.html;
}

TEST(HtmlToText, WrapsAt76Columns) {
    std::string html = "<p>";
    for (int i = 0; i < 60; ++i) html += "caf\xC3\xA9 word ";
    html += "</p><p>" + std::string(100, 'x') + " end</p>";
    const std::string text = HtmlToText(html, "utf-8");
    std::size_t start = 0, lines = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
        std::size_t columns = 0;
        for (std::size_t i = start; i < end; ++i) columns += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        const std::string line = text.substr(start, end - start);
        if (line.find(' ') != std::string::npos && line != std::string(100, 'x') + " end") {
            EXPECT_LE(columns, 76u) << line;
        }
        EXPECT_FALSE(line.ends_with(" ")) << line;
    }
    EXPECT_GT(lines, 10u);
    // A word longer than a line stands alone on it.
    EXPECT_NE(text.find("\r\n" + std::string(100, 'x') + "\r\nend\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace quillpost
