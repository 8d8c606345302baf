#pragma once

// The grade box's prompt and what an export makes of it.

#include <string>

namespace talviron::app {

// The grade combo box shows this until the user picks a grade.
inline constexpr const char* GradePrompt = "Виберіть паралель";

struct GradeChoice {
    std::string gradeText;
    bool promptReplaced = false;  // the box showed its prompt; it must now show "11"
};

// The prompt means grade 11; any other text is the grade as typed.
inline GradeChoice ChooseGrade(const std::string& comboText) {
    if (comboText == GradePrompt)
        return {"11", true};
    return {comboText, false};
}

}  // namespace talviron::app
