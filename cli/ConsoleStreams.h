#pragma once

namespace talviron::cli {

// On Windows, makes std::cout and std::cerr show the program's UTF-8 text
// correctly in a console window, whatever its code page (a Ukrainian
// Windows console uses 866, which turns UTF-8 Cyrillic into rubbish).
// Streams redirected to a file or a pipe stay byte streams of UTF-8.
// Elsewhere it does nothing. Call once, first thing in main().
void showUtf8InConsole();

}  // namespace talviron::cli
