// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

// AddressSanitizer keeps freed memory in quarantine, adds shadow memory to the resident set and
// answers zero to mallinfo2(): bounds on memory do not hold in such a build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif
#else
inline constexpr bool addressSanitizer = false;
#endif

// Absolute path of a file under Tests/.
QString dataPath(const QString &relative);

// Paths that stop the program are tested in a child: the test function re-runs itself through
// runTestFunctionInChild(), and inside the child (isTestChild()) it takes the fatal path.
bool isTestChild();
struct ChildRun
{
    bool crashed = false;
    int exitCode = 0;
    QByteArray output; // standard output and error: QtTest logs a qFatal() message on standard output
};
ChildRun runTestFunctionInChild(const QString &function);

// secret-tool sees the Secret Service items of the test session as the program does: a test reads,
// stores or clears the keychain through it as another program would.
struct SecretToolRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output; // standard output
};
SecretToolRun secretTool(const QStringList &arguments, const QByteArray &input = {});

// A program run to its end with the input on its standard input.
struct ProcessRun
{
    int exitCode = -1; // -1 also when it crashed or did not end within a minute
    QString output;
    QString errors;
};
ProcessRun runProcess(const QString &program, const QStringList &arguments, const QByteArray &input = {});

}
