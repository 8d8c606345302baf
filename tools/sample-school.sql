-- The rows of a small school database for trying out and testing the export.
-- Run through tools/make-sample-db.sh, which opens it with SET NAMES UTF8
-- and CREATE DATABASE ... DEFAULT CHARACTER SET WIN1251 and makes the tables
-- of tools/school-schema.sql first: this text is UTF-8 and the server stores
-- it as WIN1251, like the school's real databases.
--
-- What the rows are for:
--   * semester 42 is the current one (the highest ID_C_SEM); everyone who
--     only appears in semester 41 belongs to last year and must stay out;
--   * grades 11 and 9 have two classes each, written "11-А", "11-Б", "9-А"
--     and "9 Б", so class names with a hyphen and with a space both occur;
--   * 10-А is an older class of another grade;
--   * C_LEAVE = 1 marks pupils who have left; most rows keep the default 0;
--   * SEX is 1 or 2, with one NULL and one 0 that must read as 2;
--   * surnames starting with Ґ, Є, І, Ї test WIN1251 byte order, which puts
--     them before А; Кар"яка carries a double quote, Д’яченко a typographic
--     apostrophe and Солов'яненко an ASCII one;
--   * one current pupil has no class link at all, one has no patronymic;
--   * grade 8 is the roster check's showcase: every kind of finding shows up
--     in it, next to names that must never be one (below); grade 7 has no
--     class at all, so its export has no pupils.

INSERT INTO CLASS VALUES (1, 11, '11-А');
INSERT INTO CLASS VALUES (2, 11, '11-Б');
INSERT INTO CLASS VALUES (3, 9, '9-А');
INSERT INTO CLASS VALUES (4, 9, '9 Б');
INSERT INTO CLASS VALUES (5, 10, '10-А');
-- 8-А in Cyrillic and 8-A with a Latin A: two classes that look like one;
-- a Latin i in "фiз"; a class of the grade without a name.
INSERT INTO CLASS VALUES (6, 8, '8-А');
INSERT INTO CLASS VALUES (7, 8, '8-A');
INSERT INTO CLASS VALUES (8, 8, '8-Б (фiз-мат)');
INSERT INTO CLASS VALUES (9, 8, NULL);

