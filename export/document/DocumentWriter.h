#pragma once

// The document written as the certificate service reads it (Format.h): one
// line of UTF-8 JSON without a byte-order mark, every string escaped as
// JSON requires, written as it is made.

#include "export/document/Document.h"
#include "export/document/JsonWriter.h"

#include <string>

namespace talviron::exporter {

void WriteDocument(JsonWriter& out, const Document& document);

// The same document as one string.
std::string DocumentText(const Document& document);

}  // namespace talviron::exporter
