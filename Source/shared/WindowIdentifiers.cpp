// SPDX-License-Identifier: MIT
#include "shared/WindowIdentifiers.h"

#include "store/IdentifierPrefixes.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QSizeF visibleFrameOfMainScreen()
{
    // With no application object, or one that is not a QGuiApplication, there is no screen and the
    // size stays empty, so the callers fall back to their minimums.
    const QScreen *screen
        = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? QSizeF(screen->availableGeometry().size()) : QSizeF();
}

QSizeF scaledWithMinimum(const QSizeF &frame, qreal factor, const QSizeF &minimum)
{
    // Each side is taken on its own: a 1920 x 1040 area at 0.75 gives 1440 x 780, while 800 x 600
    // gives 600 x 450 and is raised to 800 x 500.
    return QSizeF(
        std::max(minimum.width(), factor * frame.width()), std::max(minimum.height(), factor * frame.height()));
}

}

QString newViewerWindowIdentifier()
{
    return UIIdentifierPrefixes::ViewerWindow + IdentifierPrefixes::newUuidString();
}

QString newNoteWindowIdentifier()
{
    return UIIdentifierPrefixes::NewNoteWindow + IdentifierPrefixes::newUuidString();
}

QString noteWindowIdentifier(const QString &noteIdentifier)
{
    return UIIdentifierPrefixes::NoteWindow + noteIdentifier;
}

QString preferencesWindowIdentifier()
{
    // The bare prefix with nothing after it: every preferences window gets this same identifier.
    return UIIdentifierPrefixes::PreferencesWindow;
}

QString noteIdentifierFromWindowIdentifier(const QString &windowIdentifier)
{
    // The prefix test looks at the NFC form of the identifier; the removal below works on the
    // identifier as given.
    if (!windowIdentifier.normalized(QString::NormalizationForm_C).startsWith(UIIdentifierPrefixes::NoteWindow))
        return QString();
    return QString(windowIdentifier).remove(UIIdentifierPrefixes::NoteWindow);
}

QSizeF defaultViewerWindowSize(const QSizeF &visibleFrame)
{
    return scaledWithMinimum(visibleFrame, 0.75, QSizeF(800, 500));
}

QSizeF defaultNoteWindowSize(const QSizeF &visibleFrame)
{
    return scaledWithMinimum(visibleFrame, 0.3, QSizeF(500, 300));
}

QSizeF defaultViewerWindowSize()
{
    return defaultViewerWindowSize(visibleFrameOfMainScreen());
}

QSizeF defaultNoteWindowSize()
{
    return defaultNoteWindowSize(visibleFrameOfMainScreen());
}
