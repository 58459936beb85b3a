// mapshaper from npm as the peer the import's figures stand beside: a
// bench-only tool, installed once into the build tree, never part of the
// program.
#pragma once

#include <cstddef>
#include <string>

namespace kestran {

// The mapshaper program (0.6.121), installed with npm when it is not yet;
// "" with `why_not` when npm cannot fetch it.
std::string mapshaper_program(std::string& why_not);

// Runs mapshaper on the layer `source`, simplifying by Visvalingam to
// `percent` of its nodes, keeping every shape, into `out`; whether it did.
bool mapshaper_simplify(const std::string& program, const std::string& source, double percent, const std::string& out);

// The largest share of nodes (found by halving) at which every ring
// mapshaper writes of `source` fits `budget` nodes; its output is left in
// `out` at that share.
double mapshaper_fitting_share(const std::string& program, const std::string& source, std::size_t budget,
                               const std::string& out);

}  // namespace kestran
