#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <span>
#include <string>

#include <gtest/gtest.h>

#include "options/ui/setting_binding.h"

namespace quillpost::test {

// What the setting's control shows, read through the control's own class.
template <typename Record>
std::string Shown(const Setting<Record>& setting, const wxWindow& window) {
    wxWindow* control = window.FindWindow(setting.control);
    if (auto* box = wxDynamicCast(control, wxCheckBox)) return box->GetValue() ? "1" : "0";
    if (auto* choice = wxDynamicCast(control, wxChoice)) return std::to_string(choice->GetSelection());
    if (auto* entry = dynamic_cast<wxTextEntry*>(control)) return entry->GetValue().utf8_string();
    return "(no control)";
}

// The record's value as its control shows it.
template <typename Record>
std::string Held(const Setting<Record>& setting, const Record& record) {
    return setting.kind == SettingKind::Text ? record.*setting.text : std::to_string(setting.number(record));
}

// The user's change of the control to the value the record holds.
template <typename Record>
void Edit(const Setting<Record>& setting, const Record& record, wxWindow& window) {
    wxWindow* control = window.FindWindow(setting.control);
    if (auto* box = wxDynamicCast(control, wxCheckBox)) return box->SetValue(setting.number(record) != 0);
    if (auto* choice = wxDynamicCast(control, wxChoice))
        return choice->SetSelection(static_cast<int>(setting.number(record)));
    if (auto* entry = dynamic_cast<wxTextEntry*>(control))
        return entry->SetValue(wxString::FromUTF8(Held(setting, record)));
}

// Every setting the window edits has its control there, of its kind, showing
// the record's value; returns how many the window edits.
template <typename Record>
int ExpectShown(std::span<const Setting<Record>> settings, int editing, const Record& record, const wxWindow& window) {
    int edited = 0;
    for (const Setting<Record>& setting : settings) {
        if (setting.window != editing) continue;
        ++edited;
        EXPECT_NE(SettingControl(setting, editing, window), nullptr)
            << setting.name << ": the window has no control " << setting.control << " of its kind";
        EXPECT_EQ(Shown(setting, window), Held(setting, record)) << setting.name;
    }
    return edited;
}

}  // namespace quillpost::test
