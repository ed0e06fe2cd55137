// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class DataDownload;

// Downloads one property list (XML or binary) in the background and hands its root object to a
// target: once, on the target's thread, and never after the target is gone. Every failure (no
// answer, a body over the size limit, no property list, another root type) is one warning in the
// log and a delivery of none. The HTTP status is not looked at: an error page fails to parse, and a
// property list served with an error status is taken.
class VLBackgroundPropertyListDownloader : public QObject
{
    Q_OBJECT
public:
    // (address, root object or none, the context as given)
    using DoneCallback
        = std::function<void(const QUrl &url, const std::optional<QVariant> &object, const QVariant &contextInfo)>;
    using DictionaryDoneCallback = std::function<void(
        const QUrl &url, const std::optional<QVariantMap> &dictionary, const QVariant &contextInfo)>;

    // A versions list is small; anything larger is not one.
    static constexpr qint64 MaximumSize = 1024 * 1024;

    // Starts a download whose root object must be of desiredFinalObjectClass. The downloader is a
    // child of target and deletes itself after the delivery.
    static VLBackgroundPropertyListDownloader *beginDownloadOfPropertyListWithURL(const QUrl &url, QObject *target,
        DoneCallback done, const QVariant &contextInfo, QMetaType::Type desiredFinalObjectClass);
    // The same for a dictionary root.
    static VLBackgroundPropertyListDownloader *beginBackgroundDownloadOfDictionaryWithContentsOfURL(
        const QUrl &url, QObject *target, DictionaryDoneCallback done, const QVariant &contextInfo);

    void beginDownload();
    // Stops the download; nothing is delivered.
    void cancel();

    // The name of a property-list value's kind ("dictionary", "array", "string", ...).
    static QString className(int typeId);

private:
    VLBackgroundPropertyListDownloader(const QUrl &url, QObject *target, DoneCallback done, const QVariant &contextInfo,
        QMetaType::Type desiredFinalObjectClass);
    void callTargetWithFinalObject(const std::optional<QVariant> &object);

    QUrl m_url;
    DoneCallback m_done;
    QVariant m_contextInfo;
    QMetaType::Type m_desiredFinalObjectClass;
    QPointer<DataDownload> m_download;
};
