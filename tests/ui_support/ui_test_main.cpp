// gtest main for window tests: one wxApp for the whole run; without a display
// every test reports itself skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/window_resources.h"
#include "tests/ui_support/wx_test.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class NoDisplay : public ::testing::Environment {
public:
    void SetUp() override { GTEST_SKIP() << "no X display (run under xvfb-run)"; }
};

void ThrowOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    throw quillpost::test::TestDialogFailure(
        (file + ":" + std::to_string(line) + " " + func + ": assertion " + cond + " " + msg).utf8_string());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        ::testing::AddGlobalTestEnvironment(new NoDisplay);
        return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the window system\n");
        return 1;
    }
    // As the program does at start-up: every window finds its template already loaded.
    if (!quillpost::LoadWindowResources()) {
        std::fprintf(stderr, "cannot load the window templates\n");
        return 1;
    }
    wxSetAssertHandler(ThrowOnAssert);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
