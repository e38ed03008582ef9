#pragma once

namespace quillpost::cli {

// Each command takes the arguments after its name and returns the exit code.
int RunCompose(int argc, char** argv);
int RunCheck(int argc, char** argv);
int RunSend(int argc, char** argv);
int RunTestServer(int argc, char** argv);
int RunSuppress(int argc, char** argv);
int RunSignIn(int argc, char** argv);

}  // namespace quillpost::cli
