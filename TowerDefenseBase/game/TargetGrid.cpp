/*
 * Builds the grid as a counting sort. reset sizes the cells and empties the per-unit lists, add
 * stores one bucket number per unit, and finish turns those numbers into the offsets and index
 * array that query reads. The calls must come in that order, because a bucket number depends on
 * the column and row counts of the last reset.
 */
#include "TowerDefenseBase/game/TargetGrid.h"

#include <algorithm>
#include <cmath>

void TargetGrid::reset(const eng::Size& mapSize, int count)
{
    // A NaN, infinite or non-positive size becomes one cell, so no later division meets zero.
    const float width = std::isfinite(mapSize.width) && mapSize.width > 0.f ? mapSize.width : kCellSize;
    const float height = std::isfinite(mapSize.height) && mapSize.height > 0.f ? mapSize.height : kCellSize;
    // Huge maps keep a bounded grid: cells grow instead.
    _columns = std::clamp(static_cast<int>(std::ceil(width / kCellSize)), 1, 256);
    _rows = std::clamp(static_cast<int>(std::ceil(height / kCellSize)), 1, 256);
    // Cells are stretched to fit: a width of 100 gives 2 columns of 50.
    _cellWidth = width / static_cast<float>(_columns);
    _cellHeight = height / static_cast<float>(_rows);
    _bucketOf.clear();
    _cellOf.clear();
    _bucketOf.reserve(static_cast<size_t>(std::max(0, count)));
    _cellOf.reserve(static_cast<size_t>(std::max(0, count)));
}

int TargetGrid::column(float x) const
{
    const float k = x / _cellWidth;
    // Negated so that NaN also lands in column 0 and never reaches the cast.
    if (!(k >= 0.f)) return 0;
    if (k >= static_cast<float>(_columns)) return _columns - 1;
    return static_cast<int>(k);
}

int TargetGrid::row(float y) const
{
    const float k = y / _cellHeight;
    if (!(k >= 0.f)) return 0;
    if (k >= static_cast<float>(_rows)) return _rows - 1;
    return static_cast<int>(k);
}

void TargetGrid::add(int type, const eng::Vec2& position)
{
    const int cell = row(position.y) * _columns + column(position.x);
    _cellOf.push_back(cell);
    _bucketOf.push_back(type >= 0 && type < kTypes ? type * _columns * _rows + cell : -1);
}

void TargetGrid::finish()
{
    const size_t buckets = static_cast<size_t>(kTypes * _columns * _rows);
    _start.assign(buckets + 1, 0);
    // Counting one slot up makes the running sum leave in _start[b] the number of units in buckets
    // before b.
    for (int bucket : _bucketOf)
        if (bucket >= 0) ++_start[static_cast<size_t>(bucket) + 1];
    for (size_t b = 1; b <= buckets; ++b)
        _start[b] += _start[b - 1];
    _items.resize(static_cast<size_t>(_start[buckets]));
    // Placed in index order, every bucket ends up ascending.
    _next.assign(_start.begin(), _start.end() - 1);
    for (size_t i = 0; i < _bucketOf.size(); ++i)
    {
        const int bucket = _bucketOf[i];
        if (bucket >= 0)
            _items[static_cast<size_t>(_next[static_cast<size_t>(bucket)]++)] = static_cast<int>(i);
    }
    _next.clear();
}
