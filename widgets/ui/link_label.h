#pragma once

#include <wx/control.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <string>

#include "shell/shell_actions.h"

namespace quillpost {

// A text label that acts as a web link: the desktop theme's link and visited
// colours (or those set), red and underlined while the pointer is over it,
// each kept readable on the background it is drawn on, a hand cursor, a tooltip with its target, and
// a click that opens the target through the shell, telling the user why when
// that fails. It sizes itself to its text, keeping the edge its alignment
// names (wxALIGN_LEFT, wxALIGN_CENTRE_HORIZONTAL or wxALIGN_RIGHT; vertically
// wxALIGN_CENTRE_VERTICAL keeps the middle, else the top stays).
//
// In a window template:
//   AddLinkLabelXmlHandler();                      // once, before loading
//   <object class="LinkLabel" name="1081"><label>Visit us</label></object>
class LinkLabel : public wxControl {
public:
    enum UnderlineMode : int { kUnderlineOnHover = -1, kUnderlineNever = 0, kUnderlineAlways = 1 };
    static constexpr int kHoverTimerId = 100;
    static constexpr int kHoverInterval = 100;  // milliseconds

    LinkLabel() = default;
    LinkLabel(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxALIGN_LEFT);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxALIGN_LEFT, const wxString& name = "linkLabel");
    ~LinkLabel() override;

    // What a click opens with; without one a click reports that nothing can open it.
    void SetShell(ShellActions* shell) { shell_ = shell; }

    const std::string& Target() const { return target_; }
    // Resizes to the text (when auto-size is on) and shows the target as tooltip.
    void SetTarget(const std::string& target);
    int UnderlineMode() const { return underlineMode_; }
    void SetUnderlineMode(int mode);
    void SetAutoSize(bool on) { autoSize_ = on; }
    // Fixed colours in place of the theme's.
    void SetLinkColours(const wxColour& link, const wxColour& visited, const wxColour& hover);

    // Opens an address with the shell: a ShellResult, above 32 on success.
    int OpenTarget(const std::string& address, ShowMode mode);

    // A new text resizes the label as a new target does.
    void SetLabel(const wxString& label) override;

    bool IsOver() const { return over_; }
    bool IsVisited() const { return visited_; }
    bool IsUnderlined() const { return underlined_; }
    // The colour the text is drawn in now: the state's colour, made readable
    // on the background when it is not.
    wxColour TextColour() const;

    bool AcceptsFocus() const override { return false; }
    bool ShouldInheritColours() const override { return true; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void ResizeToText();
    void UseUnderlinedFont(bool underlined);
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnHoverTimer(wxTimerEvent& event);
    void Click();

    ShellActions* shell_ = nullptr;
    bool themeColours_ = true;        // until SetLinkColours
    wxColour linkColour_{0, 0, 238};  // where the theme names none
    wxColour visitedColour_{85, 26, 139};
    wxColour hoverColour_{255, 0, 0};
    bool over_ = false;
    bool visited_ = false;
    bool underlined_ = false;
    int underlineMode_ = kUnderlineOnHover;
    bool autoSize_ = true;
    std::string target_;
    wxFont normalFont_;
    wxFont underlinedFont_;
    wxTimer hoverTimer_;

    wxDECLARE_DYNAMIC_CLASS(LinkLabel);
};

class LinkLabelXmlHandler : public wxXmlResourceHandler {
public:
    LinkLabelXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

// Lets window templates hold LinkLabel objects; safe to call more than once.
void AddLinkLabelXmlHandler();

}  // namespace quillpost
