#pragma once

// Where the window writes its export.

#include <QString>

#include <filesystem>

namespace talviron::app {

// The working folder, as ever; but when that is the folder the program
// itself lies in and the user may not write there (Program Files, where
// the Start menu and a double-click start it), the user's own Documents
// (`documents`; empty: none known). So one shortcut, made by whoever
// installed the program, serves every user of the PC, each into their own
// Documents. A working folder the user chose (a shortcut's "Start in", a
// console) is kept even when it refuses the file: the export then says so.
QString exportFolder(const QString& working, const QString& program, const QString& documents);

// The same for this process: its working folder, its executable's folder and
// the Documents of the user who runs it.
QString exportFolder();

// A name the file layer takes as it is, Cyrillic included.
std::filesystem::path nativePath(const QString& folder);

}  // namespace talviron::app
