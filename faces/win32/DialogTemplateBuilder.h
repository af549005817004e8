#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "res/Resources.h"
#include "texts/UiTexts.h"

namespace korvane::win32 {

// The face a dialog is drawn in for a language: Chinese needs a CJK face of its own script, the
// others keep the template's.
std::wstring DialogFace(const res::DialogTemplate& dialog, texts::LanguageIndex language);

// An in-memory DLGTEMPLATEEX of a res/ template, for CreateDialogIndirectParamW and
// DialogBoxIndirectParamW: positions and sizes in dialog units as the template gives them, the
// controls in its order (which is the tab order), the font per language.
class DialogTemplateBuilder {
public:
    DialogTemplateBuilder(const res::DialogTemplate& dialog, texts::LanguageIndex language);

    // The window can be made larger than the template (which stays its smallest size).
    DialogTemplateBuilder& Resizable();
    // Window style bits a control gets beyond those its template kind and styles give.
    DialogTemplateBuilder& AddStyle(int id, std::uint32_t style);

    // WORD-aligned, as the dialog manager reads it.
    std::vector<std::uint16_t> Build() const;

private:
    const res::DialogTemplate& m_dialog;
    texts::LanguageIndex m_language;
    bool m_resizable = false;
    std::map<int, std::uint32_t> m_addedStyles;
};

}  // namespace korvane::win32
