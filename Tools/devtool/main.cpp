// SPDX-License-Identifier: MIT
#include "DevTool.h"
#include "platform/CommandLine.h"
#include "platform/ProcessHardening.h"
#include "store/NoteManager.h"

#include <QGuiApplication>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    QTextStream input(stdin);
    QTextStream output(stdout);
    QTextStream errors(stderr);
    DevTool tool(input, output, errors);
    // Its help, its version and a mistyped option need no library, no application and no display.
    if (const std::optional<int> status = tool.answerBeforeStart(CommandLine::arguments(argc, argv)))
        return *status;
    // Before anything reads a key or a password.
    if (!ProcessHardening::disableCoreDumps())
        std::fputs("core dumps could not be switched off\n", stderr);
    // The text system needs a GUI application for its fonts; this tool shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("larkway-devtool"));
    const int exitCode = tool.run(QCoreApplication::arguments().mid(1));
    NoteManager::shared().finishPageCheck();
    return exitCode;
}
