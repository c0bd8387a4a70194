/*
 * Searches a grid for a path between two cells. Map owns the cells and find writes its costs and
 * parent links straight into them, so two searches must not share a map at the same time. find
 * moves cells from the open list to the closed one until it takes the goal or runs out, and
 * reconstruct_path then follows the parents back. Paths hold pointers into the map and must not
 * outlive it.
 */
#include "ml/AStar.h"

#include "engine/Diagnostics.h"

#include <algorithm>

AStar::Map::Map(int rows, int cols)
{
    if (rows < 1 || cols < 1) return;
    _rows = rows;
    _cols = cols;
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    cells.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        Cell* c = new Cell();
        // Row-major order, which cell and neighbors rely on: with 3 columns, i = 5 is row 1,
        // column 2, and 1 * 3 + 2 leads back to 5.
        c->row = static_cast<int>(i / static_cast<size_t>(cols));
        c->col = static_cast<int>(i % static_cast<size_t>(cols));
        cells.push_back(c);
    }
}

AStar::Map::~Map()
{
    for (Cell* c : cells)
        delete c;
}

AStar::Cell* AStar::Map::cell(int row, int col)
{
    // Casting const away is allowed because the cells were created as non-const objects.
    return const_cast<Cell*>(static_cast<const Map*>(this)->cell(row, col));
}

const AStar::Cell* AStar::Map::cell(int row, int col) const
{
    // A negative index would read before the list.
    ENG_ASSERT(row >= 0);
    ENG_ASSERT(row < _rows);
    ENG_ASSERT(col >= 0);
    ENG_ASSERT(col < _cols);
    return cells[static_cast<size_t>(row) * static_cast<size_t>(_cols) + static_cast<size_t>(col)];
}

AStar::Path AStar::Map::neighbors(const Cell* c) const
{
    Path result;
    const int offsets[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    for (const auto& o : offsets)
    {
        const int row = c->row + o[0];
        const int col = c->col + o[1];
        // Checked here rather than through cell(), whose assertions would stop the program at the
        // grid's edge.
        if (row < 0 || row >= _rows || col < 0 || col >= _cols) continue;
        Cell* n = cells[static_cast<size_t>(row) * static_cast<size_t>(_cols) + static_cast<size_t>(col)];
        if (n->isPassed()) result.push_back(n);
    }
    return result;
}

float AStar::Map::heuristic_cost_estimate(const Cell* a, const Cell* b)
{
    const int dr = a->row - b->row;
    const int dc = a->col - b->col;
    // One orthogonal step costs 1, while a goal three columns away is estimated at 9.
    return static_cast<float>(dr * dr + dc * dc);
}

void AStar::Map::clearCells()
{
    for (Cell* c : cells)
    {
        c->g = 0.f;
        c->h = 0.f;
        c->f = 0.f;
        c->parent = nullptr;
    }
}

AStar::Path AStar::find(Map& map, Cell* start, Cell* goal)
{
    ENG_ASSERT(start && goal);
    // Parents left by an earlier search would be followed by reconstruct_path. The start also
    // needs its null parent, since that is where the walk back ends.
    map.clearCells();
    Path closed;
    Path open{start};
    start->g = 0.f;
    start->h = Map::heuristic_cost_estimate(start, goal);
    start->f = start->g + start->h;

    for (;;)
    {
        if (open.empty())
        {
            if (closed.empty()) return {};
            // The open list ran dry without the goal: the explored cell with the smallest h takes
            // its place. A start with no passable neighbour gives a path of just itself.
            support::sort_h(closed);
            return reconstruct_path(start, closed.front());
        }
        support::sort_f(open);
        Cell* current = open.front();
        // When start and goal are the same cell, this returns a path of one cell in the first
        // round.
        if (current == goal) return reconstruct_path(start, goal);
        support::remove(open, current);
        // Closed before its neighbours are looked at, so the start can never be given a parent and
        // the links cannot form a loop.
        support::add(closed, current);

        for (Cell* n : map.neighbors(current))
        {
            if (support::exist(closed, n)) continue;
            const float tentative = current->g + Map::heuristic_cost_estimate(current, n);
            bool improves = false;
            if (support::exist(open, n))
                improves = tentative < n->g;
            else
            {
                support::add(open, n);
                improves = true;
            }
            if (!improves) continue;
            n->parent = current;
            n->g = tentative;
            n->h = Map::heuristic_cost_estimate(n, goal);
            n->f = n->g + n->h;
        }
    }
}

AStar::Path AStar::reconstruct_path(Cell* /*start*/, Cell* end)
{
    Path path;
    for (Cell* c = end; c; c = c->parent)
        path.push_back(c);
    std::reverse(path.begin(), path.end());
    return path;
}

void AStar::support::remove(Path& list, Cell* cell)
{
    auto it = std::find(list.begin(), list.end(), cell);
    if (it != list.end()) list.erase(it);
}

bool AStar::support::exist(const Path& list, const Cell* cell)
{
    return std::find(list.begin(), list.end(), cell) != list.end();
}

void AStar::support::sort_g(Path& list)
{
    std::sort(list.begin(), list.end(), Cell::compare_g);
}

void AStar::support::sort_h(Path& list)
{
    std::sort(list.begin(), list.end(), Cell::compare_h);
}

void AStar::support::sort_f(Path& list)
{
    std::sort(list.begin(), list.end(), Cell::compare_f);
}
