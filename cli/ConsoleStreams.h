#pragma once

namespace talviron::cli {

// On Windows, makes std::cout and std::cerr show the program's UTF-8 text
// correctly in a console window, whatever its code page (a Ukrainian
// Windows console uses 866, which turns UTF-8 Cyrillic into rubbish).
// Streams redirected to a file or a pipe stay byte streams of UTF-8.
// Elsewhere it does nothing. Call once, first thing in main().
void showUtf8InConsole();

// What the program says is a report, never part of the export: a reader that
// has gone (`talviron-export ... | head -1`), a log that cannot be written or
// a stream closed before the start must neither kill the program nor change
// its exit status. On POSIX, SIGPIPE is ignored (a write then fails, and the
// streams swallow the failure), and a standard descriptor that is closed at
// the start is opened on /dev/null, so that no file or socket of the program
// takes its number and gets its messages. Call once, early in main().
void outliveClosedOutput();

}  // namespace talviron::cli
