// SPDX-License-Identifier: MIT
#include "store/SampleLibrary.h"

#include "platform/Clock.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/SaveRequest.h"
#include "store/Tag.h"

#include <QTimeZone>

namespace {

const char recentSummary[] = "A slow morning by the harbour.";
const char recentText[] = "A slow morning by the harbour. The fishing boats came in before eight and the gulls "
                          "followed every one of them.";
const char olderSummary[] = "Notes from an ordinary day: work, a long walk and an early night.";
const char olderText[]
    = "Work went quietly today. Most of the morning went on the quarterly figures, which finally add up, and "
      "the afternoon on a meeting that could have been a message.\n"
      "After work I took the long way home along the river. The chestnut trees are turning and the first "
      "leaves were already on the path. A heron stood in the shallows the whole time I watched.\n"
      "Dinner was soup and bread. I read two chapters of the novel on the nightstand and was asleep before "
      "eleven.";
// Every entry gets this same weather text, whether it is recent or older.
const char weather[] = "Mild, light wind";
// Of the entryCount entries, the recent ones; the rest are older.
constexpr int recentEntryCount = 5;

// Makes the stored rich-text content of plain text by way of a TextDocument. When
// RichText::rtfdData gives none, the content is an empty byte array, while the entry keeps its
// text and summary.
QByteArray contentOf(const QString &text)
{
    TextDocument document;
    document.setPlainText(text);
    return RichText::rtfdData(document).value_or(QByteArray());
}

}

namespace SampleLibrary {

bool create(const std::function<bool(SaveRequest &)> &executeSaveRequest)
{
    // Read once, so that all five recent entries share one timestamp and the older ones count back
    // from it.
    const QDateTime start = Clock::shared().now();
    // The system's time zone identifier, stored with each entry.
    const QString timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const Paperclips noAttachments;
    const TagAssignmentLog noTags;

    // Journals, then tags, then the recent and the older entries, in one request.
    SaveRequest request;
    // Made first so that its identifier can be the parent of the three sub-journals and the
    // journal of every entry.
    const Folder top = Folder::initWithNewIdentifier(QStringLiteral("Sample Journal"), std::nullopt, FolderType::Regular);
    request.addFolder(top);
    for (const QString &name : { QStringLiteral("Travel"), QStringLiteral("Work"), QStringLiteral("Garden") })
        request.addFolder(Folder::initWithNewIdentifier(name, top.identifier, FolderType::Regular));

    for (const QString &name : { QStringLiteral("Family"), QStringLiteral("Ideas"), QStringLiteral("Books"),
                                 QStringLiteral("Weekend") })
        request.addTag(Tag::initWithNewIdentifier(name));

    // Passes the same date for all three date arguments. Every entry goes into the top journal
    // with no attachments and no tag assignments.
    const auto entry = [&](const QDateTime &date, const QString &summary, const QString &text,
                           const QByteArray &content, bool favorite) {
        return Note::initWithNewIdentifier(top.identifier, summary, text, date, date, date, timeZone, favorite,
                                           QString::fromUtf8(weather), 0, 0, content, noAttachments, noTags);
    };

    const QString recentBody = QString::fromUtf8(recentText);
    // Converted once and shared by all five recent entries instead of once per entry.
    const QByteArray recentContent = contentOf(recentBody);
    for (int i = 0; i < recentEntryCount; ++i)
        request.addNote(entry(start, QString::fromUtf8(recentSummary), recentBody, recentContent, i % 2 == 0));

    const QString olderBody = QString::fromUtf8(olderText);
    const QByteArray olderContent = contentOf(olderBody);
    QDateTime date = start;
    // Runs from 5 to 105, which adds 101 older entries.
    for (int i = recentEntryCount; i < entryCount; ++i) {
        // Steps back before adding, so the first older entry is one day before start and the last
        // is 101 days before it.
        date = date.addSecs(-86400);
        request.addNote(entry(date, QString::fromUtf8(olderSummary), olderBody, olderContent, false));
    }
    // Nothing is written before this call. The caller's executor runs the whole request, and its
    // answer is returned.
    return executeSaveRequest(request);
}

}
