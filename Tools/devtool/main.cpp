// SPDX-License-Identifier: MIT
#include "DevTool.h"
#include "platform/ProcessHardening.h"
#include "store/NoteManager.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Before anything reads a key or a password.
    if (!ProcessHardening::disableCoreDumps())
        std::fputs("core dumps could not be switched off\n", stderr);
    // The text system needs a GUI application for its fonts; this tool shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("larkway-devtool"));
    QTextStream input(stdin);
    QTextStream output(stdout);
    QTextStream errors(stderr);
    const int exitCode = DevTool(input, output, errors).run(QCoreApplication::arguments().mid(1));
    NoteManager::shared().finishPageCheck();
    return exitCode;
}
