// SPDX-License-Identifier: MIT
#include "library/VLBackgroundPropertyListDownloader.h"

#include "platform/DataDownload.h"
#include "platform/PropertyList.h"

#include <QtDebug>

namespace {

bool isOfClass(const QVariant &object, QMetaType::Type wanted)
{
    const int type = object.typeId();
    // A QStringList is accepted where an array is wanted, just as className() names both kinds
    // "array".
    return type == wanted || (wanted == QMetaType::QVariantList && type == QMetaType::QStringList);
}

}

VLBackgroundPropertyListDownloader *VLBackgroundPropertyListDownloader::beginDownloadOfPropertyListWithURL(
    const QUrl &url, QObject *target, DoneCallback done, const QVariant &contextInfo,
    QMetaType::Type desiredFinalObjectClass)
{
    // The constructor is private, so every downloader is made here as a child of target; deleting
    // target also deletes the downloader.
    auto *downloader
        = new VLBackgroundPropertyListDownloader(url, target, std::move(done), contextInfo, desiredFinalObjectClass);
    // The download starts only after the object is fully built, as its callback uses the members.
    downloader->beginDownload();
    return downloader;
}

VLBackgroundPropertyListDownloader *
VLBackgroundPropertyListDownloader::beginBackgroundDownloadOfDictionaryWithContentsOfURL(
    const QUrl &url, QObject *target, DictionaryDoneCallback done, const QVariant &contextInfo)
{
    return beginDownloadOfPropertyListWithURL(
        url, target,
        [done = std::move(done)](const QUrl &url, const std::optional<QVariant> &object, const QVariant &context) {
            // The root has already been checked to be a map, so toMap() only changes its form; a
            // failure stays none.
            done(url, object ? std::optional(object->toMap()) : std::nullopt, context);
        },
        contextInfo, QMetaType::QVariantMap);
}

VLBackgroundPropertyListDownloader::VLBackgroundPropertyListDownloader(const QUrl &url, QObject *target,
    DoneCallback done, const QVariant &contextInfo, QMetaType::Type desiredFinalObjectClass)
    : QObject(target)
    , m_url(url)
    , m_done(std::move(done))
    , m_contextInfo(contextInfo)
    , m_desiredFinalObjectClass(desiredFinalObjectClass)
{ }

void VLBackgroundPropertyListDownloader::beginDownload()
{
    // m_download is a QPointer, so cancel() can check whether the download object still exists
    // before calling it.
    m_download = DataDownload::start(m_url, MaximumSize, this, [this](const DataDownload::Result &result) {
        // No data means the download failed; its error description goes to the log and none is
        // delivered.
        if (!result.data) {
            qWarning().noquote() << QStringLiteral("URL download failed: %1").arg(result.errorDescription);
            callTargetWithFinalObject(std::nullopt);
            return;
        }
        const std::optional<QVariant> object = PropertyList::parse(*result.data);
        if (!object) {
            // The empty body and the non-property-list body are told apart only in the log text;
            // both deliver none.
            qWarning().noquote() << QStringLiteral("Couldn't convert plist data into object: %1")
                                        .arg(result.data->isEmpty() ? QStringLiteral("the answer is empty")
                                                                    : QStringLiteral("the answer is no property list"));
            callTargetWithFinalObject(std::nullopt);
            return;
        }
        // A root of the wrong kind is rejected here, so callers can convert it without checking
        // again.
        if (!isOfClass(*object, m_desiredFinalObjectClass)) {
            qWarning().noquote() << QStringLiteral("Final downloaded object is of class %1, but we wanted something "
                                                   "like the class %2")
                                        .arg(className(object->typeId()), className(m_desiredFinalObjectClass));
            callTargetWithFinalObject(std::nullopt);
            return;
        }
        callTargetWithFinalObject(object);
    });
}

void VLBackgroundPropertyListDownloader::cancel()
{
    // The callback is dropped first, so a result that still arrives finds nothing to call.
    m_done = {};
    if (m_download)
        m_download->cancel();
    // deleteLater() defers the destruction to the event loop, so the object stays usable until the
    // current call returns.
    deleteLater();
}

void VLBackgroundPropertyListDownloader::callTargetWithFinalObject(const std::optional<QVariant> &object)
{
    // Taking the callback out of m_done makes any second delivery or a cancel() from inside done a
    // no-op; deletion is deferred, so m_url and m_contextInfo stay valid while done runs.
    const DoneCallback done = std::exchange(m_done, {});
    deleteLater();
    if (done)
        done(m_url, object, m_contextInfo);
}

QString VLBackgroundPropertyListDownloader::className(int typeId)
{
    switch (typeId) {
    case QMetaType::QVariantMap:
        return QStringLiteral("dictionary");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("array");
    case QMetaType::QString:
        return QStringLiteral("string");
    case QMetaType::LongLong:
        return QStringLiteral("integer");
    case QMetaType::Double:
        return QStringLiteral("real");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::QDateTime:
        return QStringLiteral("date");
    case QMetaType::QByteArray:
        return QStringLiteral("data");
    default:
        // Any other type falls back to Qt's own type name.
        return QString::fromLatin1(QMetaType(typeId).name());
    }
}
