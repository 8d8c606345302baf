#pragma once

// A small school: grade 11 with classes "11-А" and "11 Б" (and a class of the
// grade without a name), grade 9 with "9 Б", "9-А" and "9-Б" (two names of
// one class, with another sorting between them), pupils who left, pupils of
// an older semester, a pupil of grade 10, a pupil without a class, and a pupil
// in two classes of grade 11.

#include <string>

namespace talviron::testing {

inline const char* schoolRows() {
    return R"(
INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CLASS VALUES (2, 11, '11 Б');
INSERT INTO CLASS VALUES (3, 9, '9 Б');
INSERT INTO CLASS VALUES (4, 9, '9-А');
INSERT INTO CLASS VALUES (5, 9, '9-Б');
INSERT INTO CLASS VALUES (6, 11, NULL);
INSERT INTO CLASS VALUES (7, 10, '10-А');
INSERT INTO CONTACTS VALUES (1, 'Бондар', 'Анна', 'Петрівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (2, 'Гнатюк', 'Іван', 'Олегович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (3, 'Андрієнко', 'Олег', 'Ігорович', NULL, 42, 0);
INSERT INTO CONTACTS VALUES (4, 'Вовк', 'Марія', 'Кар"ївна', 0, 42, 0);
INSERT INTO CONTACTS VALUES (5, 'Дорош', 'Петро', 'Іванович', 1, 42, 1);
INSERT INTO CONTACTS VALUES (6, 'Бойко', 'Ольга', 'Олегівна', 2, 41, 0);
INSERT INTO CONTACTS VALUES (7, 'Ємець', 'Тарас', 'Андрійович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (8, 'Шевчук', 'Дарина', 'Юріївна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (9, 'Литвин', 'Богдан', 'Васильович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (10, 'Коваль', 'Ірина', 'Ярославівна', 2, 42, 0);
INSERT INTO CONTACTS VALUES (11, 'Мельник', 'Андрій', 'Сергійович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (12, 'Ткач', 'Назар', 'Романович', 1, 42, 0);
INSERT INTO CONTACTS VALUES (13, 'Пилип', 'Софія', 'Олексіївна', 2, 42, 0);
INSERT INTO STUD_CLASS VALUES (1, 1);
INSERT INTO STUD_CLASS VALUES (2, 1);
INSERT INTO STUD_CLASS VALUES (3, 2);
INSERT INTO STUD_CLASS VALUES (4, 2);
INSERT INTO STUD_CLASS VALUES (5, 1);
INSERT INTO STUD_CLASS VALUES (6, 1);
INSERT INTO STUD_CLASS VALUES (7, 6);
INSERT INTO STUD_CLASS VALUES (8, 7);
INSERT INTO STUD_CLASS VALUES (9, 1);
INSERT INTO STUD_CLASS VALUES (9, 2);
INSERT INTO STUD_CLASS VALUES (10, 3);
INSERT INTO STUD_CLASS VALUES (11, 4);
INSERT INTO STUD_CLASS VALUES (12, 5);
)";
}

// One pupil object as the certificate service expects its bytes.
inline std::string pupilJson(const std::string& fam, const std::string& name, const std::string& otch,
                             const std::string& sex, const std::string& rnum, const std::string& seriya) {
    return "{\"prizv\":\"" + fam + "\",\"uname\":\"" + name + "\",\"pobat\":\"" + otch + "\",\"sex\":\"" + sex +
           "\",\"rnum\":\"" + rnum + "\",\"m\":\"1\",\"gr\":{\"1\":\"\",\"2\":\"\"},\"seriya\":\"" + seriya + "\"}";
}

// Grade 11 of the school: "11 Б" sorts before "11-А"; the pupil of the class
// without a name is left out; Литвин is in both classes.
inline std::string grade11Json(int first, const std::string& seriya) {
    auto n = [&](int i) { return first > 0 ? std::to_string(first + i) : std::string(); };
    return "{\"11Б\":{\"1\":" + pupilJson("Андрієнко", "Олег", "Ігорович", "2", n(0), seriya) +
           ",\"2\":" + pupilJson("Вовк", "Марія", "Кар’ївна", "2", n(1), seriya) +
           ",\"3\":" + pupilJson("Литвин", "Богдан", "Васильович", "1", n(2), seriya) +
           "},\"11А\":{\"1\":" + pupilJson("Бондар", "Анна", "Петрівна", "2", n(3), seriya) +
           ",\"2\":" + pupilJson("Гнатюк", "Іван", "Олегович", "1", n(4), seriya) +
           ",\"3\":" + pupilJson("Литвин", "Богдан", "Васильович", "1", n(5), seriya) + "}}";
}

// Grade 9: "9 Б" and "9-Б" are one class, "9-А" sorts between them.
inline std::string grade9Json(const std::string& seriya) {
    return "{\"9Б\":{\"1\":" + pupilJson("Коваль", "Ірина", "Ярославівна", "2", "", seriya) +
           ",\"2\":" + pupilJson("Ткач", "Назар", "Романович", "1", "", seriya) +
           "},\"9А\":{\"1\":" + pupilJson("Мельник", "Андрій", "Сергійович", "1", "", seriya) + "}}";
}

}  // namespace talviron::testing
