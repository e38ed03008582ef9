#include "recipients/merge_check.h"

#include <algorithm>

namespace quillpost {
namespace {

std::string Joined(const std::vector<std::string>& names, std::string_view before, std::string_view after) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text.append(before).append(name).append(after);
    }
    return text;
}

}  // namespace

MergeCheck CheckMerge(const std::vector<std::string>& fields, const MergeList& list) {
    MergeCheck check;
    check.fields = fields;
    check.columns = list.columns;
    check.rows = list.rows.size();
    check.problems = list.problems;
    check.unknownFieldsText = UnknownMergeFieldsText(fields, list.FieldNames());
    return check;
}

std::string FormatMergeFields(const std::vector<std::string>& fields) {
    if (fields.empty()) return {};
    return "Merge fields: " + Joined(fields, "{{", "}}") + "\n";
}

std::string FormatMergeCheck(const MergeCheck& check, std::string_view listName) {
    std::string text = FormatMergeFields(check.fields);
    if (text.empty()) text = "Merge fields: none (every recipient gets the same text)\n";
    text += "Merge list: " + std::string(listName) + ": " + std::to_string(check.rows) +
            (check.rows == 1 ? " recipient" : " recipients") + "\n";
    text += "  columns: " + Joined(check.columns, "", "") + "\n";
    for (const MergeListProblem& problem : check.problems)
        text += "  line " + std::to_string(problem.line) + ": " + problem.text + "; not sent\n";
    if (!check.CanStart()) text += check.unknownFieldsText + " Nothing can be sent.\n";
    return text;
}

std::string FormatMergeReport(const MergedMessage& message, const MergeList& list, std::string_view listName) {
    const MergeCheck check = CheckMerge(message.FieldNames(), list);
    std::string report = FormatMergeCheck(check, listName);
    if (!check.CanStart() || list.rows.empty()) return report;
    const MergeRow& first = list.rows.front();
    const std::string name = list.RecipientName(first);
    std::string preview = message.PreviewText({name, first.address, list.Fields(first)});
    std::erase(preview, '\r');
    report += "\nThe message of the first recipient, " + first.address + ":\n";
    for (std::size_t start = 0; start < preview.size();) {
        const std::size_t end = std::min(preview.find('\n', start), preview.size());
        if (end > start) report.append("  ").append(preview, start, end - start);
        report.push_back('\n');
        start = end + 1;
    }
    return report;
}

}  // namespace quillpost
