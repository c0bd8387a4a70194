// The target pass's grid: a box query hands over every unit that can lie in the box, in list order, and stops
// when asked to; units off the map and boxes that are not boxes are answered safely.

#include "TowerDefenseBase/game/TargetGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{

struct Point
{
    int type;
    eng::Vec2 at;
};

std::vector<int> queryAll(TargetGrid& grid, unsigned mask, float x0, float y0, float x1, float y1)
{
    std::vector<int> found;
    grid.query(mask, x0, y0, x1, y1,
               [&found](int index)
               {
                   found.push_back(index);
                   return true;
               });
    return found;
}

} // namespace

TEST(TargetGridTest, EveryUnitInTheBoxComesInListOrder)
{
    const eng::Size map(1024.f, 768.f);
    std::vector<Point> points;
    srand48(7);
    for (int i = 0; i < 2000; ++i)
        points.push_back(
            {static_cast<int>(lrand48() % 3),
             {static_cast<float>(drand48() * 1200.0 - 80.0), static_cast<float>(drand48() * 900.0 - 60.0)}});
    TargetGrid grid;
    grid.reset(map, static_cast<int>(points.size()));
    for (const Point& p : points)
        grid.add(p.type, p.at);
    grid.finish();

    struct Box
    {
        unsigned mask;
        float x0, y0, x1, y1;
    };
    const Box boxes[] = {{1u, 100.f, 100.f, 260.f, 200.f},
                         {3u, 0.f, 0.f, 64.f, 64.f},
                         {7u, 900.f, 600.f, 1300.f, 950.f},
                         {2u, -500.f, -500.f, 20.f, 20.f},
                         {5u, 500.f, 380.f, 500.f, 380.f}};
    for (const Box& box : boxes)
    {
        const std::vector<int> found = queryAll(grid, box.mask, box.x0, box.y0, box.x1, box.y1);
        // Ascending, and a superset of the units really inside the box.
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_LT(found[i - 1], found[i]);
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
        {
            const Point& p = points[static_cast<size_t>(i)];
            const bool inside = (box.mask & (1u << p.type)) && p.at.x >= box.x0 && p.at.x <= box.x1 &&
                                p.at.y >= box.y0 && p.at.y <= box.y1;
            if (inside)
            {
                EXPECT_TRUE(std::find(found.begin(), found.end(), i) != found.end()) << i;
            }
        }
        // Nothing of a type outside the mask.
        for (int index : found)
            EXPECT_TRUE(box.mask & (1u << points[static_cast<size_t>(index)].type));
    }
}

TEST(TargetGridTest, TheWalkStopsWhenTheVisitorHasEnough)
{
    TargetGrid grid;
    grid.reset({256.f, 256.f}, 50);
    for (int i = 0; i < 50; ++i)
        grid.add(0, {static_cast<float>((i * 37) % 256), static_cast<float>((i * 91) % 256)});
    grid.finish();
    std::vector<int> taken;
    grid.query(1u, 0.f, 0.f, 256.f, 256.f,
               [&taken](int index)
               {
                   taken.push_back(index);
                   return taken.size() < 3;
               });
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2}));
}

TEST(TargetGridTest, OddPositionsTypesAndBoxesAreSafe)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TargetGrid grid;
    // A map without a size still bins.
    grid.reset({0.f, nan}, 4);
    grid.add(0, {nan, 10.f});
    grid.add(0, {inf, -inf});
    grid.add(99, {10.f, 10.f});
    grid.add(-1, {10.f, 10.f});
    grid.finish();
    // Units of unknown types are never found; the others are, even off every cell.
    EXPECT_EQ(queryAll(grid, ~0u, -inf, -inf, inf, inf), (std::vector<int>{0, 1}));
    // A NaN or inverted box holds nothing.
    EXPECT_TRUE(queryAll(grid, ~0u, nan, 0.f, 10.f, 10.f).empty());
    EXPECT_TRUE(queryAll(grid, ~0u, 10.f, 0.f, 0.f, 10.f).empty());
}
