// SPDX-License-Identifier: MIT
#include "location/MapTileCache.h"

MapTileCache::MapTileCache(qint64 capacityBytes)
    : m_capacity(capacityBytes)
{
}

const MapTileCache::Entry *MapTileCache::find(const MapTileKey &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    // Splicing the key's node to the list front marks it most recently used in constant time, and
    // the iterator kept in the Slot stays valid because splice relinks the node instead of copying
    // it.
    m_uses.splice(m_uses.begin(), m_uses, it->use);
    return &it->entry;
}

const MapTileCache::Entry *MapTileCache::peek(const MapTileKey &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : &it->entry;
}

void MapTileCache::insert(const MapTileKey &key, Entry entry)
{
    // An older entry under the key is removed first, so its bytes leave the total and its node
    // leaves the order before the new image is counted.
    if (const auto it = m_entries.find(key); it != m_entries.end())
        remove(it);
    const qint64 size = entry.image.sizeInBytes();
    if (size > m_capacity)
        return;
    m_uses.push_front(key);
    m_entries.insert(key, { std::move(entry), m_uses.begin() });
    m_totalBytes += size;
    // Eviction takes from the back, the least recently used. The new tile sits at the front and
    // fits the capacity by the check above, so it goes last.
    while (m_totalBytes > m_capacity && !m_uses.empty())
        remove(m_entries.find(m_uses.back()));
}

void MapTileCache::setExpires(const MapTileKey &key, qint64 expires)
{
    if (const auto it = m_entries.find(key); it != m_entries.end())
        it->entry.expires = expires;
}

void MapTileCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_totalBytes = 0;
}

void MapTileCache::remove(QHash<MapTileKey, Slot>::iterator it)
{
    m_totalBytes -= it->entry.image.sizeInBytes();
    m_uses.erase(it->use);
    m_entries.erase(it);
}
