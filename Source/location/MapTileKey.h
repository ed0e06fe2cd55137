// SPDX-License-Identifier: MIT
#pragma once

#include <QHashFunctions>

// One 256-pixel tile of the Web-Mercator map: zoom level, column and row (0 .. 2^zoom - 1 each).
struct MapTileKey
{
    int zoom = 0;
    int x = 0;
    int y = 0;

    bool isValid() const
    {
        if (zoom < 0 || zoom > 30)
            return false;
        const qint64 count = qint64(1) << zoom;
        return x >= 0 && y >= 0 && x < count && y < count;
    }

    friend bool operator==(const MapTileKey &, const MapTileKey &) = default;
};

inline size_t qHash(const MapTileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.zoom, key.x, key.y);
}
