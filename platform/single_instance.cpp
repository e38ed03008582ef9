/*
 * Checks and formats the activation line that a later start sends, and repeats that request until
 * it is settled or time runs out. AskToComeForward leaves each single try to AskOnce and acts only
 * on its outcome. The line helpers keep no state.
 */
#include "platform/single_instance.h"

#include <algorithm>
#include <thread>

namespace quillpost {
namespace {

constexpr char kActivateWord[] = "ACTIVATE";

}  // namespace

bool IsValidStartupId(const std::string& id) {
    // An empty id passes. Blanks and newlines must not, since they delimit the request line.
    return id.size() <= kMaxStartupIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool IsValidInstanceName(const std::string& name) {
    // Together with the character check below, which lets no slash through, this keeps the name a
    // single path component that is not a folder reference.
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::string ActivationRequestLine(const ActivationRequest& request) {
    std::string line = kActivateWord;
    if (!request.startupId.empty()) line += " " + request.startupId;
    return line + "\n";
}

bool ParseActivationRequest(const std::string& line, ActivationRequest& request) {
    const std::string word = kActivateWord;
    if (line.compare(0, word.size(), word) != 0) return false;
    if (line.size() == word.size()) {
        request.startupId.clear();
        return true;
    }
    // A longer word such as "ACTIVATED" ends here. The index is valid because the line is already
    // known to be longer than the word.
    if (line[word.size()] != ' ') return false;
    std::string id = line.substr(word.size() + 1);
    // A blank with no id after it is refused too, and request stays unchanged on each refusal.
    if (id.empty() || !IsValidStartupId(id)) return false;
    request.startupId = std::move(id);
    return true;
}

bool SingleInstance::AskToComeForward(const ActivationRequest& request, std::chrono::milliseconds timeout) {
    if (role_ != Role::Second || !IsValidStartupId(request.startupId)) return false;
    // One deadline covers all tries and pauses together, so retrying never restarts the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const AskOutcome outcome = AskOnce(request, deadline);
        // Declined is a final answer and gives false at once; only NotListening leads to another
        // try.
        if (outcome != AskOutcome::NotListening) return outcome == AskOutcome::CameForward;
        // Rounding up makes a remaining 0.4 ms count as 1 ms, not as time run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) return false;
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
    }
}

}  // namespace quillpost
