#include "recipients/merge_recipients.h"

#include <string_view>

#include "mime/recipient_parsing.h"
#include "mime/skip_set.h"
#include "platform/text.h"

namespace quillpost {
namespace {

bool BreaksFieldSyntax(char c) { return c == ',' || c == ';' || c == '<' || c == '>'; }

// The field syntax has no quoting: a separator in a name would split off a
// bogus recipient, and a '<' would move the address. Such characters become
// blanks.
std::string NameForField(const std::string& name) {
    bool clean = true;
    for (const char c : name) clean = clean && !BreaksFieldSyntax(c);
    if (clean) return name;
    std::string text;
    for (const char c : name) {
        const bool blank = BreaksFieldSyntax(c) || IsFieldWhiteSpace(c);
        if (!blank) {
            text.push_back(c);
        } else if (!text.empty() && text.back() != ' ') {
            text.push_back(' ');
        }
    }
    return std::string(TrimFieldWhiteSpace(text));
}

std::string AdditionFor(const std::vector<RecipientEntry>& entries, SkipSet& present) {
    std::string addition;
    for (const RecipientEntry& entry : entries) {
        // Looked up as the fields' parse takes it, so that an entry already in a field is found.
        std::string parsed = ExtractAddress(TrimFieldWhiteSpace(entry.address));
        ToLowerAscii(parsed);
        if (parsed.empty() || !present.Insert(parsed)) continue;
        std::string address = entry.address;
        ToLowerAscii(address);
        const std::string name = NameForField(entry.name);
        if (!name.empty()) {
            addition.append(name).append(" <").append(address).append(">");
        } else {
            addition.append(address);
        }
        addition.append("; ");
    }
    return addition;
}

// The addition as it is appended to the field: after "; " when the field
// ends with an entry that no separator closes.
std::string Joined(const std::string& field, std::string addition) {
    if (addition.empty()) return addition;
    const std::string_view trimmed = TrimFieldWhiteSpace(field);
    if (!trimmed.empty() && trimmed.back() != ';' && trimmed.back() != ',') addition.insert(0, "; ");
    return addition;
}

}  // namespace

RecipientFieldTexts MergeRecipients(const RecipientFieldTexts& fields, const RecipientLists& lists) {
    SkipSet present;
    AddressList scratch;
    for (const std::string* text : {&fields.to, &fields.cc, &fields.bcc}) {
        ParseRecipients(*text, scratch, &present);
        scratch.clear();
    }
    RecipientFieldTexts additions;
    additions.to = AdditionFor(lists.to, present);
    additions.cc = AdditionFor(lists.cc, present);
    additions.bcc = AdditionFor(lists.bcc, present);
    additions.to = Joined(fields.to, std::move(additions.to));
    additions.cc = Joined(fields.cc, std::move(additions.cc));
    additions.bcc = Joined(fields.bcc, std::move(additions.bcc));
    return additions;
}

}  // namespace quillpost
