#pragma once

// The registration number of the first pupil, as the window and
// talviron-export both take it from text.

#include <cstdint>
#include <string>

namespace talviron::exporter {

// A 32-bit integer, or EConvertError naming the text ("\"x\" is an invalid
// integer").
std::int32_t parseFirstNumber(const std::string& text);

}  // namespace talviron::exporter
