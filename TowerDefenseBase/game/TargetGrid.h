#pragma once
// A uniform grid over one side's units, rebuilt for each target pass, so that an attacker looks only at the
// units near it instead of the whole side.
//
// Units are binned by type and cell; every bucket holds list indices in ascending order, so a query over a
// box walks the buckets merged in list order: the units come in the order in which they joined the board,
// exactly as a walk of the whole list would meet them, and the walk stops as soon as the caller has enough.
// Units off the map are binned into the border cells, so a box is always answered with every unit that can
// lie in it.

#include "engine/Types.h"

#include <vector>

class TargetGrid
{
public:
    // Unit types are 0..kTypes-1.
    static constexpr int kTypes = 9;
    static constexpr float kCellSize = 64.f;

    // Starts a new binning over a map of that size for `count` units.
    void reset(const eng::Size& mapSize, int count);
    // The next unit of the list (index 0, 1, 2, ... in the order of the calls) stands at the point and has
    // that type; a type outside 0..kTypes-1 is never found.
    void add(int type, const eng::Vec2& position);
    // Done adding: the buckets are ready for queries.
    void finish();

    // Every index of a unit of one of the types (a bit mask over types) whose cell meets the box [x0, x1] x
    // [y0, y1], in ascending index order, handed to `visit` until it returns false.
    template <class Visit>
    void query(unsigned typeMask, float x0, float y0, float x1, float y1, Visit&& visit);

    int size() const { return static_cast<int>(_cellOf.size()); }

private:
    int column(float x) const;
    int row(float y) const;

    int _columns = 1;
    int _rows = 1;
    float _cellWidth = kCellSize;
    float _cellHeight = kCellSize;
    // Bucket b = type * cells + cell; its indices are _items[_start[b] .. _start[b + 1]).
    std::vector<int> _start;
    std::vector<int> _items;
    std::vector<int> _bucketOf;
    std::vector<int> _cellOf;
    // A query's open buckets: the next position and the end of each.
    std::vector<int> _next;
    std::vector<int> _end;
};

template <class Visit>
void TargetGrid::query(unsigned typeMask, float x0, float y0, float x1, float y1, Visit&& visit)
{
    // A box that is not a box (a NaN radius) holds nothing; an endless one holds everything.
    if (!(x0 <= x1) || !(y0 <= y1)) return;
    const int c0 = column(x0), c1 = column(x1);
    const int r0 = row(y0), r1 = row(y1);
    const int cells = _columns * _rows;
    _next.clear();
    _end.clear();
    for (int type = 0; type < kTypes; ++type)
    {
        if (!(typeMask & (1u << type))) continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
            {
                const int bucket = type * cells + r * _columns + c;
                const int begin = _start[static_cast<size_t>(bucket)];
                const int end = _start[static_cast<size_t>(bucket) + 1];
                if (begin == end) continue;
                _next.push_back(begin);
                _end.push_back(end);
            }
    }
    // The open buckets merged by their smallest next index.
    while (!_next.empty())
    {
        size_t best = 0;
        for (size_t i = 1; i < _next.size(); ++i)
            if (_items[static_cast<size_t>(_next[i])] < _items[static_cast<size_t>(_next[best])]) best = i;
        const int index = _items[static_cast<size_t>(_next[best])];
        if (++_next[best] == _end[best])
        {
            _next[best] = _next.back();
            _end[best] = _end.back();
            _next.pop_back();
            _end.pop_back();
        }
        if (!visit(index)) return;
    }
}
