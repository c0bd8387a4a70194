/*
 * Exercises a grid path search on small maps drawn as text. A Grid turns the drawing into a map
 * with a start and a goal cell, the search returns a list of cell pointers, and coords() turns
 * those into row and column pairs that can be compared and printed. The cells belong to the map,
 * so a Grid has to outlive the paths found on it. Beyond ordinary routes, the tests pin down what
 * happens when the goal cannot be reached: the path then ends at the reachable cell nearest to it.
 */
#include "ml/AStar.h"
#include "ml/IntrusivePtr.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Cell = AStar::Cell;
using Path = AStar::Path;

// A map drawn row by row: '#' blocked, anything else passable; 'S' and 'G' mark the start and the goal.
struct Grid
{
    IntrusivePtr<AStar::Map> map;
    // Stays null when the drawing has no 'S', and likewise goal without a 'G'; a test must then
    // set it before find().
    Cell* start = nullptr;
    Cell* goal = nullptr;

    explicit Grid(const std::vector<std::string>& rows)
    {
        // The first row sets the width, so there must be at least one row and the others must be
        // as long.
        const int cols = static_cast<int>(rows.front().size());
        map = make_intrusive<AStar::Map>(static_cast<int>(rows.size()), cols);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < cols; ++c)
            {
                const char ch = rows[r][c];
                Cell* cell = map->cell(r, c);
                cell->setPassed(ch != '#');
                if (ch == 'S') start = cell;
                if (ch == 'G') goal = cell;
            }
    }

    Path find() { return AStar::find(*map, start, goal); }
};

std::vector<std::pair<int, int>> coords(const Path& path)
{
    std::vector<std::pair<int, int>> out;
    for (const Cell* c : path)
        out.emplace_back(c->row, c->col);
    return out;
}

// Every step moves to an orthogonal neighbour that can be entered.
void expectWalkable(const Path& path)
{
    // Starts at 1 because each cell is compared with the one before it. An empty path passes
    // unnoticed, so callers check for that first.
    for (size_t i = 1; i < path.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::abs(path[i]->row - path[i - 1]->row) + std::abs(path[i]->col - path[i - 1]->col), 1);
        EXPECT_TRUE(path[i]->isPassed());
    }
}

} // namespace

TEST(AStar, MapCellsAreRowMajorAndBlockedUntilOpened)
{
    AStar::Map map(3, 4);
    EXPECT_EQ(map.rows(), 3);
    EXPECT_EQ(map.cols(), 4);
    const Cell* c = map.cell(2, 1);
    EXPECT_EQ(c->row, 2);
    EXPECT_EQ(c->col, 1);
    EXPECT_FALSE(c->isPassed());
    // The estimate is the squared distance without a root: 2 x 2 + 3 x 3 = 13.
    EXPECT_EQ(AStar::Map::heuristic_cost_estimate(map.cell(0, 0), map.cell(2, 3)), 13.f);
}

TEST(AStar, CellLookupOutsideTheGridIsFatalOnEverySide)
{
    AStar::Map map(2, 2);
    EXPECT_FATAL(map.cell(2, 0), "row < _rows");
    EXPECT_FATAL(map.cell(0, 2), "col < _cols");
    EXPECT_FATAL(map.cell(-1, 0), "row >= 0");
    EXPECT_FATAL(map.cell(0, -1), "col >= 0");
}