-- 11-А, semester 42
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (101, 'Шевченко', 'Олена', 'Іванівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (102, 'Ігнатенко', 'Богдан', 'Петрович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (103, 'Ґудзь', 'Ярослав', 'Олегович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (104, 'Кар"яка', 'Марія', 'Степанівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (105, 'Бондаренко', 'Анна', 'Вікторівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (106, 'Єрмоленко', 'Дмитро', 'Сергійович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM, C_LEAVE) VALUES (107, 'Ковальчук', 'Іван', 'Миколайович', 1, 42, 1);

-- 11-Б, semester 42
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (111, 'Мельник', 'Софія', 'Андріївна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (112, 'Олійник', 'Тарас', 'Богданович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (113, 'Д’яченко', 'Юлія', 'Олександрівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (114, 'Ткаченко', 'Максим', 'Юрійович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (115, 'Їжакевич', 'Ірина', 'Володимирівна', NULL, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (116, 'Савчук', 'Назар', 'Ігорович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM, C_LEAVE) VALUES (117, 'Гнатюк', 'Вікторія', 'Романівна', 2, 42, 1);

-- 9-А, semester 42
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (121, 'Лисенко', 'Остап', 'Тарасович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (122, 'Руденко', 'Христина', 'Василівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (123, 'Зінченко', 'Євген', 'Павлович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (124, 'Поліщук', 'Злата', 'Максимівна', 0, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (125, 'Кравець', 'Артем', 'Денисович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (126, 'Приходько', 'Дарина', 'Ігорівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (127, 'Мороз', 'Давид', NULL, 1, 42);

-- 9 Б, semester 42
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (131, 'Бойко', 'Марко', 'Андрійович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (132, 'Сидоренко', 'Ілля', 'Олегович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (133, 'Вакуленко', 'Єва', 'Миколаївна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (134, 'Ґонта', 'Святослав', 'Іванович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (135, 'Солов''яненко', 'Оксана', 'Петрівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM, C_LEAVE) VALUES (136, 'Марченко', 'Роман', 'Вікторович', 1, 42, 1);

-- semester 42, but in no class, and in a class of another grade
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (141, 'Яковенко', 'Павло', 'Сергійович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (151, 'Кириленко', 'Ганна', 'Олексіївна', 2, 42);

-- grade 8, semester 42: one finding each, in the order of the list the
-- check reports (a Latin e; a Cyrillic і in a Latin surname; one pupil in two
-- classes; no surname; no first name; blanks and a tab; NULL, 0 and 3 as
-- SEX; a class without a name) ...
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (301, 'Шевчeнко', 'Олена', 'Іванівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (302, 'Smіth', 'John', NULL, 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (303, 'Гнатюк', 'Іван', 'Олегович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (304, '', 'Марта', 'Петрівна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (305, 'Левченко', NULL, 'Андрійович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (306, ' Коваль', 'Анна  Марія', 'Ігорівна' || ASCII_CHAR(9), 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (307, 'Бондар', 'Олег', 'Петрович', NULL, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (308, 'Савчук', 'Ірина', 'Іванівна', 0, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (309, 'Ткачук', 'Тарас', 'Романович', 3, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (310, 'Ємець', 'Ярина', 'Олегівна', 2, 42);
-- ... and names that are never a finding: apostrophes, a hyphen, two words,
-- wholly Latin names, Ґ Є І Ї.
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (311, 'Квітка-Основ’яненко', 'Анна Марія', 'Ґеоргіївна', 2, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (312, 'Солов''яненко', 'Їжак', 'Євгенович', 1, 42);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (313, 'O''Brien', 'Patrick', NULL, 1, 42);

-- semester 41 only: last year's pupils, some still linked to this year's classes
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (201, 'Петренко', 'Василь', 'Іванович', 1, 41);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (202, 'Гончаренко', 'Леся', 'Петрівна', 2, 41);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (203, 'Кузьменко', 'Андрій', 'Ігорович', 1, 41);
INSERT INTO CONTACTS (ID_C, FAM, NAME, OTCH, SEX, ID_C_SEM) VALUES (204, 'Литвиненко', 'Галина', 'Юріївна', 2, 41);

INSERT INTO STUD_CLASS VALUES (101, 1);
INSERT INTO STUD_CLASS VALUES (102, 1);
INSERT INTO STUD_CLASS VALUES (103, 1);
INSERT INTO STUD_CLASS VALUES (104, 1);
INSERT INTO STUD_CLASS VALUES (105, 1);
INSERT INTO STUD_CLASS VALUES (106, 1);
INSERT INTO STUD_CLASS VALUES (107, 1);
INSERT INTO STUD_CLASS VALUES (111, 2);
INSERT INTO STUD_CLASS VALUES (112, 2);
INSERT INTO STUD_CLASS VALUES (113, 2);
INSERT INTO STUD_CLASS VALUES (114, 2);
INSERT INTO STUD_CLASS VALUES (115, 2);
INSERT INTO STUD_CLASS VALUES (116, 2);
INSERT INTO STUD_CLASS VALUES (117, 2);
INSERT INTO STUD_CLASS VALUES (121, 3);
INSERT INTO STUD_CLASS VALUES (122, 3);
INSERT INTO STUD_CLASS VALUES (123, 3);
INSERT INTO STUD_CLASS VALUES (124, 3);
INSERT INTO STUD_CLASS VALUES (125, 3);
INSERT INTO STUD_CLASS VALUES (126, 3);
INSERT INTO STUD_CLASS VALUES (127, 3);
INSERT INTO STUD_CLASS VALUES (131, 4);
INSERT INTO STUD_CLASS VALUES (132, 4);
INSERT INTO STUD_CLASS VALUES (133, 4);
INSERT INTO STUD_CLASS VALUES (134, 4);
INSERT INTO STUD_CLASS VALUES (135, 4);
INSERT INTO STUD_CLASS VALUES (136, 4);
INSERT INTO STUD_CLASS VALUES (151, 5);
INSERT INTO STUD_CLASS VALUES (201, 5);
INSERT INTO STUD_CLASS VALUES (202, 5);
INSERT INTO STUD_CLASS VALUES (203, 1);
INSERT INTO STUD_CLASS VALUES (204, 3);
INSERT INTO STUD_CLASS VALUES (301, 6);
INSERT INTO STUD_CLASS VALUES (302, 7);
INSERT INTO STUD_CLASS VALUES (303, 6);
INSERT INTO STUD_CLASS VALUES (303, 8);
INSERT INTO STUD_CLASS VALUES (304, 6);
INSERT INTO STUD_CLASS VALUES (305, 6);
INSERT INTO STUD_CLASS VALUES (306, 6);
INSERT INTO STUD_CLASS VALUES (307, 8);
INSERT INTO STUD_CLASS VALUES (308, 8);
INSERT INTO STUD_CLASS VALUES (309, 8);
INSERT INTO STUD_CLASS VALUES (310, 9);
INSERT INTO STUD_CLASS VALUES (311, 6);
INSERT INTO STUD_CLASS VALUES (312, 6);
INSERT INTO STUD_CLASS VALUES (313, 7);

COMMIT;
