// The program's own pictures: its icon from its SVG at every scale, and the
// pictures of the message boxes' kinds.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tests/ui_support/wx_test.h"
#include "widgets/ui/native_controls.h"
#include "widgets/ui/program_icon.h"

namespace quillpost {
namespace {

// The share of pixels of the blue tile (the icon's background) in the picture.
double BlueShare(const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    int blue = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (image.HasAlpha() && image.GetAlpha(x, y) < 128) continue;
            if (image.GetBlue(x, y) > 150 && image.GetRed(x, y) < 100) ++blue;
        }
    }
    return static_cast<double>(blue) / (image.GetWidth() * image.GetHeight());
}

TEST(ProgramIcon, IsDrawnFromItsSvgAtEverySize) {
    const wxBitmapBundle bundle = ProgramIconBundle(wxSize(32, 32));
    ASSERT_TRUE(bundle.IsOk());
    EXPECT_EQ(bundle.GetDefaultSize(), wxSize(32, 32));
    for (const int size : {16, 32, 64, 256}) {
        const wxBitmap bitmap = bundle.GetBitmap(wxSize(size, size));
        ASSERT_TRUE(bitmap.IsOk()) << size;
        EXPECT_EQ(bitmap.GetSize(), wxSize(size, size));
        // Drawn, not scaled up: the tile's rounded corners stay see-through at every size.
        const wxImage image = bitmap.ConvertToImage();
        ASSERT_TRUE(image.HasAlpha()) << size;
        EXPECT_LT(image.GetAlpha(0, 0), 16) << size;
        EXPECT_GT(BlueShare(bitmap), 0.3) << size;
    }
    const wxIconBundle icons = ProgramIcons();
    EXPECT_GE(icons.GetIconCount(), 4u);
    EXPECT_TRUE(icons.GetIcon(wxSize(48, 48)).IsOk());
}

TEST(MessageBoxIcons, EachKindShowsItsPicture) {
    ShowMessageBoxIcons();
    const std::pair<GtkMessageType, const char*> kinds[] = {{GTK_MESSAGE_WARNING, "dialog-warning"},
                                                            {GTK_MESSAGE_INFO, "dialog-information"},
                                                            {GTK_MESSAGE_QUESTION, "dialog-question"},
                                                            {GTK_MESSAGE_ERROR, "dialog-error"}};
    for (const auto& [type, name] : kinds) {
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "Quillpost");
        gtk_widget_realize(box);
        GtkWidget* image = nullptr;
        g_object_get(box, "image", &image, nullptr);
        ASSERT_NE(image, nullptr) << name;
        const gchar* shown = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(image), &shown, nullptr);
        EXPECT_STREQ(shown, name);
        EXPECT_TRUE(gtk_widget_get_visible(image));
        g_object_unref(image);
        gtk_widget_destroy(box);
    }
}

}  // namespace
}  // namespace quillpost