// The order of the neighbours is part of the contract here, since the lists are compared element
// by element.
TEST(AStar, NeighboursAreUpLeftRightDownAndStayInsideTheGrid)
{
    Grid grid({"...", "...", ".#."});
    AStar::Map& map = *grid.map;
    EXPECT_EQ(coords(map.neighbors(map.cell(1, 1))),
              (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {1, 2}}))
        << "the blocked cell below is left out";
    EXPECT_EQ(coords(map.neighbors(map.cell(0, 0))), (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));
    EXPECT_EQ(coords(map.neighbors(map.cell(2, 2))), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST(AStar, ClearCellsResetsTheSearchButKeepsThePassableFlags)
{
    Grid grid({"S.G"});
    // A search has to run first, so that the cells hold values for clearCells() to reset.
    ASSERT_EQ(grid.find().size(), 3u);
    grid.map->clearCells();
    for (int c = 0; c < 3; ++c)
    {
        const Cell* cell = grid.map->cell(0, c);
        EXPECT_EQ(cell->g, 0.f);
        EXPECT_EQ(cell->h, 0.f);
        EXPECT_EQ(cell->f, 0.f);
        EXPECT_EQ(cell->parent, nullptr);
        EXPECT_TRUE(cell->isPassed());
    }
}

TEST(AStar, FindsTheOnlyWayThroughAMaze)
{
    Grid grid({"S#...", ".#.#.", "...#G"});
    Path path = grid.find();
    EXPECT_EQ(coords(path),
              (std::vector<std::pair<int, int>>{
                  {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {2, 4}}));
    // The same map searched again gives the same answer: nothing of the first search is left behind.
    EXPECT_EQ(grid.find(), path);
}

TEST(AStar, OpenFieldPathIsStraightEnoughAndWalkable)
{
    Grid grid({"S.....", "......", "......", ".....G"});
    Path path = grid.find();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), grid.start);
    EXPECT_EQ(path.back(), grid.goal);
    expectWalkable(path);
    // Orthogonal steps of cost 1 without detours: the Manhattan distance.
    EXPECT_EQ(path.size(), 3u + 5u + 1u);
}

TEST(AStar, StartOnTheGoalIsAOneCellPath)
{
    Grid grid({"...", ".S.", "..."});
    // One character cannot mark both ends, so the goal is set by hand.
    grid.goal = grid.start;
    EXPECT_EQ(grid.find(), Path{grid.start});
}

TEST(AStar, WalledOffGoalLeadsToTheReachableCellNearestToIt)
{
    // Column 4 is a wall from top to bottom. Measured to the goal at (1, 5), cell (1, 3) has a
    // squared distance of 4, while (0, 3) and (2, 3) have 1 + 4 = 5.
    Grid grid({"S...#.", "....#G", "....#."});
    Path path = grid.find();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), grid.start);
    EXPECT_EQ(path.back(), grid.map->cell(1, 3)) << "the cell beside the wall in the goal's row";
    expectWalkable(path);
}

TEST(AStar, EnclosedStartAnswersItselfAndABlockedGoalIsNeverEntered)
{
    Grid enclosed({".#.", "#S#", ".#G"});
    EXPECT_EQ(enclosed.find(), Path{enclosed.start});

    Grid blockedGoal({"S..#"});
    // A cell drawn as 'G' would be passable, so the blocked goal is picked by its coordinates. The
    // path stops one cell short of it.
    blockedGoal.goal = blockedGoal.map->cell(0, 3);
    EXPECT_EQ(coords(blockedGoal.find()), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
}

TEST(AStar, ListHelpers)
{
    // The f and g values are chosen to give different orders, so sorting by the wrong field would
    // show. Both sorts are ascending.
    Cell a, b, c;
    a.f = 3.f;
    b.f = 1.f;
    c.f = 2.f;
    a.g = 1.f;
    b.g = 2.f;
    c.g = 3.f;
    Path list;
    AStar::support::add(list, &a);
    AStar::support::add(list, &b);
    AStar::support::add(list, &c);
    AStar::support::sort_f(list);
    EXPECT_EQ(list, (Path{&b, &c, &a}));
    AStar::support::sort_g(list);
    EXPECT_EQ(list, (Path{&a, &b, &c}));
    AStar::support::remove(list, &b);
    AStar::support::remove(list, &b); // absent: nothing happens
    EXPECT_EQ(list, (Path{&a, &c}));
    EXPECT_TRUE(AStar::support::exist(list, &c));
    EXPECT_FALSE(AStar::support::exist(list, &b));
}
