// Showing a file in the file manager over the session bus, answered by a file
// manager of the test's own on the private bus that the test script starts.
#include <gio/gio.h>

#include "shell/ui/desktop_shell.h"
#include "tests/composer/composer_fixture.h"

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
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1",
                                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->owned_ = true; },
            nullptr, this, nullptr);
        // The name is granted through the main context, so it is turned here: 200 turns of 5 ms,
        // about a second. After that ready() stays false and the test is skipped.
        for (int i = 0; i < 200 && !owned_; ++i) RunMainContext();
    }
    ~FakeFileManager() {
        // The name goes first, then the object whose user data is this fake, and last the
        // connection that both need. The checks cover the early return without a bus.
        if (owner_) g_bus_unown_name(owner_);
        if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
        if (info_) g_dbus_node_info_unref(info_);
        if (bus_) g_object_unref(bus_);
    }

    bool ready() const { return owned_; }
    std::vector<std::string> shown;

private:
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeFileManager*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            // "as" hands over an iterator to free, while "&s" only lends strings owned by the
            // parameters, so each URI is copied into shown.
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) self->shown.emplace_back(uri);
            g_variant_iter_free(uris);
        }
        // ShowItems has no out arguments, so null is its whole reply. Without a reply the caller
        // would be left waiting.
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
    if (!fileManager.ready()) GTEST_SKIP() << "no session bus";
    DesktopShell shell("");
    shell.SelectInExplorer("/tmp/Spring news/map #1.png");
    for (int i = 0; i < 400 && fileManager.shown.empty(); ++i) RunMainContext();
    // A space becomes %20 and # becomes %23, as a bare # would start a fragment and cut the name
    // short.
    EXPECT_EQ(fileManager.shown, std::vector<std::string>{"file:///tmp/Spring%20news/map%20%231.png"});
}

}  // namespace
}  // namespace quillpost::test
