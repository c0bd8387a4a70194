#pragma once
// tdsim's picture of a series of runs: on the left the distribution of stars (survival: of the wave reached),
// on the right the lives at the end of each wave over the runs that reached it: the median as a line, the
// middle half of the runs as a dark band and the whole spread as a light band, each named where it is drawn.
// Written as PNG (the project's own raster and font) or SVG, by the file's extension.

#include "Options.h"
#include "Sim.h"

#include <string>
#include <vector>

namespace tdsim
{

// False with a reason when the file cannot be written.
bool writePlot(const std::string& path, const Options& options, const std::vector<RunResult>& runs,
               std::string& error);

} // namespace tdsim
