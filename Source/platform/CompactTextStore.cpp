// SPDX-License-Identifier: MIT
#include "platform/CompactTextStore.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A word longer than this is kept in parts; a part that runs on into the next is marked, and a text
// with such a mark is tested on its bytes.
constexpr qsizetype LongestWord = 64;
constexpr size_t ByteBlock = 256 * 1024;
constexpr size_t RecentPieces = 8;

std::atomic<quint64> nextSerial { 1 };

void appendNumber(QByteArray &out, quint32 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// Reads one number at i and moves past it.
quint32 readNumber(QByteArrayView codes, qsizetype &i)
{
    quint32 value = 0;
    int shift = 0;
    while (i < codes.size()) {
        const uchar byte = uchar(codes[i++]);
        value |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    return value;
}

std::string_view view(QByteArrayView bytes)
{
    return { bytes.data(), size_t(bytes.size()) };
}

}

// The codes of the shard's words by hash: open addressing with linear probing in a table at most half
// full, each slot holding what a lookup compares, so that finding a word touches one slot and the
// word's bytes.
struct CompactTextStore::Shard
{
    struct Slot
    {
        const char *data = nullptr; // none: an empty slot
        quint32 size = 0;
        quint32 code = 0;
        size_t hash = 0;
    };

    std::mutex mutex;
    std::vector<Slot> slots;
    size_t used = 0;

    // The word's slot, or the empty slot where it belongs. The shard's share of the hash bits is
    // left out: every word of a shard has the same.
    Slot &find(std::string_view word, size_t hash)
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = (hash / ShardCount) & mask;; i = (i + 1) & mask) {
            Slot &slot = slots[i];
            if (!slot.data || (slot.hash == hash && std::string_view(slot.data, slot.size) == word))
                return slot;
        }
    }

    void add(const Word &word, size_t hash, quint32 code)
    {
        if ((used + 1) * 2 > slots.size()) {
            std::vector<Slot> old(std::max<size_t>(64, slots.size() * 2));
            old.swap(slots);
            for (const Slot &slot : old) {
                if (slot.data)
                    find(std::string_view(slot.data, slot.size), slot.hash) = slot;
            }
        }
        find(std::string_view(word.data, word.size), hash) = Slot { word.data, word.size, code, hash };
        ++used;
    }
};

struct CompactTextStore::PieceFlags
{
    quint64 storeSerial = 0;
    QByteArray piece;
    std::vector<char> flags; // one per word: whether it contains the piece
};

CompactTextStore::CompactTextStore()
    : m_shards(std::make_unique<Shard[]>(ShardCount))
    , m_serial(nextSerial++)
{
}

CompactTextStore::~CompactTextStore() = default;

CompactTextStore &CompactTextStore::shared()
{
    static CompactTextStore store;
    return store;
}

quint32 CompactTextStore::addWord(QByteArrayView text)
{
    std::lock_guard lock(m_addMutex);
    if (m_bytesLeft < size_t(text.size())) {
        m_bytes.push_back(std::make_unique<char[]>(ByteBlock));
        m_nextByte = m_bytes.back().get();
        m_bytesLeft = ByteBlock;
    }
    char *data = m_nextByte;
    std::memcpy(data, text.data(), size_t(text.size()));
    m_nextByte += text.size();
    m_bytesLeft -= size_t(text.size());

    const quint32 code = m_count.load(std::memory_order_relaxed);
    std::unique_ptr<Word[]> &chunk = m_chunks[code >> ChunkBits];
    if (!chunk)
        chunk = std::make_unique<Word[]>(ChunkSize);
    chunk[code & (ChunkSize - 1)] = Word { data, quint32(text.size()) };
    m_count.store(code + 1, std::memory_order_release);
    return code;
}

quint32 CompactTextStore::codeOf(QByteArrayView text)
{
    const std::string_view key = view(text);
    const size_t hash = std::hash<std::string_view>()(key);
    // The words this thread met last, by hash: the common words of a text are found here without a
    // lock or a walk through the shard's nodes.
    struct Recent
    {
        quint64 storeSerial = 0;
        size_t hash = 0;
        Word word;
        quint32 code = 0;
    };
    constexpr size_t RecentWords = 4096;
    thread_local std::unique_ptr<Recent[]> recent;
    if (!recent)
        recent = std::make_unique<Recent[]>(RecentWords);
    Recent &slot = recent[(hash / ShardCount) % RecentWords];
    if (slot.storeSerial == m_serial && slot.hash == hash && std::string_view(slot.word.data, slot.word.size) == key)
        return slot.code;

    Shard &shard = m_shards[hash % ShardCount];
    quint32 code = 0;
    Word stored;
    {
        std::lock_guard lock(shard.mutex);
        if (const Shard::Slot *found = shard.slots.empty() ? nullptr : &shard.find(key, hash); found && found->data) {
            code = found->code;
            stored = Word { found->data, found->size };
        } else {
            code = addWord(text);
            stored = word(code);
            shard.add(stored, hash, code);
        }
    }
    slot = Recent { m_serial, hash, stored, code };
    return code;
}

