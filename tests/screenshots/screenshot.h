#pragma once

// Screenshots of the program's windows for docs/screenshots/. Each source
// file of this folder registers its shots with QUILLPOST_SCREENSHOT; the
// program takes every registered shot, or those named on its command line.

#include <wx/wx.h>

#include <functional>
#include <string>
#include <vector>

namespace quillpost::shots {

class Camera {
public:
    explicit Camera(std::string folder);

    // Saves the window as it is on screen, as <name>.png.
    bool Take(const std::string& name, wxWindow* window);
    // Opens the menu at a point of the window's client area, saves the window
    // with the open menu over it as <name>.png, and closes the menu again.
    bool TakeWithMenu(const std::string& name, wxWindow* window, wxMenu& menu, const wxPoint& position);
    // Runs `open`, which shows a message box over the window, saves the window
    // with the box as <name>.png, and answers the box with the GTK response given.
    bool TakeWithMessageBox(const std::string& name, wxWindow* window, const std::function<void()>& open, int response);
    // A folder for the files a shot needs, empty at the start of each shot.
    const std::string& Scratch() const { return scratch_; }

    int Failures() const { return failures_; }
    void SetScratch(std::string scratch) { scratch_ = std::move(scratch); }

private:
    bool Save(const std::string& name, const std::vector<wxRect>& windows);

    std::string folder_;
    std::string scratch_;
    int failures_ = 0;
};

using Shot = std::function<void(Camera&)>;

struct ScreenshotRegistration {
    ScreenshotRegistration(const char* name, Shot shot);
};

// Shows the window at a fixed place and waits until it is drawn.
void ShowForShot(wxWindow* window);

}  // namespace quillpost::shots

#define QUILLPOST_SCREENSHOT(name)                                                                    \
    static void Shoot_##name(::quillpost::shots::Camera& camera);                                     \
    static const ::quillpost::shots::ScreenshotRegistration registration_##name(#name, Shoot_##name); \
    static void Shoot_##name(::quillpost::shots::Camera& camera)
