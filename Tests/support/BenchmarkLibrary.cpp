// SPDX-License-Identifier: MIT
#include "support/BenchmarkLibrary.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/WriteTransaction.h"
#include "shared/EntryText.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/RealmContent.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"
#include "store/SaveRequest.h"
#include "store/Tag.h"
#include "support/MemoryKeychain.h"
#include "support/StoreFolders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Pronounceable made-up words, so the vocabulary is large and varied, with some that fold.
QStringList makeVocabulary(QRandomGenerator &random)
{
    // The empty onset at the end of the list lets a syllable begin with its vowel.
    const QStringList onsets { "b", "br", "c", "ch", "d", "f", "g", "gr", "h", "j", "k", "l", "m", "n", "p", "pl",
        "qu", "r", "s", "sh", "st", "t", "th", "tr", "v", "w", "z", "" };
    const QStringList vowels { "a", "e", "i", "o", "u", "ai", "ea", "ou", "é", "ä", "ö", "ü", "y" };
    // The empty coda is listed twice, so 2 of the 12 picks (one in six) leave the syllable open.
    const QStringList codas { "", "", "n", "r", "s", "t", "l", "ng", "rd", "st", "ck", "m" };
    // These 28 hand-picked words sit at indexes 0 to 27, the range WordPicker::pick draws its
    // common words from for the made-up kind.
    QStringList words { "the", "a", "and", "of", "to", "in", "was", "it", "we", "I", "my", "with", "on", "at",
        "morning", "river", "coffee", "letter", "garden", "winter", "quiet", "station", "light", "evening",
        "Café", "naïve", "Ærø", "Ünïcödé" };
    // Each pass adds one word, so the vocabulary ends at exactly 6000 entries. Generated words
    // that repeat earlier ones are kept.
    while (words.size() < 6000) {
        QString word;
        // bounded(3) yields 0 to 2, so a word has 1 to 3 syllables.
        const int syllables = 1 + random.bounded(3);
        for (int i = 0; i < syllables; ++i)
            word += onsets.at(random.bounded(onsets.size())) + vowels.at(random.bounded(vowels.size()))
                + codas.at(random.bounded(codas.size()));
        words << word;
    }
    return words;
}

constexpr auto DictionaryPath = "/usr/share/hunspell/en_US.dic";

// The dictionary's words (without their affix flags, and without those holding digits) in a fixed
// pseudo-random order; empty when the dictionary cannot be read.
QStringList dictionaryWords()
{
    QFile file(QString::fromLatin1(DictionaryPath));
    // An empty list makes build() return false, so no dictionary library is written.
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("  the word list %s cannot be read (package hunspell-en-us)\n", DictionaryPath);
        return {};
    }
    QStringList words;
    // The first line holds the count of words.
    file.readLine();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const QString word = QString::fromUtf8(line.left(line.indexOf('/')));
        if (!word.isEmpty() && std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }))
            words << word;
    }
    // With the fixed seed every run shuffles the same way. Position after the shuffle, not
    // frequency in English, decides which words the Zipf picker treats as common.
    QRandomGenerator order(45);
    // This is a Fisher–Yates shuffle: item i swaps with a random index in 0..i.
    for (qsizetype i = words.size() - 1; i > 0; --i)
        words.swapItemsAt(i, order.bounded(i + 1));
    return words;
}

// Picks word indexes with the chances of the texts' kind.
class WordPicker
{
public:
    WordPicker(BenchmarkLibrary::Texts texts, qsizetype words)
        : m_texts(texts)
        , m_words(words)
    {
        // The made-up kind picks without a weight table, so none is built for it.
        if (texts != BenchmarkLibrary::Texts::Dictionary)
            return;
        // Zipf's law: the word of rank r is drawn with a weight of 1/r.
        m_cumulative.reserve(size_t(words));
        double sum = 0;
        for (qsizetype rank = 1; rank <= words; ++rank)
            m_cumulative.push_back(sum += 1.0 / double(rank));
    }

