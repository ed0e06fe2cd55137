// SPDX-License-Identifier: MIT
#include "platform/CompactTextStore.h"

#include "platform/Parallel.h"
#include "platform/TextFolding.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <optional>

namespace {

// A word longer than this is kept in parts; a part that runs on into the next is marked, and a text
// with such a mark is tested on its bytes. Longer runs of spaces are cut the same way (a part of
// only spaces needs no mark: no piece without a space matches across it).
constexpr qsizetype LongestWord = 64;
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

// Reads one number at at and moves past it.
inline quint32 readNumber(const uchar *&at, const uchar *end)
{
    quint32 value = *at++;
    if (!(value & 0x80))
        return value;
    value &= 0x7F;
    for (int shift = 7; at < end; shift += 7) {
        const uchar byte = *at++;
        value |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

// The same for a number that has at least four bytes to read at at, without a branch a byte: the
// bytes that end numbers are found all at once.
inline quint32 readNumberOfFour(const uchar *&at, const uchar *end)
{
    const quint32 word = qFromLittleEndian<quint32>(at);
    const quint32 ends = ~word & 0x80808080u;
    if (!ends)
        return readNumber(at, end); // five bytes
    const int bytes = (std::countr_zero(ends) >> 3) + 1;
    const quint32 value = (word & 0x7Fu) | ((word >> 1) & 0x3F80u) | ((word >> 2) & 0x1FC000u) | ((word >> 3) & 0xFE00000u);
    at += bytes;
    return value & ((1u << (7 * bytes)) - 1);
}

quint32 readNumber(QByteArrayView codes, qsizetype &i)
{
    const auto *const begin = reinterpret_cast<const uchar *>(codes.data());
    const uchar *at = begin + i;
    const quint32 value = readNumber(at, begin + codes.size());
    i = at - begin;
    return value;
}

std::string_view view(QByteArrayView bytes)
{
    return { bytes.data(), size_t(bytes.size()) };
}

}

// The codes of the shard's words, found by hash: an open-addressing table whose slots hold the upper
// half of a word's hash over its code + 1 (0 for an empty slot).
struct CompactTextStore::Shard
{
    std::mutex mutex;
    std::vector<quint64> slots;
    size_t used = 0;

    static quint32 tagOf(size_t hash) { return quint32(quint64(hash) >> 32); }

    void insert(quint32 tag, quint32 code)
    {
        if ((used + 1) * 4 > slots.size() * 3) {
            std::vector<quint64> old(std::max<size_t>(64, slots.size() * 2));
            old.swap(slots);
            for (const quint64 slot : old) {
                if (slot)
                    place(slot);
            }
        }
        place((quint64(tag) << 32) | (quint64(code) + 1));
        ++used;
    }

private:
    void place(quint64 slot)
    {
        const size_t mask = slots.size() - 1;
        size_t i = size_t(slot >> 32) & mask;
        while (slots[i])
            i = (i + 1) & mask;
        slots[i] = slot;
    }
};

struct CompactTextStore::PieceFlags
{
    quint64 storeSerial = 0;
    QByteArray piece;
    bool folded = false; // the flags tell of the words' folds
    quint32 count = 0; // the words marked
    std::vector<quint64> bits; // a bit a word: whether it (or its fold) contains the piece

    bool marked(quint32 code) const { return (bits[code >> 6] >> (code & 63)) & 1; }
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

quint32 CompactTextStore::addWord(QByteArrayView text, std::optional<quint32> folded)
{
    std::lock_guard lock(m_addMutex);
    const quint64 size = quint64(text.size());
    // A word never crosses into the next block (the words are far smaller than a block).
    quint64 offset = m_nextOffset;
    if ((offset & (BlockSize - 1)) + size > BlockSize)
        offset = (offset | (BlockSize - 1)) + 1;
    const quint32 code = m_count.load(std::memory_order_relaxed);
    if ((offset >> BlockBits) >= MaxBlocks || code >= MaxChunks * ChunkSize)
        qFatal("CompactTextStore: the vocabulary is full");
    std::unique_ptr<char[]> &block = m_blocks[offset >> BlockBits];
    if (!block)
        block = std::make_unique<char[]>(BlockSize);
    std::memcpy(block.get() + (offset & (BlockSize - 1)), text.data(), size);
    m_nextOffset = offset + size;

    std::unique_ptr<Word[]> &chunk = m_chunks[code >> ChunkBits];
    if (!chunk)
        chunk = std::make_unique<Word[]>(ChunkSize);
    chunk[code & (ChunkSize - 1)] = Word { quint32(offset), quint32(size), folded.value_or(code) };
    m_count.store(code + 1, std::memory_order_release);
    return code;
}

std::optional<quint32> CompactTextStore::knownCode(QByteArrayView text, size_t hash) const
{
    const Shard &shard = m_shards[hash % ShardCount];
    if (shard.slots.empty())
        return std::nullopt;
    const quint32 tag = Shard::tagOf(hash);
    const size_t mask = shard.slots.size() - 1;
    for (size_t i = tag & mask; shard.slots[i]; i = (i + 1) & mask) {
        const quint64 stored = shard.slots[i];
        if (quint32(stored >> 32) == tag && bytesOf(quint32(stored) - 1) == view(text))
            return quint32(stored) - 1;
    }
    return std::nullopt;
}

quint32 CompactTextStore::codeOf(QByteArrayView text, int depth)
{
    const std::string_view key = view(text);
    const size_t hash = std::hash<std::string_view>()(key);
    // The words this thread met last, by hash: the common words of a text are found here without a
    // lock or a walk through the shard's slots.
    struct Recent
    {
        quint64 storeSerial = 0;
        size_t hash = 0;
        std::string_view word;
        quint32 code = 0;
    };
    constexpr size_t RecentWords = 4096;
    thread_local std::unique_ptr<Recent[]> recent;
    if (!recent)
        recent = std::make_unique<Recent[]>(RecentWords);
    Recent &slot = recent[(hash / ShardCount) % RecentWords];
    if (slot.storeSerial == m_serial && slot.hash == hash && slot.word == key)
        return slot.code;

    Shard &shard = m_shards[hash % ShardCount];
    std::optional<quint32> code;
    {
        std::lock_guard lock(shard.mutex);
        code = knownCode(text, hash);
    }
    if (!code) {
        // A new word: its fold first (outside the lock, as the fold may be new too). ASCII without
        // capitals folds to itself.
        const bool plain = std::all_of(key.cbegin(), key.cend(), [](char c) { return uchar(c) < 0x80 && !(c >= 'A' && c <= 'Z'); });
        std::optional<quint32> folded;
        if (!plain && depth < 4) {
            const QByteArray fold = TextFolding::fold(QString::fromUtf8(text));
            if (fold != text)
                folded = codeOf(fold, depth + 1);
        }
        std::lock_guard lock(shard.mutex);
        code = knownCode(text, hash); // another thread may have added it meanwhile
        if (!code) {
            code = addWord(text, folded);
            shard.insert(Shard::tagOf(hash), *code);
        }
    }
    slot = Recent { m_serial, hash, bytesOf(*code), *code };
    return *code;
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
            const qsizetype spaces = i;
            while (i < text.size() && text[i] == ' ' && i - spaces < LongestWord)
                ++i;
        }
        appendNumber(codes, (codeOf(text.sliced(start, i - start)) << 1) | (runsOn ? 1 : 0));
    }
    codes.squeeze();
    return codes;
}

QByteArray CompactTextStore::decode(QByteArrayView codes, qsizetype atLeast) const
{
    QByteArray text;
    text.reserve(atLeast >= 0 ? atLeast + 2 * LongestWord : codes.size() * 4);
    for (qsizetype i = 0; i < codes.size() && (atLeast < 0 || text.size() < atLeast);) {
        const std::string_view part = bytesOf(readNumber(codes, i) >> 1);
        text.append(part.data(), qsizetype(part.size()));
    }
    return text;
}

std::shared_ptr<const CompactTextStore::PieceFlags> CompactTextStore::flagsFor(QByteArrayView piece, bool folded, quint32 count) const
{
    std::lock_guard lock(m_flagsMutex);
    std::shared_ptr<const PieceFlags> known;
    auto it = std::find_if(m_recentFlags.begin(), m_recentFlags.end(),
        [&](const std::shared_ptr<const PieceFlags> &flags) { return flags->folded == folded && flags->piece == piece; });
    if (it != m_recentFlags.end()) {
        if ((*it)->count >= count)
            return *it;
        known = *it;
        m_recentFlags.erase(it);
    }
    auto made = std::make_shared<PieceFlags>();
    made->storeSerial = m_serial;
    made->piece = piece.toByteArray();
    made->folded = folded;
    if (known) {
        made->bits = known->bits;
        made->count = known->count;
    }
    // A word without a part of the piece (the last piece typed, as a rule) is without the piece: only
    // the words that hold the longest such part are searched.
    std::shared_ptr<const PieceFlags> part;
    for (const std::shared_ptr<const PieceFlags> &flags : m_recentFlags) {
        if (flags->folded == folded && flags->piece.size() < piece.size() && piece.contains(flags->piece)
            && (!part || flags->piece.size() > part->piece.size()))
            part = flags;
    }
    const quint32 total = std::max(count, wordCount());
    const std::string_view needle = view(piece);
    const quint32 from = made->count;
    made->bits.resize((size_t(total) + 63) / 64);
    made->count = total;
    quint64 *const bits = made->bits.data();
    const auto mark = [&](quint32 first, quint32 last) {
        for (quint32 code = first; code < last; ++code) {
            if (part && code < part->count && !part->marked(code))
                continue;
            // A word is tested by its fold when it has one.
            const Word stored = word(code);
            if (bytesOf(folded ? word(stored.folded) : stored).find(needle) != std::string_view::npos)
                bits[code >> 6] |= quint64(1) << (code & 63);
        }
    };
    // The first letters of a search mark most of a large vocabulary: in runs, on every core. The runs
    // start on a boundary of the bits' words, so that no two threads write one word.
    constexpr quint32 Run = 1 << 13;
    const quint32 aligned = std::min(total, (from + 63) & ~quint32(63));
    mark(from, aligned);
    if (total - aligned <= 2 * Run) {
        mark(aligned, total);
    } else {
        Parallel::forEachIndex(qsizetype((total - aligned + Run - 1) / Run), [&](qsizetype run) {
            const quint32 first = aligned + quint32(run) * Run;
            mark(first, std::min(total, first + Run));
        });
    }
    if (m_recentFlags.size() >= RecentPieces)
        m_recentFlags.erase(m_recentFlags.begin());
    m_recentFlags.push_back(made);
    return made;
}

bool CompactTextStore::matches(QByteArrayView codes, const GlobPattern &pattern) const
{
    return matchesPiece(codes, pattern, false);
}

bool CompactTextStore::matchesFolded(QByteArrayView codes, const GlobPattern &pattern) const
{
    return matchesPiece(codes, pattern, true);
}

bool CompactTextStore::matchesPiece(QByteArrayView codes, const GlobPattern &pattern, bool folded) const
{
    const QList<QByteArray> &pieces = pattern.pieces();
    const bool oneWord = !pattern.anchoredStart() && !pattern.anchoredEnd() && pieces.size() == 1
        && !pieces.first().contains('?') && !pieces.first().contains(' ');
    if (oneWord) {
        // The flags of the last piece this thread tested, so that most texts take no lock.
        thread_local std::shared_ptr<const PieceFlags> flags;
        const QByteArray &piece = pieces.first();
        if (!flags || flags->storeSerial != m_serial || flags->folded != folded || flags->piece != piece)
            flags = flagsFor(piece, folded, 0);
        // The flags are read through plain pointers: the thread-local is costly to reach in a loop.
        const quint64 *marks = flags->bits.data();
        quint32 known = flags->count;
        const auto *at = reinterpret_cast<const uchar *>(codes.data());
        const auto *const end = at + codes.size();
        bool whole = true;
        while (at < end) {
            const quint32 number = end - at >= 4 ? readNumberOfFour(at, end) : readNumber(at, end);
            if (number & 1) {
                whole = false;
                break;
            }
            const quint32 code = number >> 1;
            if (code >= known) {
                flags = flagsFor(piece, folded, code + 1);
                marks = flags->bits.data();
                known = flags->count;
            }
            if ((marks[code >> 6] >> (code & 63)) & 1)
                return true;
        }
        if (whole)
            return false;
    }
    const QByteArray text = decode(codes);
    return pattern.matches(folded ? TextFolding::fold(QString::fromUtf8(text)) : text);
}
