#pragma once

// The grade box's prompt and what an export makes of it.

#include "export/roster/Grade.h"

#include <string>

namespace talviron::app {

// The grade combo box shows this until the user picks a grade.
inline constexpr const char* GradePrompt = "Виберіть паралель";

struct GradeChoice {
    exporter::Grade grade;
    bool promptReplaced = false;  // the box showed its prompt; it must now show "11"
};

// The prompt means grade 11; any other text is the grade as typed, refused
// (EConvertError) when it is no plain grade number.
inline GradeChoice ChooseGrade(const std::string& comboText) {
    if (comboText == GradePrompt)
        return {exporter::Grade::parse("11"), true};
    return {exporter::Grade::parse(comboText), false};
}

}  // namespace talviron::app
