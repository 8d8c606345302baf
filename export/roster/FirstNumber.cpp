/*
 * Parses text through db::parseInt32; an empty result throws, while a parsed 0 is returned like
 * any number.
 */
#include "export/roster/FirstNumber.h"

#include "failure/Failure.h"
#include "db/IntegerText.h"

namespace talviron::exporter {

std::int32_t parseFirstNumber(const std::string& text) {
    const auto number = db::parseInt32(text);
    if (!number)
        throw invalidInteger(text);
    return *number;
}

}  // namespace talviron::exporter
