// SPDX-License-Identifier: MIT
#include "platform/NotificationCenter.h"

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    std::lock_guard lock(m_mutex);
    // Each observer is marked removed and its destroyed-watch cut, so a receiver that outlives the
    // centre never calls back into it.
    for (auto &observer : m_observers) {
        observer->removed = true;
        QObject::disconnect(observer->receiverWatch);
    }
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(
    QObject *receiver, const QString &name, const QObject *sender, Callback callback)
{
    // Shared so that post can keep an observer it matched alive after the observer leaves
    // m_observers.
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->hasReceiver = receiver != nullptr;
    observer->receiver = receiver;
    observer->hasSender = sender != nullptr;
    observer->sender = sender;
    // The raw pointer is what post compares with notification.sender; the guard only tells whether
    // that sender still lives.
    observer->senderGuard = sender;
    observer->callback = std::move(callback);

    std::lock_guard lock(m_mutex);
    // Ids start at 1 and are never reused while the centre lives.
    observer->id = m_nextId++;
    if (receiver) {
        const ObserverId id = observer->id;
        // The lambda holds the id, not the observer. post calls callbacks without the lock held,
        // so a receiver deleted inside a callback can take the lock in removeObserver.
        observer->receiverWatch = connect(
            receiver, &QObject::destroyed, this, [this, id] { removeObserver(id); }, Qt::DirectConnection);
    }
    m_observers.push_back(observer);
    return observer->id;
}

void NotificationCenter::removeWhere(const std::function<bool(const Observer &)> &match)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const std::shared_ptr<Observer> &observer) {
        if (!match(*observer))
            return false;
        observer->removed = true;
        QObject::disconnect(observer->receiverWatch);
        return true;
    });
}

void NotificationCenter::removeObserver(ObserverId id)
{
    removeWhere([id](const Observer &observer) { return observer.id == id; });
}

void NotificationCenter::removeObserver(const QObject *receiver, const QString &name, const QObject *sender)
{
    // A null receiver matches nothing here, so observers added without a receiver go only by id.
    if (!receiver)
        return;
    removeWhere([&](const Observer &observer) {
        // An empty name matches every name and a null sender every sender; with a sender given, an
        // observer registered for any sender is kept.
        return observer.hasReceiver && observer.receiver == receiver && (name.isEmpty() || observer.name == name)
            && (!sender || (observer.hasSender && observer.sender == sender));
    });
}

void NotificationCenter::post(const Notification &notification)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &observer : m_observers) {
            if (!observer->name.isEmpty() && observer->name != notification.name)
                continue;
            // An observer tied to a sender that has since died hears nothing, not every sender.
            if (observer->hasSender && (!observer->senderGuard || observer->sender != notification.sender))
                continue;
            matching.push_back(observer);
        }
    }
    for (const auto &observer : matching) {
        Callback callback;
        {
            std::lock_guard lock(m_mutex);
            // Checked again for each observer, so one removed by an earlier callback of this same
            // post is skipped.
            if (observer->removed || (observer->hasReceiver && !observer->receiver))
                continue;
            callback = observer->callback; // a copy: the observer may remove itself while it runs
        }
        callback(notification);
    }
}
