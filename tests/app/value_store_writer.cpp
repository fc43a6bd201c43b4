// Writes values in a loop until it is killed; the store test kills it at
// random moments and checks that the file is never left damaged.
#include "base/value_store.h"

#include <QString>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    kiv::ValueStore store(QString::fromLocal8Bit(argv[1]));
    for (std::uint32_t i = 0;; ++i) {
        store.WriteText("Big", QString(100000, QChar('0' + i % 10)));
        store.WriteDword("Counter", i);
    }
}
