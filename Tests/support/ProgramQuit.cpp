// SPDX-License-Identifier: MIT
#include "support/ProgramQuit.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>

// Blocks the application object's signals and runs its event loop until a zero-delay timer exits
// it, giving work already queued a turn before the object goes.
ProgramQuit::~ProgramQuit()
{
    const QSignalBlocker quiet(QCoreApplication::instance());
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void ProgramQuit::quit()
{
    QCoreApplication::exit(0);
}

void ProgramQuit::quitFromWorker()
{
    // The worker thread waits until the main thread has run quit. From the main thread itself this
    // blocking call would wait for itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { quit(); }, Qt::BlockingQueuedConnection);
}