    qsizetype pick(QRandomGenerator &random) const
    {
        if (m_texts == BenchmarkLibrary::Texts::MadeUp) {
            // Common words far more often than rare ones.
            return random.bounded(100) < 45 ? random.bounded(28) : random.bounded(int(m_words));
        }
        // at lies in [0, total). upper_bound finds the first sum above it, and that slot's index
        // is the word's. With the table 1, 1.5, 1.833, at = 1.2 gives index 1.
        const double at = random.generateDouble() * m_cumulative.back();
        const auto it = std::upper_bound(m_cumulative.cbegin(), m_cumulative.cend(), at);
        // The index is clamped to the last word.
        return std::min<qsizetype>(it - m_cumulative.cbegin(), m_words - 1);
    }

private:
    BenchmarkLibrary::Texts m_texts;
    qsizetype m_words;
    std::vector<double> m_cumulative;
};

// A text of 1,000 to 2,000 characters: sentences of common and rare words, a few paragraphs.
QString makeText(QRandomGenerator &random, const QStringList &vocabulary, const WordPicker &picker)
{
    const int length = 1000 + random.bounded(1001);
    QString text;
    // The 64 extra characters give room for the last word and its punctuation, which can run past
    // length.
    text.reserve(length + 64);
    bool sentenceStart = true;
    // The loop stops only after the length is passed, so a text can overshoot by one word plus
    // punctuation.
    while (text.size() < length) {
        QString word = vocabulary.at(picker.pick(random));
        if (sentenceStart && !word.isEmpty())
            word[0] = word[0].toUpper();
        text += word;
        // About one word in 12 ends a sentence, and one sentence end in 8 also ends the paragraph.
        sentenceStart = random.bounded(12) == 0;
        if (sentenceStart)
            text += random.bounded(8) == 0 ? QStringLiteral(".\n\n") : QStringLiteral(". ");
        else
            text += random.bounded(15) == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
    }
    return text;
}

bool build(const QString &dataHome, int entries, BenchmarkLibrary::Texts texts)
{
    // This must be set before the NoteManager below is made, so the database is created under
    // dataHome. It stays set for the rest of the process.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    // The password stays out of every keychain: the program asks for it.
    MemoryKeychain keychain;
    const ScopedKeychain scopedKeychain(keychain);
    NoteManager store;
    if (!store.createDatabase(BenchmarkLibrary::password()))
        return false;
    // Seeding by the entry count makes a rebuilt library of the same size get the same vocabulary
    // and texts, as long as the order of draws is kept.
    QRandomGenerator random(static_cast<quint32>(entries));
    const QStringList vocabulary
        = texts == BenchmarkLibrary::Texts::Dictionary ? dictionaryWords() : makeVocabulary(random);
    if (vocabulary.isEmpty())
        return false;
    const WordPicker picker(texts, vocabulary.size());
    // Notes go to five journals: the unfiled folder and the four named ones.
    QStringList journals { HardcodedFolderIdentifiers::unfiled() };
    for (const QString &name : { "Travels", "Work", "Family", "Reading" })
        journals << TestSupport::addFolder(store, name, std::nullopt, FolderType::Regular);
    QStringList tags;
    // Each tag is saved in its own request before any note refers to it.
    for (int i = 0; i < 20; ++i) {
        const Tag tag = Tag::initWithNewIdentifier(QStringLiteral("tag %1").arg(i));
        SaveRequest request;
        request.addTag(tag);
        if (!store.executeSaveRequest(request))
            return false;
        tags << tag.identifier;
    }

    // One entry a day, the last one today at 20:00.
    const QDate today = QDate::currentDate();
    // Notes are saved in batches. For 600 entries, saves happen after entries 250, 500 and 600.
    constexpr int PerRequest = 250;
    SaveRequest request;
    int inRequest = 0;
    for (int i = 0; i < entries; ++i) {
        TextDocument document;
        QTextCursor(&document).insertText(makeText(random, vocabulary, picker));
        const std::optional<ContentParts> parts = attributedContentParts(document);
        if (!parts)
            return false;
        const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        TagAssignmentLog log;
        // This gives 0 to 3 assignments, and the same tag can be drawn twice.
        for (int t = random.bounded(4); t > 0; --t) {
            log.add(TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()),
                tags.at(random.bounded(tags.size())), identifier, TagAssignmentStatus::NewlyAssigned });
        }
        // Entry i lies entries-1-i days back, so the last entry is today and the first is
        // entries-1 days earlier.
        const QDateTime date(today.addDays(-(entries - 1 - i)), QTime(20, 0), Qt::LocalTime);
        const Note note = Note::initWithIdentifier(identifier, journals.at(random.bounded(journals.size())),
            parts->summary, parts->searchable, date, date, date, QStringLiteral("Europe/Berlin"),
            random.bounded(20) == 0, QString(), 0, 0, parts->contentData, Paperclips(), log);
        request.addNote(note);
        if (++inRequest == PerRequest || i == entries - 1) {
            if (!store.executeSaveRequest(request))
                return false;
            request = SaveRequest();
            inRequest = 0;
            std::printf("\r  writing the %d-entry library: %d", entries, i + 1);
            std::fflush(stdout);
        }
    }
    std::printf("\n");
    return true;
}

}

