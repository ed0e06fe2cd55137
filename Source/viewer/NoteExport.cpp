// SPDX-License-Identifier: MIT
#include "viewer/NoteExport.h"

#include "library/DateFormatter.h"
#include "platform/LocalizedStrings.h"
#include "platform/PrivateFiles.h"
#include "platform/Progress.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "store/NoteManager.h"
#include "viewer/AttachedPictures.h"

#include <QList>

#include <optional>

namespace {

// Entries opened at once: enough to keep the cores busy, few enough to keep memory small.
constexpr qsizetype BatchSize = 64;
// The widest an attached picture is shown in an exported text, in points: a letter page less its margins.
constexpr qreal ExportPictureWidth = 468;

}

NoteExport::NoteExport(NoteManager &store)
    : m_store(store)
{
}

QString NoteExport::baseName(const QDateTime &dateAssigned)
{
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Short, DateFormatter::Style::None);
    const QString name = sanitizedFileName(formatter.stringFromDate(dateAssigned));
    if (!name.isEmpty())
        return name;
    return localizedString(QStringLiteral("Model"), QStringLiteral("model.default-title"), QStringLiteral("Untitled"));
}

void NoteExport::run(const QStringList &noteIdentifiers, const QString &folder)
{
    Progress progress(noteIdentifiers.size() + 1);
    for (qsizetype start = 0; start < noteIdentifiers.size(); start += BatchSize) {
        QStringList names;
        QStringList written;
        QList<QByteArray> sealed;
        for (const QString &identifier : noteIdentifiers.mid(start, BatchSize)) {
            const std::optional<Note> note = m_store.note(identifier);
            const std::optional<QByteArray> content = note ? m_store.sealedContentData(identifier) : std::nullopt;
            if (!content) {
                ++m_failed;
                continue;
            }
            names << baseName(note->dateAssigned);
            written << identifier;
            sealed << *content;
        }
        const QList<std::optional<QByteArray>> opened = m_store.openSealedDataList(sealed);
        for (qsizetype i = 0; i < opened.size(); ++i) {
            if (opened.at(i))
                write(folder, names.at(i), *opened.at(i), written.at(i));
            else
                ++m_failed;
        }
    }
    // The new names reach the disk with the folder.
    if (!m_written.isEmpty())
        PrivateFiles::syncDirectory(folder);
    progress.setCompletedUnitCount(progress.totalUnitCount());
}

void NoteExport::write(
    const QString &folder, const QString &baseName, const QByteArray &contentData, const QString &noteIdentifier)
{
    // The content opened under the library's key, so it is the text system's own package: its
    // "TXT.rtf" is written as it stands, and it carries image files exactly when the text holds
    // images. A package that does not unpack is not exported.
    RtfdPackage::Contents contents;
    if (RtfdPackage::unpack(contentData, &contents) != TextReadResult::Ok) {
        ++m_failed;
        return;
    }
    // Attached pictures follow the text in a package written anew; the stored text is kept as it stands
    // when there are none.
    qint64 leftOut = 0;
    const std::optional<QList<AttachedPictures::Picture>> read
        = AttachedPictures::read(m_store, noteIdentifier, &leftOut);
    if (!read) {
        // Pictures that cannot be looked up are no entry without pictures.
        ++m_failed;
        return;
    }
    const QList<AttachedPictures::Picture> &pictures = *read;
    std::optional<QByteArray> withPictures;
    if (!pictures.isEmpty()) {
        TextDocument document;
        qint64 notAdded = qint64(pictures.size());
        if (RichText::readRtfdData(contentData, &document) == TextReadResult::Ok) {
            notAdded = AttachedPictures::append(document, pictures, ExportPictureWidth);
            withPictures = RichText::rtfdData(document);
        }
        if (!withPictures || RtfdPackage::unpack(*withPictures, &contents) != TextReadResult::Ok) {
            // Too much for one package: the text goes out as it is stored, without them.
            withPictures.reset();
            notAdded = qint64(pictures.size());
            RtfdPackage::unpack(contentData, &contents);
        }
        leftOut += notAdded;
    }
    std::optional<QString> path;
    if (!contents.images.isEmpty()) {
        QList<PrivateFiles::NamedFile> files { { RtfdPackage::textFileName, contents.rtf } };
        for (const RtfdPackage::File &image : std::as_const(contents.images))
            files.append({ image.name, image.data });
        path = PrivateFiles::writeDirectory(folder, baseName, QStringLiteral("rtfd"), files);
    } else {
        path = PrivateFiles::writeFile(folder, baseName, QStringLiteral("rtf"), contents.rtf);
    }
    if (path) {
        m_written << *path;
        m_leftOutPictures += leftOut;
    } else {
        ++m_failed;
    }
}
