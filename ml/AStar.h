#pragma once
// A* search over a rectangular grid of passable and blocked cells with moves to the four orthogonal
// neighbours. The squared Euclidean distance is both the step cost and the heuristic (no square root), the
// open and closed sets are plain lists re-sorted every step: meant for small grids. When the goal cannot be
// reached the search answers the path to the explored cell nearest to the goal.

#include "engine/Ref.h"

#include <vector>

class AStar
{
public:
    struct Cell
    {
        int row = 0;
        int col = 0;
        float g = 0.f; // cost from the start
        float h = 0.f; // heuristic to the goal
        float f = 0.f; // g + h
        Cell* parent = nullptr;
        bool passed = false; // the cell can be entered

        void setPassed(bool value) { passed = value; }
        bool isPassed() const { return passed; }

        static bool compare_g(const Cell* a, const Cell* b) { return a->g < b->g; }
        static bool compare_h(const Cell* a, const Cell* b) { return a->h < b->h; }
        static bool compare_f(const Cell* a, const Cell* b) { return a->f < b->f; }
    };

    using Path = std::vector<Cell*>;

    class Map : public eng::Ref
    {
    public:
        // rows x cols cells, row-major, all blocked. A size below 1 gives an empty map.
        Map(int rows, int cols);
        ~Map() override;

        // Fatal assertion outside the grid (negative indexes included).
        Cell* cell(int row, int col);
        const Cell* cell(int row, int col) const;

        int rows() const { return _rows; }
        int cols() const { return _cols; }

        // The passable cells among up, left, right and down, in this order, inside the grid.
        Path neighbors(const Cell* cell) const;
        // (a.row - b.row)^2 + (a.col - b.col)^2.
        static float heuristic_cost_estimate(const Cell* a, const Cell* b);
        // g, h, f and the parent of every cell back to 0 and null; the passed flags stay.
        void clearCells();

    private:
        std::vector<Cell*> cells;
        int _rows = 0;
        int _cols = 0;
    };

    // The path from start to goal, start first; with the goal out of reach, the path to the explored cell
    // with the smallest heuristic. Both cells must belong to the map.
    static Path find(Map& map, Cell* start, Cell* goal);
    // Follows the parent links from end to the cell without parent and returns them in walking order.
    static Path reconstruct_path(Cell* start, Cell* end);

    // The list helpers of the search.
    struct support
    {
        static void add(Path& list, Cell* cell) { list.push_back(cell); }
        static void remove(Path& list, Cell* cell);
        static bool exist(const Path& list, const Cell* cell);
        static void sort_g(Path& list);
        static void sort_h(Path& list);
        static void sort_f(Path& list);
    };
};
