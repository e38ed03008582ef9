#pragma once

#include <thread>

namespace quillpost {

// Sessions whose starter no longer waits for them (a cancelled send, a window
// that closed, a send whose summary has arrived) are handed over here rather
// than detached: one thread of the process joins each as it ends, and
// JoinHandedSessions waits for the rest when the program ends. Stop a session
// (request_stop) before handing it over unless its last report has come.
void HandToReaper(std::jthread session);

// Waits until every session handed over so far has ended. Called at the end
// of the program; the process's exit does the same for what is left.
void JoinHandedSessions();

}  // namespace quillpost
