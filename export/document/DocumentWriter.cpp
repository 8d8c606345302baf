/*
 * Turns a Document into JSON in one pass, class by class and pupil by pupil, through a JsonWriter
 * that escapes the strings. WriteDocument leaves its last bytes in that writer's buffer, so the
 * caller has to flush; DocumentText does so before it returns the string it collected. A document
 * without classes gives {}.
 */
#include "export/document/DocumentWriter.h"

#include "export/document/Format.h"

namespace talviron::exporter {

namespace {

// `"name":`, for a member whose value follows.
std::string memberName(std::string_view name) {
    return "\"" + std::string(name) + "\":";
}

}  // namespace

void WriteDocument(JsonWriter& out, const Document& document) {
    // Each name but the surname carries its leading comma, because the surname opens the pupil's
    // object.
    static const std::string surname = memberName(format::Surname), firstName = "," + memberName(format::FirstName),
                             patronymic = "," + memberName(format::Patronymic), sex = "," + memberName(format::Sex),
                             rnum = "," + memberName(format::RegistrationNumber);

    // What closes every pupil is the same throughout: escaped once.
    std::string tail;
    {
        JsonWriter piece([&tail](std::string_view bytes) { tail += bytes; });
        piece.raw(",");
        piece.raw(format::FixedMembers);
        piece.raw(",");
        piece.raw(memberName(format::Series));
        piece.string(document.options().series);
        piece.raw("}");
        // JsonWriter does not flush when destroyed: without this call the tail would stay empty
        // and no pupil's object would be closed.
        piece.flush();
    }

    const bool numbered = document.options().numbered();
    // Runs on across classes, while positions restart at 1: from 100, classes of two and three
    // pupils get 100 to 101 and 102 to 104.
    std::int64_t nextNumber = document.options().firstNumber;
    out.raw("{");
    for (std::uint32_t c = 0; c < document.classCount(); ++c) {
        if (c > 0)
            out.raw(",");
        out.string(document.classKey(c));
        out.raw(":{");
        const size_t first = document.classStart(c), end = first + document.classSize(c);
        for (size_t i = first; i < end; ++i) {
            out.raw(i == first ? "\"" : ",\"");
            out.decimal(static_cast<std::int64_t>(i - first + 1));
            out.raw("\":{");
            out.raw(surname);
            out.string(document.fam(i));
            out.raw(firstName);
            out.string(document.name(i));
            out.raw(patronymic);
            out.string(document.otch(i));
            out.raw(sex);
            out.string(document.sex(i));
            out.raw(rnum);
            if (numbered) {
                out.raw("\"");
                out.decimal(nextNumber++);
                out.raw("\"");
            } else {
                // Without numbering the member is still written, as an empty string.
                out.raw("\"\"");
            }
            out.raw(tail);
        }
        out.raw("}");
    }
    out.raw("}");
}

std::string DocumentText(const Document& document) {
    std::string text;
    JsonWriter out([&text](std::string_view bytes) { text += bytes; });
    WriteDocument(out, document);
    out.flush();
    return text;
}

}  // namespace talviron::exporter
