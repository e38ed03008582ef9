#include "mime/multipart_tree.h"

#include <utility>

namespace quillpost {
namespace {

void WriteParts(const MimeNode& multipart, const std::function<void(std::string_view)>& write, bool nested) {
    const std::string delimiter = "--" + multipart.boundary + "\r\n";
    for (const MimeNode& part : multipart.parts) {
        if (part.IsMultipart()) {
            write(delimiter + MultipartContentType(part) + "\r\n\r\n");
            WriteParts(part, write, true);
        } else if (part.write) {
            part.write(delimiter);
        }
    }
    write("--" + multipart.boundary + (nested ? "--\r\n\r\n" : "--\r\n"));
}

}  // namespace

MimeNode MimeNode::Multipart(std::string subtype, std::vector<MimeNode> parts, std::string rootType) {
    MimeNode node;
    node.subtype = std::move(subtype);
    node.rootType = std::move(rootType);
    node.parts = std::move(parts);
    return node;
}

MimeNode MimeNode::Single(PartWriter write) {
    MimeNode node;
    node.write = std::move(write);
    return node;
}

void AssignBoundaries(MimeNode& node, const std::function<std::string()>& make) {
    if (!node.IsMultipart()) return;
    node.boundary = make();
    for (MimeNode& part : node.parts) AssignBoundaries(part, make);
}

std::string MultipartContentType(const MimeNode& multipart) {
    std::string line =
        "Content-Type: multipart/" + multipart.subtype + ";\r\n\tboundary=\"" + multipart.boundary + "\"";
    // RFC 2387: the related body names the type of its root part.
    if (!multipart.rootType.empty()) line += ";\r\n\ttype=\"" + multipart.rootType + "\"";
    return line + "\r\n";
}

void WriteMultipartBody(const MimeNode& root, const std::function<void(std::string_view)>& write) {
    WriteParts(root, write, false);
}

}  // namespace quillpost
