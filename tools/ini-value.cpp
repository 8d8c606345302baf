// Prints one value of talviron.ini as the programs read it, for the scripts:
//
//     talviron-ini-value FILE SECTION KEY
//
// A missing file, section or key prints nothing, as the programs then see
// an empty text. A default_password the programs refuse, because the file
// shows it otherwise than it reads, is printed as it reads all the same.

#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: talviron-ini-value FILE SECTION KEY\n", stderr);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.exists())
        return 0;
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "talviron-ini-value: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    using namespace talviron::settings;
    const IniFile ini = IniFile::parse(decodeText(in.readAll()));
    if (const IniValue* found = ini.find(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))) {
        const QByteArray text = found->value.toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    return 0;
}
