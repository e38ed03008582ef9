#include "delivery/send_log_text.h"

namespace quillpost {

std::string LogLineText(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    std::string line;
    line.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += '\n';
        } else {
            line += text[i];
        }
    }
    line += '\n';
    return line;
}

std::string WaitText(std::chrono::milliseconds wait) {
    if (wait.count() >= 60'000 && wait.count() % 60'000 == 0) return std::to_string(wait.count() / 60'000) + " min";
    if (wait.count() >= 1000) return std::to_string((wait.count() + 500) / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

}  // namespace quillpost
