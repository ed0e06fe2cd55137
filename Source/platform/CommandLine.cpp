// SPDX-License-Identifier: MIT
#include "platform/CommandLine.h"

#include <QLatin1String>

namespace {

// The options Qt takes out of the command line as it starts (QGuiApplication, QApplication and the
// X11 platform), each written with one dash or two. Those in the first list take the next argument.
const QLatin1String toolkitOptionsWithValue[] = {
    QLatin1String("platform"),
    QLatin1String("platformpluginpath"),
    QLatin1String("platformtheme"),
    QLatin1String("plugin"),
    QLatin1String("qwindowgeometry"),
    QLatin1String("geometry"),
    QLatin1String("qwindowtitle"),
    QLatin1String("title"),
    QLatin1String("qwindowicon"),
    QLatin1String("icon"),
    QLatin1String("session"),
    QLatin1String("display"),
    QLatin1String("name"),
    QLatin1String("style"),
    QLatin1String("stylesheet"),
};
// The options that take no value.
const QLatin1String toolkitFlags[] = {
    QLatin1String("reverse"),
    QLatin1String("widgetcount"),
    QLatin1String("sync"),
    QLatin1String("nograb"),
    QLatin1String("dograb"),
    QLatin1String("testability"),
    QLatin1String("qmljsdebugger"),
};

// The comparison is exact and case-sensitive; the array size is deduced, so both lists share this
// one function.
template <std::size_t N> bool isToolkitOption(const QLatin1String (&names)[N], QStringView name)
{
    for (const QLatin1String &listed : names) {
        if (name == listed)
            return true;
    }
    return false;
}

void printToStream(std::FILE *stream, const QString &text)
{
    // The local 8-bit encoding matches how arguments() decoded argv; the flush puts the text out
    // before the program exits.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}

QStringList CommandLine::arguments(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to skip the program's own name.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString CommandLine::help(const Program &program)
{
    return QStringLiteral("Usage: %1 [OPTION...]\n"
                          "%2\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"
                          "\n"
                          "It also takes the Qt toolkit's options, such as -platform wayland or -platform xcb.\n")
        .arg(program.name, program.summary);
}

std::optional<int> CommandLine::answer(
    const QStringList &arguments, const Program &program, std::FILE *output, std::FILE *errors)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Everything after "--" is left to the program unchecked.
        if (argument == QLatin1String("--"))
            break;
        // Arguments without a dash, and a lone "-", are not options here.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            printToStream(output, help(program));
            // The first --help or --version met ends the scan, so unknown options after it are not
            // reported.
            return 0;
        }
        if (argument == QLatin1String("--version")) {
            printToStream(output, QStringLiteral("%1 %2\n").arg(program.name, program.version));
            return 0;
        }
        // Qt reads "-platform" and "--platform" alike; "-style=fusion" too.
        QStringView name = QStringView(argument).mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // Only the part before "=" is looked up, so "-style=fusion" is found as "style".
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0)
            name = name.left(equals);
        if (isToolkitOption(toolkitFlags, name))
            continue;
        if (isToolkitOption(toolkitOptionsWithValue, name)) {
            // Without "=" the value is the next argument and is skipped so it is not read as an
            // option; "-platform wayland" takes "wayland". As the last argument, this just ends
            // the loop.
            if (equals < 0)
                ++i;
            continue;
        }
        printToStream(errors,
            QStringLiteral("%1: unknown option '%2'\nTry '%1 --help' for more information.\n")
                .arg(program.name, argument));
        // The first unknown option, such as "--verbose", ends the program with status 1.
        return 1;
    }
    // The program runs with all its arguments, toolkit options included, left for Qt to take.
    return std::nullopt;
}
