// Saves a deck as the engine does, for the test that kills a save: save_helper <source> <target> [named]
// ("named": the temporary file is a hidden named one, as on a file system without O_TMPFILE).
#include "common/AtomicFile.h"
#include "presentation/Deck.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (argc > 3 && std::strcmp(argv[3], "named") == 0)
        qm::AtomicFile::setUnnamedAllowed(false);
    try {
        qm::presentation::Deck::open(QFile::decodeName(argv[1]))->saveAs(QFile::decodeName(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
