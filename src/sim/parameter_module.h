#pragma once
// The simulated board's parameter registers: what the board starts with and
// a view of its working or stored copy as a ParameterSet (for tests).
#include "core/parameters/parameter_set.h"
#include "sim/sim_bus.h"

namespace mt::sim {

// The set a fresh simulated board holds (coded bytes laid out for `afe`;
// a board without a chip-type register uses the OZ3717 layout).
ParameterSet DefaultBoardParameters(Afe afe);
// The board's parameter registers as a set: the working copy or the stored one.
ParameterSet BoardParameters(const BoardState& board, bool stored);
// Puts a set into both copies (a board that was configured and restarted).
void LoadBoardParameters(BoardState& board, const ParameterSet& set);

}  // namespace mt::sim
