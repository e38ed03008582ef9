// The desktop shell against programs of the test's own: a file manager on the
// private session bus that the test script starts, and a desktop whose only
// programs are the test's scripts.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/ui/desktop_shell.h"
#include "tests/ui_support/composer_fixture.h"

namespace quillpost::test {
namespace {

constexpr char kFileManagerInterface[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

// Bus replies are GLib sources of the main context, which the window event
// pump does not look at.
void RunMainContext() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    wxMilliSleep(5);
}

class FakeFileManager {
public:
    FakeFileManager() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus_) return;
        info_ = g_dbus_node_info_new_for_xml(kFileManagerInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeFileManager::OnCall, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", info_->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->owned_ = true; },
            nullptr, this, nullptr);
        for (int i = 0; i < 200 && !owned_; ++i) RunMainContext();
    }
    ~FakeFileManager() {
        if (owner_) g_bus_unown_name(owner_);
        if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
        if (info_) g_dbus_node_info_unref(info_);
        if (bus_) g_object_unref(bus_);
    }

    bool Ready() const { return owned_; }
    std::vector<std::string> shown;

private:
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeFileManager*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) self->shown.emplace_back(uri);
            g_variant_iter_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
};

TEST(FileManager, ShowsTheFileSelectedThroughTheSessionBus) {
    FakeFileManager fileManager;
    if (!fileManager.Ready()) GTEST_SKIP() << "no session bus";
    DesktopShell shell("");
    shell.SelectInExplorer("/tmp/Spring news/map #1.png");
    for (int i = 0; i < 400 && fileManager.shown.empty(); ++i) RunMainContext();
    EXPECT_EQ(fileManager.shown, std::vector<std::string>{"file:///tmp/Spring%20news/map%20%231.png"});
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            setenv(name, value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Keeps every message that wxWidgets would show the user.
class RecordingLog : public wxLog {
public:
    RecordingLog() : previous_(wxLog::SetActiveTarget(this)) {}
    ~RecordingLog() override { wxLog::SetActiveTarget(previous_); }
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        if (level <= wxLOG_Warning) messages.push_back(text.utf8_string());
    }

private:
    wxLog* previous_;
};

std::string WrittenScript(TempDir& folder, const std::string& name, const std::string& text) {
    std::string path = folder.Write(name, "#!/bin/sh\n" + text);
    chmod(path.c_str(), 0755);
    return path;
}

std::string ReadWhenEnded(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        if (content.size() >= 4 && content.compare(content.size() - 4, 4, "END\n") == 0) {
            return content.substr(0, content.size() - 4);
        }
        wxMilliSleep(10);
    }
    return "(nothing started)";
}

// On a desktop without xdg-open the default program for web pages opens the
// target: its Exec line up to the placeholder, then the target as one
// argument, never through a shell, and no error is shown on the way.
TEST(DesktopShellOpen, FallsBackToTheWebPageProgramWithoutAShellAndQuietly) {
    TempDir folder;
    const std::string out = folder.File("arguments");
    WrittenScript(folder, "bin/xdg-mime", "echo browser.desktop\n");
    // Builtins only: the PATH holds nothing but these scripts.
    WrittenScript(folder, "bin/browser",
                  "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo END; } > " + out + "\n");
    folder.Write("data/applications/browser.desktop",
                 "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser --new-window \"%u\" --extra\n");
    ScopedEnvironment desktop{
        {"PATH", folder.File("bin")}, {"XDG_DATA_HOME", folder.File("data")}, {"XDG_DATA_DIRS", folder.File("none")}};
    RecordingLog log;
    DesktopShell shell("");
    for (const std::string& target :
         std::vector<std::string>{"mailto:?subject=a b \"c\" $(echo x) `id`;&body=d e",
                                  "https://www.quillpost.example/a b", folder.File("Spring news/it's;here.html")}) {
        std::filesystem::remove(out);
        EXPECT_TRUE(ShellStarted(shell.OpenWithShell(target, ShowMode::Normal))) << target;
        EXPECT_EQ(ReadWhenEnded(out), "--new-window\n" + target + "\n");
    }
    EXPECT_EQ(log.messages, std::vector<std::string>{});

    // No file manager answers on the bus: the file's folder is opened instead.
    std::filesystem::remove(out);
    shell.SelectInExplorer(folder.File("Spring news/map.png"));
    for (int i = 0; i < 400 && !std::filesystem::exists(out); ++i) RunMainContext();
    EXPECT_EQ(ReadWhenEnded(out), "--new-window\n" + folder.File("Spring news/") + "\n");

    // Without a known program for web pages nothing is started, and the
    // result says why; so it does for a missing file and a missing folder.
    WrittenScript(folder, "bin/xdg-mime", "exit 4\n");
    std::filesystem::remove(out);
    EXPECT_EQ(shell.OpenWithShell("https://www.quillpost.example/", ShowMode::Normal), kShellNoAssociation);
    EXPECT_EQ(shell.OpenWithShell(folder.File("missing.html"), ShowMode::Normal), kShellFileNotFound);
    EXPECT_EQ(shell.OpenWithShell(folder.File("gone/missing.html"), ShowMode::Normal), kShellPathNotFound);
    EXPECT_EQ(log.messages, std::vector<std::string>{});

    // A program for web pages that cannot be started.
    WrittenScript(folder, "bin/xdg-mime", "echo broken.desktop\n");
    folder.Write("data/applications/broken.desktop",
                 "[Desktop Entry]\nType=Application\nName=Broken\nExec=no-such-browser %u\n");
    EXPECT_EQ(shell.OpenWithShell("https://www.quillpost.example/", ShowMode::Normal), kShellFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace quillpost::test
