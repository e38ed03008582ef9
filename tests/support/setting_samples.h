#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/setting.h"

namespace quillpost::test {

// Puts a value other than its default into the setting's member: one of two
// that also differ from each other where the setting can hold two (second
// picks the other), so that a value that was dropped or mixed up with another
// setting's shows. Numbers stay within the setting's range, choices are among
// the first three entries, texts carry bytes beyond ASCII and the setting's name.
template <typename Record>
void SetSample(const Setting<Record>& setting, Record& record, bool second = false) {
    const Record defaults{};
    const std::string name(setting.name);
    if (setting.kind == SettingKind::Text) {
        record.*setting.text = name + (second ? " zw\xc3\xb6lf" : " \xe2\x82\xac-one");
        return;
    }
    const std::int64_t standard = setting.number(defaults);
    std::vector<std::int64_t> candidates;
    switch (setting.kind) {
        case SettingKind::Flag: candidates = {1, 0}; break;
        case SettingKind::Choice:
            candidates = {1, 2, 0};
            // A choice with a range has no entries beyond it.
            if (setting.HasRange())
                std::erase_if(candidates, [&](std::int64_t value) { return setting.Clamp(value) != value; });
            break;
        case SettingKind::Wide:
            candidates = {static_cast<std::int64_t>(0xF1E2'D3C4'B5A6'9788u), 0x0102'0304'0506'0708};
            break;
        case SettingKind::Number:
            if (setting.HasRange()) {
                candidates = {setting.lowest, setting.highest, (setting.lowest + setting.highest) / 2};
            } else {
                candidates = {standard + 4097, standard + 2 * 4097};
            }
            break;
        case SettingKind::Text: break;
    }
    std::erase(candidates, standard);
    setting.setNumber(record, candidates.at(second && candidates.size() > 1 ? 1 : 0));
}

}  // namespace quillpost::test
