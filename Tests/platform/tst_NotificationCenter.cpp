// SPDX-License-Identifier: MIT
#include "platform/NotificationCenter.h"

#include <QSignalSpy>
#include <QTest>

class tst_NotificationCenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Three observers share one receiver: one filters on the name only, one on the name and the
    // sender, and one with an empty name. Each post calls the matching observers in the order they
    // were added, across all of them.
    void deliversInRegistrationOrderWithFilters()
    {
        NotificationCenter center;
        QObject receiver, poster, otherPoster;
        QStringList heard;
        center.addObserver(
            &receiver, "Changed", [&](const Notification &n) { heard << "any:" + n.userInfo.value("Key").toString(); });
        center.addObserver(&receiver, "Changed", &poster, [&](const Notification &n) {
            QCOMPARE(n.sender, &poster);
            heard << "poster:" + n.userInfo.value("Key").toString();
        });
        // An empty name matches every notification name, so this observer hears all three posts.
        center.addObserver(&receiver, QString(), [&](const Notification &n) { heard << "all:" + n.name; });

        center.post("Changed", &poster, { { "Key", "a" } });
        center.post("Changed", &otherPoster, { { "Key", "b" } });
        center.post("Other");
        // First post: all three observers match. Second post: the sender filter rejects
        // otherPoster, leaving "any:b" and "all:Changed". Third post: only the empty-name observer
        // takes "Other".
        QCOMPARE(heard, QStringList({ "any:a", "poster:a", "all:Changed", "any:b", "all:Changed", "all:Other" }));
    }

    // An observer lives only as long as its receiver. After the receiver is deleted the second
    // post reaches nothing, so calls stays at 1.
    void observerDiesWithItsReceiver()
    {
        NotificationCenter center;
        int calls = 0;
        auto *receiver = new QObject;
        center.addObserver(receiver, "Ping", [&](const Notification &) { ++calls; });
        center.post("Ping");
        delete receiver;
        center.post("Ping");
        QCOMPARE(calls, 1);
    }

    // A sender filter naming a deleted object does not turn into "any sender" or into a null
    // sender. Neither the null post nor the post from another object reaches the observer.
    void senderFilterOfADeadSenderMatchesNothing()
    {
        NotificationCenter center;
        QObject receiver;
        int calls = 0;
        auto *poster = new QObject;
        center.addObserver(&receiver, "Ping", poster, [&](const Notification &) { ++calls; });
        delete poster;
        center.post("Ping", nullptr);
        center.post("Ping", &receiver);
        QCOMPARE(calls, 0);
    }

    // Changes made during a delivery. Removing an observer that has not yet been called in the
    // current post skips it. An observer added during a post is first called on the next post.
    void removalDuringDelivery()
    {
        NotificationCenter center;
        QObject receiver, later;
        QStringList heard;
        NotificationCenter::ObserverId second = 0;
        NotificationCenter::ObserverId first = center.addObserver(&receiver, "Ping", [&](const Notification &) {
            heard << "first";
            center.removeObserver(first); // itself
            center.removeObserver(second); // one still to come in this delivery
            center.addObserver(&later, "Ping", [&](const Notification &) { heard << "added"; });
        });
        second = center.addObserver(&receiver, "Ping", [&](const Notification &) { heard << "second"; });
        center.addObserver(&receiver, "Ping", [&](const Notification &) { heard << "third"; });

        center.post("Ping");
        // "second" was removed before its turn. "added" was registered mid-post, so it is not
        // heard until the next post.
        QCOMPARE(heard, QStringList({ "first", "third" }));
        heard.clear();
        center.post("Ping");
        // The next post runs the survivors in registration order: "third" first, then the
        // later-added observer.
        QCOMPARE(heard, QStringList({ "third", "added" }));

        // Removing by receiver drops every observer registered for it. Only the one tied to
        // "later" remains.
        center.removeObserver(&receiver);
        heard.clear();
        center.post("Ping");
        QCOMPARE(heard, QStringList({ "added" }));
    }

    // An earlier observer deletes the receiver of a later one in the same post. The later observer
    // is skipped rather than called with a dead receiver.
    void receiverDestroyedDuringDelivery()
    {
        NotificationCenter center;
        QObject first;
        auto *doomed = new QObject;
        int doomedCalls = 0;
        center.addObserver(&first, "Ping", [&](const Notification &) { delete doomed; });
        center.addObserver(doomed, "Ping", [&](const Notification &) { ++doomedCalls; });
        center.post("Ping");
        QCOMPARE(doomedCalls, 0);
    }

    // Removing with a name and a sender takes only the observer with exactly that sender filter.
    // The unfiltered "A" observer and "B" keep hearing posts.
    void removeByReceiverNameAndSender()
    {
        NotificationCenter center;
        QObject receiver, poster;
        QStringList heard;
        center.addObserver(&receiver, "A", &poster, [&](const Notification &) { heard << "A/poster"; });
        center.addObserver(&receiver, "A", [&](const Notification &) { heard << "A"; });
        center.addObserver(&receiver, "B", [&](const Notification &) { heard << "B"; });

        center.removeObserver(&receiver, "A", &poster);
        center.post("A", &poster);
        center.post("B");
        QCOMPARE(heard, QStringList({ "A", "B" }));

        heard.clear();
        // Removing by receiver and name, without a sender, takes the remaining "A" observer and
        // leaves "B".
        center.removeObserver(&receiver, "A");
        center.post("A", &poster);
        center.post("B");
        QCOMPARE(heard, QStringList({ "B" }));
    }

    void defaultCenterIsOneObject()
    {
        // defaultCenter hands back the same object on every call.
        QCOMPARE(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    }
};

QTEST_GUILESS_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
