#pragma once

// The certificate service's import format, named once: the writer writes
// these members, the reader of a previous file looks for them. A field the
// service adds goes here, into Document, and into the writer.
//
//   {"<class>":{"<position>":{"prizv":…,"uname":…,"pobat":…,"sex":…,
//                             "rnum":…,"m":"1","gr":{"1":"","2":""},"seriya":…},…},…}
//
// Every value is a string; positions count from 1 within each class.

#include <array>
#include <string_view>

namespace talviron::exporter::format {

inline constexpr std::string_view Surname = "prizv";
inline constexpr std::string_view FirstName = "uname";
inline constexpr std::string_view Patronymic = "pobat";
inline constexpr std::string_view Sex = "sex";
inline constexpr std::string_view RegistrationNumber = "rnum";
inline constexpr std::string_view Series = "seriya";

// Members the service wants with fixed values: written, never read back.
inline constexpr std::string_view FixedMembers = R"("m":"1","gr":{"1":"","2":""})";

// The members a pupil is read back by, in the order the writer writes them.
enum class Field { Surname, FirstName, Patronymic, Sex, RegistrationNumber, Series };
inline constexpr std::array<std::string_view, 6> FieldNames = {Surname, FirstName, Patronymic, Sex,
                                                               RegistrationNumber, Series};

// A pupil without these is no pupil of the format.
inline constexpr int RequiredFields = 3;

}  // namespace talviron::exporter::format
