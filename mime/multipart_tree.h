#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// The nesting of a message's body: multiparts over their parts, down to the
// single parts that write themselves. Written out recursively, so that each
// boundary opens and closes with its own node.
struct MimeNode {
    // Writes one single part whole: the delimiter line it is given, its header
    // lines, the empty line, its body and an empty line; nothing at all to
    // leave itself out.
    using PartWriter = std::function<void(std::string_view delimiter)>;

    std::string subtype;   // of a multipart ("mixed", "alternative", "related"); empty for a single part
    std::string rootType;  // related only: the content type of its first part, for the type parameter
    std::string boundary;  // of a multipart; see AssignBoundaries
    std::vector<MimeNode> parts;
    PartWriter write;

    bool IsMultipart() const { return !subtype.empty(); }

    static MimeNode Multipart(std::string subtype, std::vector<MimeNode> parts, std::string rootType = {});
    static MimeNode Single(PartWriter write);
};

// Gives every multipart a boundary from make, the outermost first and then
// in the order the parts are written.
void AssignBoundaries(MimeNode& node, const std::function<std::string()>& make);

// The Content-Type header line of a multipart, folded, with CR LF.
std::string MultipartContentType(const MimeNode& multipart);

// The body of the multipart root: each part after its delimiter (a nested
// multipart with its Content-Type line and an empty preamble), then the
// closing delimiter; a nested multipart's closing one is followed by an
// empty line.
void WriteMultipartBody(const MimeNode& root, const std::function<void(std::string_view)>& write);

}  // namespace quillpost
