// SPDX-License-Identifier: MIT
#include "library/DictionaryExtensions.h"

#include "platform/PropertyList.h"

#include <QFile>
#include <QSaveFile>

namespace DictionaryExtensions {

namespace {

const QString FileErrorDomain = QStringLiteral("FileError");
const QString SerializationErrorDomain = QStringLiteral("NSPropertyListSerialization");

// Stores the error only when the caller passed somewhere to put it, and always answers false so
// writers can return its result directly.
bool fail(ErrorInfo *error, const QString &domain, qint64 code, const QString &description)
{
    if (error)
        *error = ErrorInfo { domain, code, description };
    return false;
}

}

std::optional<QVariantMap> dictionaryWithContentsOfURLError(const QUrl &url, ErrorInfo *error)
{
    // QUrl::toLocalFile gives an empty path for other schemes, so those are refused here with an
    // open-error code.
    if (!url.isLocalFile()) {
        fail(error, FileErrorDomain, QFileDevice::OpenError,
            QStringLiteral("Only local files can be read: %1").arg(url.toDisplayString()));
        return std::nullopt;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, FileErrorDomain, file.error(), file.errorString());
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    // readAll reports no failure of its own. A read error shows only in file.error() afterwards,
    // and partial data must not reach the parser.
    if (file.error() != QFileDevice::NoError) {
        fail(error, FileErrorDomain, file.error(), file.errorString());
        return std::nullopt;
    }
    const std::optional<QVariant> root = PropertyList::parse(data);
    if (!root) {
        fail(error, SerializationErrorDomain, 0, QStringLiteral("The data is not a property list."));
        return std::nullopt;
    }
    // A valid property list whose root is an array or a scalar is refused with the library's own
    // domain and code, not the serialization one.
    if (root->typeId() != QMetaType::QVariantMap) {
        fail(error, DataErrorDomain, NotADictionaryError,
            QStringLiteral("The property list data does not describe a dictionary."));
        return std::nullopt;
    }
    return root->toMap();
}

bool writeToURLError(const QVariantMap &dictionary, const QUrl &url, ErrorInfo *error)
{
    // Serializing comes first, so a dictionary holding a value that cannot be written fails before
    // the file is touched.
    const std::optional<QByteArray> data = PropertyList::serialize(dictionary, PropertyList::Format::Xml);
    if (!data)
        return fail(error, SerializationErrorDomain, 0,
            QStringLiteral("The dictionary holds a value that a property list cannot."));
    if (!url.isLocalFile())
        return fail(error, FileErrorDomain, QFileDevice::OpenError,
            QStringLiteral("Only local files can be written: %1").arg(url.toDisplayString()));
    QSaveFile file(url.toLocalFile());
    // QSaveFile writes to a temporary file, and only commit() replaces the target. When the open
    // or the full-length write fails, the commit is skipped and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit())
        return fail(error, FileErrorDomain, file.error(), file.errorString());
    return true;
}

}