QByteArray CompactTextStore::encode(QByteArrayView text)
{
    QByteArray codes;
    codes.reserve(text.size() / 3 + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size() && text[i] != ' ' && i - start < LongestWord)
            ++i;
        // Cut inside a long word: at a character's start, and marked as running on.
        bool runsOn = false;
        if (i < text.size() && text[i] != ' ') {
            while (i > start + 1 && (uchar(text[i]) & 0xC0) == 0x80)
                --i;
            runsOn = true;
        } else {
            while (i < text.size() && text[i] == ' ')
                ++i;
        }
        appendNumber(codes, (codeOf(text.sliced(start, i - start)) << 1) | (runsOn ? 1 : 0));
    }
    codes.squeeze();
    return codes;
}

QByteArray CompactTextStore::decode(QByteArrayView codes) const
{
    QByteArray text;
    text.reserve(codes.size() * 4);
    for (qsizetype i = 0; i < codes.size();) {
        const Word part = word(readNumber(codes, i) >> 1);
        text.append(part.data, part.size);
    }
    return text;
}

std::shared_ptr<const CompactTextStore::PieceFlags> CompactTextStore::flagsFor(QByteArrayView piece, quint32 count) const
{
    std::lock_guard lock(m_flagsMutex);
    std::shared_ptr<const PieceFlags> known;
    auto it = std::find_if(m_recentFlags.begin(), m_recentFlags.end(),
        [&](const std::shared_ptr<const PieceFlags> &flags) { return flags->piece == piece; });
    if (it != m_recentFlags.end()) {
        if ((*it)->flags.size() >= count)
            return *it;
        known = *it;
        m_recentFlags.erase(it);
    }
    auto made = std::make_shared<PieceFlags>();
    made->storeSerial = m_serial;
    made->piece = piece.toByteArray();
    if (known)
        made->flags = known->flags;
    // A word without a part of the piece (the last piece typed, as a rule) is without the piece: only
    // the words that hold the longest such part are searched.
    std::shared_ptr<const PieceFlags> part;
    for (const std::shared_ptr<const PieceFlags> &flags : m_recentFlags) {
        if (flags->piece.size() < piece.size() && piece.contains(flags->piece)
            && (!part || flags->piece.size() > part->piece.size()))
            part = flags;
    }
    const quint32 total = std::max(count, wordCount());
    const std::string_view needle = view(piece);
    made->flags.reserve(total);
    for (quint32 code = quint32(made->flags.size()); code < total; ++code) {
        if (part && code < part->flags.size() && !part->flags[code]) {
            made->flags.push_back(false);
            continue;
        }
        const Word stored = word(code);
        made->flags.push_back(std::string_view(stored.data, stored.size).find(needle) != std::string_view::npos);
    }
    if (m_recentFlags.size() >= RecentPieces)
        m_recentFlags.erase(m_recentFlags.begin());
    m_recentFlags.push_back(made);
    return made;
}

bool CompactTextStore::matches(QByteArrayView codes, const GlobPattern &pattern) const
{
    const QList<QByteArray> &pieces = pattern.pieces();
    const bool oneWord = !pattern.anchoredStart() && !pattern.anchoredEnd() && pieces.size() == 1
        && !pieces.first().contains('?') && !pieces.first().contains(' ');
    if (oneWord) {
        // The flags of the last piece this thread tested, so that most texts take no lock.
        thread_local std::shared_ptr<const PieceFlags> flags;
        const QByteArray &piece = pieces.first();
        if (!flags || flags->storeSerial != m_serial || flags->piece != piece)
            flags = flagsFor(piece, 0);
        bool whole = true;
        for (qsizetype i = 0; i < codes.size();) {
            const quint32 number = readNumber(codes, i);
            if (number & 1) {
                whole = false;
                break;
            }
            const quint32 code = number >> 1;
            if (code >= flags->flags.size())
                flags = flagsFor(piece, code + 1);
            if (flags->flags[code])
                return true;
        }
        if (whole)
            return false;
    }
    return pattern.matches(decode(codes));
}