namespace BenchmarkLibrary {

QString password()
{
    // The password is fixed so a library built by one run can be opened by later ones.
    return QStringLiteral("benchmark library password");
}

QString textsName(Texts texts)
{
    return texts == Texts::Dictionary ? QStringLiteral("dictionary") : QStringLiteral("made-up");
}

std::optional<Texts> textsFromName(QStringView name)
{
    // This is the inverse of textsName. Any other name gives nullopt.
    for (const Texts texts : { Texts::MadeUp, Texts::Dictionary }) {
        if (name == textsName(texts))
            return texts;
    }
    return std::nullopt;
}

QString dataHome(int entries, Texts texts)
{
    const QString root = QStringLiteral(LARKWAY_BINARY_DIR "/benchmark-libraries");
    // The made-up kind keeps the name it had before there were two kinds.
    const QString kind = texts == Texts::Dictionary ? QStringLiteral("dictionary-") : QString();
    // For example, 1000 dictionary entries give "1000-entries-dictionary-format" followed by
    // Format.
    const QString name = QStringLiteral("%1-entries-%2format-%3").arg(entries).arg(kind).arg(Format);
    const QString path = root + QLatin1Char('/') + name;
    // The "complete" stamp is written only after a build succeeds, so a directory without it is an
    // interrupted or failed attempt.
    if (QFile::exists(path + QStringLiteral("/complete")))
        return path;
    // Earlier formats and broken attempts of the same kind go.
    QDir rootDir(root);
    // The pattern keeps the kind prefix before "format", so clearing one kind never removes the
    // other kind's libraries.
    for (const QString &old : rootDir.entryList({ QStringLiteral("%1-entries-%2format-*").arg(entries).arg(kind) }, QDir::Dirs))
        QDir(rootDir.filePath(old)).removeRecursively();
    // A failed build has its partial directory removed.
    if (!QDir().mkpath(path) || !build(path, entries, texts)) {
        QDir(path).removeRecursively();
        return {};
    }
    QFile stamp(path + QStringLiteral("/complete"));
    // If the stamp cannot be written, the built directory stays, but the next call matches it by
    // pattern, removes it and rebuilds.
    if (!stamp.open(QIODevice::WriteOnly))
        return {};
    return path;
}

bool addPlainEntries(NoteManager &store, int count)
{
    // Entries go straight into the database in a single transaction. An early false return leaves
    // before commit.
    ObjectDatabase &db = *store.realmManager()->realm();
    WriteTransaction transaction(db);
    const qint64 start = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        RealmNote note;
        note.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        note.folderIdentifier = HardcodedFolderIdentifiers::unfiled();
        note.summary = QStringLiteral("Entry %1 of a long journal, written on a quiet morning").arg(i);
        note.searchable = note.summary;
        // The qint64 cast matters because the product in int would overflow from i = 75 on (75 ×
        // 28,800,000 = 2,160,000,000). Entries are 8 hours apart, so entry 3 is one day after
        // entry 0.
        note.dateAssigned = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 8 * 3600 * 1000, Qt::UTC);
        note.dateCreated = note.dateAssigned;
        note.dateEdited = note.dateAssigned;
        note.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
        if (!db.add(note))
            return false;
        // Each note gets an empty content record that points back to it.
        RealmContent content;
        content.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
        content.noteIdentifier = note.identifier;
        if (!db.add(content))
            return false;
    }
    return transaction.commit();
}

}
