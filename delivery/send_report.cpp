#include "delivery/send_report.h"

namespace quillpost {

std::string FormatLogLine(LogSide side, std::string_view text) {
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    std::string_view marker = ">>> ";
    if (side == LogSide::Program) marker = "<<< ";
    if (side == LogSide::Note) marker = "--- ";
    std::string line;
    line.reserve(marker.size() + text.size());
    line += marker;
    line += text;
    return line;
}

}  // namespace quillpost
