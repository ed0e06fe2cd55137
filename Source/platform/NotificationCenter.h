// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Notification.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A synchronous, in-process notification centre. post() calls every matching observer before it
// returns, in the order the observers were added, on the posting thread. An observer is bound to a
// receiver object: it is removed when the receiver is destroyed. Observers may add or remove
// observers (themselves included) while a notification is being delivered; a removed observer is not
// called again, one added during delivery first hears the next post.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const Notification &)>;
    using ObserverId = quint64;

    NotificationCenter();
    ~NotificationCenter() override;

    static NotificationCenter &defaultCenter();

    // Observes notifications called name (an empty name: every name) posted by sender (null: by
    // anyone). A null receiver makes an observer that lives until removed by its id.
    ObserverId addObserver(QObject *receiver, const QString &name, const QObject *sender, Callback callback);
    ObserverId addObserver(QObject *receiver, const QString &name, Callback callback)
    {
        return addObserver(receiver, name, nullptr, std::move(callback));
    }

    void removeObserver(ObserverId id);
    // Removes the receiver's observers; with a name (and a sender), only those registered with them.
    void removeObserver(const QObject *receiver, const QString &name = {}, const QObject *sender = nullptr);

    void post(const Notification &notification);
    void post(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {})
    {
        post(Notification { name, sender, userInfo });
    }

private:
    struct Observer
    {
        ObserverId id = 0;
        QString name;
        bool hasReceiver = false;
        QPointer<QObject> receiver;
        bool hasSender = false;
        const QObject *sender = nullptr;
        QPointer<const QObject> senderGuard;
        Callback callback;
        QMetaObject::Connection receiverWatch;
        bool removed = false;
    };

    void removeWhere(const std::function<bool(const Observer &)> &match);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
    ObserverId m_nextId = 1;
};
