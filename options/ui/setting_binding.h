#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "platform/setting.h"
#include "widgets/sort_keys.h"

namespace quillpost {

// A number as typed: optional blanks and sign, then leading digits (0 without
// digits), kept within what 32 bits hold.
inline std::int32_t ParseTypedNumber(std::string_view text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        LeadingInteger(text), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The functions below walk the settings that the window numbered editing (as
// the settings' table numbers its windows) edits, and leave the others.

// The control of a setting in the window, of the class its kind is edited
// with: a check box for a flag, a choice for an enumeration, a text entry
// (field or combo box) for a number or a text. Null when the window does not
// edit the setting or has no control of that class.
template <typename Record>
wxWindow* SettingControl(const Setting<Record>& setting, int editing, const wxWindow& window) {
    if (setting.window != editing || setting.control == 0) return nullptr;
    wxWindow* control = window.FindWindow(setting.control);
    switch (setting.kind) {
        case SettingKind::Flag: return wxDynamicCast(control, wxCheckBox);
        case SettingKind::Choice: return wxDynamicCast(control, wxChoice);
        case SettingKind::Number:
        case SettingKind::Text: return dynamic_cast<wxTextEntry*>(control) ? control : nullptr;
        case SettingKind::Wide: break;
    }
    return nullptr;
}

// Whether the window has the control of every setting it edits.
template <typename Record>
bool HasEveryControl(std::span<const Setting<Record>> settings, int editing, const wxWindow& window) {
    for (const Setting<Record>& setting : settings) {
        if (setting.window == editing && !SettingControl(setting, editing, window)) return false;
    }
    return true;
}

// Shows the record's values in the window's controls, without change events.
template <typename Record>
void TransferSettingsToWindow(std::span<const Setting<Record>> settings, int editing, const Record& record,
                              wxWindow& window) {
    for (const Setting<Record>& setting : settings) {
        wxWindow* control = SettingControl(setting, editing, window);
        if (!control) continue;
        switch (setting.kind) {
            case SettingKind::Flag: static_cast<wxCheckBox*>(control)->SetValue(setting.number(record) != 0); break;
            case SettingKind::Choice: {
                auto* choice = static_cast<wxChoice*>(control);
                const std::int64_t value = setting.number(record);
                // A number the window has no entry for shows as the first.
                choice->SetSelection(value >= 0 && value < choice->GetCount() ? static_cast<int>(value) : 0);
                break;
            }
            case SettingKind::Number:
                dynamic_cast<wxTextEntry*>(control)->ChangeValue(
                    wxString::Format("%lld", static_cast<long long>(setting.number(record))));
                break;
            case SettingKind::Text:
                dynamic_cast<wxTextEntry*>(control)->ChangeValue(wxString::FromUTF8(record.*setting.text));
                break;
            case SettingKind::Wide: break;
        }
    }
}

// Takes the controls' values into the record. A number is read as typed
// (ParseTypedNumber) and kept within its range; a choice with nothing selected is the default.
template <typename Record>
void TransferSettingsFromWindow(std::span<const Setting<Record>> settings, int editing, Record& record,
                                const wxWindow& window) {
    for (const Setting<Record>& setting : settings) {
        wxWindow* control = SettingControl(setting, editing, window);
        if (!control) continue;
        switch (setting.kind) {
            case SettingKind::Flag: setting.setNumber(record, static_cast<wxCheckBox*>(control)->GetValue()); break;
            case SettingKind::Choice: {
                const int selected = static_cast<wxChoice*>(control)->GetSelection();
                if (selected == wxNOT_FOUND) {
                    setting.Reset(record);
                } else {
                    setting.setNumber(record, selected);
                }
                break;
            }
            case SettingKind::Number: {
                const std::int32_t typed =
                    ParseTypedNumber(dynamic_cast<wxTextEntry*>(control)->GetValue().utf8_string());
                setting.setNumber(record, setting.Clamp(typed));
                break;
            }
            case SettingKind::Text:
                record.*setting.text = dynamic_cast<wxTextEntry*>(control)->GetValue().utf8_string();
                break;
            case SettingKind::Wide: break;
        }
    }
}

}  // namespace quillpost
