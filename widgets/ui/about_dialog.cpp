#include "widgets/ui/about_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <string>

#include "platform/build_info.h"
#include "platform/program_settings.h"
#include "shell/links.h"
#include "widgets/ui/link_label.h"
#include "widgets/ui/program_icon.h"

namespace quillpost {
namespace {

constexpr char kTemplate[] = "100";
const wxSize kTemplateSize{270, 127};  // dialog units

}  // namespace

AboutDialog::AboutDialog(wxWindow* parent, ShellActions& shell, const ProgramSettings& settings) : shell_(shell) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, kTemplate)) {
        wxDialog::Create(parent, wxID_ANY, "About Quillpost");
    }
    SetClientSize(ConvertDialogToPixels(kTemplateSize));

    if (auto* product = wxDynamicCast(FindWindow("product"), wxStaticText)) {
        product->SetLabel(wxString::Format("Quillpost v%s build %d", ProgramVersion(), ProgramBuild()));
    }
    if (auto* icon = wxDynamicCast(FindWindow("icon"), wxStaticBitmap)) {
        icon->SetBitmap(ProgramIconBundle(wxSize(32, 32)));
    }
    const std::pair<int, std::string> links[] = {{kIdHomepageLink, HomePageLink(settings)},
                                                 {kIdFeedbackLink, SupportMailLink(settings)}};
    for (const auto& [id, target] : links) {
        if (LinkLabel* link = Link(id)) {
            link->SetShell(&shell_);
            link->SetTarget(target);
            link->SetUnderlineMode(LinkLabel::kUnderlineAlways);
        }
    }

    const std::string update = UpdatePageLink(settings);
    const std::string recommendation = RecommendationMailLink(settings);
    Bind(
        wxEVT_BUTTON, [this, update](wxCommandEvent&) { OpenUnderWaitCursor(update); }, kIdCheckUpdates);
    Bind(
        wxEVT_BUTTON, [this, recommendation](wxCommandEvent&) { OpenUnderWaitCursor(recommendation); }, kIdTellAFriend);
    SetEscapeId(wxID_OK);
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
    CentreOnParent();
}

LinkLabel* AboutDialog::Link(int id) const { return wxDynamicCast(FindWindow(id), LinkLabel); }

void AboutDialog::OpenUnderWaitCursor(const std::string& target) {
    // Shows the busy cursor until the function returns, also when the shell call throws.
    wxBusyCursor wait;
    shell_.OpenWithShell(target, ShowMode::Normal);
}

}  // namespace quillpost
