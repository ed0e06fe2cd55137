// SPDX-License-Identifier: MIT
#pragma once

#include <QTextDocument>

// A text document that never fetches a resource: its images come from addResource() and from
// data: URLs only. A plain QTextDocument reads any local file that an image name points at,
// which is wrong for text that arrived from outside. Use it wherever text is read or edited.
class TextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit TextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
