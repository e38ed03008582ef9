#include "mime/multipart_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillpost {
namespace {

// The nestings an HTML message takes, each written with boundaries b1, b2, b3
// in the order they are given out, and single parts that write their
// delimiter and one line naming them.
struct Nesting {
    bool alternative;
    bool attachments;
    std::string body;
};

std::string WriteNesting(const Nesting& nesting) {
    std::string out;
    const auto leaf = [&out](std::string name) {
        return MimeNode::Single([&out, name](std::string_view delimiter) {
            out.append(delimiter).append("X-Part: " + name + "\r\n\r\n\r\n");
        });
    };
    std::vector<MimeNode> related;
    related.push_back(leaf("page"));
    related.push_back(leaf("picture"));
    // Left out: writes nothing, not even its delimiter.
    related.push_back(MimeNode::Single([](std::string_view) {}));
    MimeNode body = MimeNode::Multipart("related", std::move(related), "text/html");
    if (nesting.alternative) {
        std::vector<MimeNode> renderings;
        renderings.push_back(leaf("text"));
        renderings.push_back(std::move(body));
        body = MimeNode::Multipart("alternative", std::move(renderings));
    }
    if (nesting.attachments) {
        std::vector<MimeNode> parts;
        parts.push_back(std::move(body));
        parts.push_back(leaf("attachment"));
        body = MimeNode::Multipart("mixed", std::move(parts));
    }
    int made = 0;
    AssignBoundaries(body, [&made] { return "b" + std::to_string(++made); });
    out = MultipartContentType(body) + "\r\n";
    WriteMultipartBody(body, [&out](std::string_view bytes) { out.append(bytes); });
    return out;
}

TEST(MultipartTree, EachNestingOpensAndClosesItsBoundariesInOrder) {
    const std::string related = "Content-Type: multipart/related;\r\n\tboundary=\"%\";\r\n\ttype=\"text/html\"\r\n";
    const auto with = [](std::string text, const std::string& boundary) {
        text.replace(text.find('%'), 1, boundary);
        return text;
    };
    const auto relatedParts = [](const std::string& b) {
        return "--" + b + "\r\nX-Part: page\r\n\r\n\r\n--" + b + "\r\nX-Part: picture\r\n\r\n\r\n";
    };
    const Nesting nestings[] = {
        {false, false, with(related, "b1") + "\r\n" + relatedParts("b1") + "--b1--\r\n"},
        {false, true,
         "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n\r\n"
         "--b1\r\n" +
             with(related, "b2") + "\r\n\r\n" + relatedParts("b2") +
             "--b2--\r\n\r\n"
             "--b1\r\nX-Part: attachment\r\n\r\n\r\n--b1--\r\n"},
        {true, false,
         "Content-Type: multipart/alternative;\r\n\tboundary=\"b1\"\r\n\r\n"
         "--b1\r\nX-Part: text\r\n\r\n\r\n"
         "--b1\r\n" +
             with(related, "b2") + "\r\n\r\n" + relatedParts("b2") + "--b2--\r\n\r\n--b1--\r\n"},
        {true, true,
         "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"b2\"\r\n\r\n\r\n"
         "--b2\r\nX-Part: text\r\n\r\n\r\n"
         "--b2\r\n" +
             with(related, "b3") + "\r\n\r\n" + relatedParts("b3") +
             "--b3--\r\n\r\n--b2--\r\n\r\n"
             "--b1\r\nX-Part: attachment\r\n\r\n\r\n--b1--\r\n"},
    };
    for (const Nesting& nesting : nestings)
        EXPECT_EQ(WriteNesting(nesting), nesting.body) << nesting.alternative << nesting.attachments;
}

}  // namespace
}  // namespace quillpost
