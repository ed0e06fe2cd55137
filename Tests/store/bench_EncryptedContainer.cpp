// SPDX-License-Identifier: MIT
// Seal and open of 1 KiB and 1 MiB beside one key derivation, their floor being two derivations.
// Prints the median of several runs in milliseconds.
#include "platform/Crypto.h"
#include "store/EncryptedContainer.h"

#include "support/BenchmarkTiming.h"

#include <QCoreApplication>
#include <QTextStream>

using BenchmarkTiming::medianMilliseconds;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 41 runs per figure, an odd count, so the median is a single middle run and not an average of
    // two.
    const int runs = 41;
    const QString password = QStringLiteral("benchmark password");
    QTextStream out(stdout);

    // Only the time of the derivation matters and its result is thrown away. The salt is 8 bytes
    // and the output 32 bytes.
    const double derivation = medianMilliseconds(runs,
        [] { Crypto::pbkdf2HmacSha1("benchmark password", "saltsalt", EncryptedContainer::pbkdf2Iterations, 32); });
    out << QStringLiteral("one PBKDF2 derivation (10,000 rounds): %1 ms\n").arg(derivation, 0, 'f', 3);

    for (const qsizetype size : { qsizetype(1024), qsizetype(1024 * 1024) }) {
        const QByteArray plaintext(size, 'x');
        // The container is sealed once, outside any timing, so the open figure times opening
        // alone. Dereferencing the result assumes the seal succeeds.
        const QByteArray container = *EncryptedContainer::seal(plaintext, password);
        const double seal = medianMilliseconds(runs, [&] { EncryptedContainer::seal(plaintext, password); });
        const double open = medianMilliseconds(runs, [&] { EncryptedContainer::open(container, password); });
        const QString label = size == 1024 ? QStringLiteral("1 KiB") : QStringLiteral("1 MiB");
        // Each figure is given as a ratio and an excess over two derivations. For example, seal 5
        // ms with a derivation of 2 ms prints 1.250x and +1.000 ms.
        out << QStringLiteral("seal %1: %2 ms (%3x two derivations, +%4 ms)\n")
                   .arg(label)
                   .arg(seal, 0, 'f', 3)
                   .arg(seal / (2 * derivation), 0, 'f', 3)
                   .arg(seal - 2 * derivation, 0, 'f', 3);
        out << QStringLiteral("open %1: %2 ms (%3x two derivations, +%4 ms)\n")
                   .arg(label)
                   .arg(open, 0, 'f', 3)
                   .arg(open / (2 * derivation), 0, 'f', 3)
                   .arg(open - 2 * derivation, 0, 'f', 3);
    }
    return 0;
}
