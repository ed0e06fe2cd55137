// SPDX-License-Identifier: MIT
#pragma once

#include "platform/GlobPattern.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

// Holds many UTF-8 texts compactly: a text is kept as the codes of its words, each word (a run of
// bytes other than the space with the spaces after it, both parts cut into pieces of at most 64
// bytes) stored once in a vocabulary that every text of the store shares. Journal texts repeat their
// words a great deal, so the codes take about a third of the text's bytes; a word in the vocabulary
// takes its bytes and about 20 more.
//
// A glob test whose pattern is one piece between stars, without '?' or a space (one search word),
// runs on the codes alone: such a piece can only match inside one word. Other patterns are tested
// on the text made back from its codes; the answer is always that of GlobPattern on the text, or on
// its fold (TextFolding's case- and diacritic-insensitive form) for matchesFolded: every word keeps
// the code of its fold, and the fold of a text is the folds of its words one after the other.
//
// Safe to use from several threads at once. The vocabulary only grows.
class CompactTextStore
{
public:
    CompactTextStore();
    ~CompactTextStore();
    CompactTextStore(const CompactTextStore &) = delete;
    CompactTextStore &operator=(const CompactTextStore &) = delete;

    // The store of the program's lists.
    static CompactTextStore &shared();

    QByteArray encode(QByteArrayView text);
    // The text, or (atLeast >= 0) its words up to the first atLeast bytes or more.
    QByteArray decode(QByteArrayView codes, qsizetype atLeast = -1) const;
    bool matches(QByteArrayView codes, const GlobPattern &pattern) const;
    // Whether the text's fold matches the pattern.
    bool matchesFolded(QByteArrayView codes, const GlobPattern &pattern) const;

    // Words in the vocabulary.
    quint32 wordCount() const { return m_count.load(std::memory_order_acquire); }

private:
    // Where a word's bytes lie (an offset into the blocks of bytes, which a word never crosses), and
    // the code of its fold.
    struct Word
    {
        quint32 offset = 0;
        quint32 size = 0;
        quint32 folded = 0;
    };
    struct Shard;
    struct PieceFlags;

    static constexpr quint32 ChunkBits = 14;
    static constexpr quint32 ChunkSize = 1u << ChunkBits;
    static constexpr size_t MaxChunks = 1 << 14; // room for 268 million words
    static constexpr size_t ShardCount = 64;
    static constexpr quint32 BlockBits = 18;
    static constexpr quint32 BlockSize = 1u << BlockBits;
    static constexpr size_t MaxBlocks = 1 << 14; // room for 4 GiB of words

    // depth: how many folds deep this word is (the fold of a fold is itself, as a rule).
    quint32 codeOf(QByteArrayView word, int depth = 0);
    std::optional<quint32> knownCode(QByteArrayView word, size_t hash) const;
    // folded: the code of the word's fold, none for the word itself.
    quint32 addWord(QByteArrayView word, std::optional<quint32> folded);
    Word word(quint32 code) const { return m_chunks[code >> ChunkBits][code & (ChunkSize - 1)]; }
    std::string_view bytesOf(Word word) const
    {
        return { m_blocks[word.offset >> BlockBits].get() + (word.offset & (BlockSize - 1)), word.size };
    }
    std::string_view bytesOf(quint32 code) const { return bytesOf(word(code)); }
    // Which words (or the folds of the words) contain the piece, for every word up to at least count.
    std::shared_ptr<const PieceFlags> flagsFor(QByteArrayView piece, bool folded, quint32 count) const;
    bool matchesPiece(QByteArrayView codes, const GlobPattern &pattern, bool folded) const;

    // Words and blocks are published by m_count: a reader sees every word below it fully written.
    std::array<std::unique_ptr<Word[]>, MaxChunks> m_chunks;
    std::atomic<quint32> m_count { 0 };
    std::mutex m_addMutex; // guards the blocks and adding words
    std::array<std::unique_ptr<char[]>, MaxBlocks> m_blocks;
    quint64 m_nextOffset = 0; // where the next word's bytes go
    std::unique_ptr<Shard[]> m_shards;
    const quint64 m_serial; // tells this store's cached flags from another's

    mutable std::mutex m_flagsMutex;
    mutable std::vector<std::shared_ptr<const PieceFlags>> m_recentFlags;
};
