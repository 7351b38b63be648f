#pragma once
// Verify after write: the set read back from the board after a write is
// compared with the set written, field by field as the page shows them, and
// register by register for what the page does not carry (bits of a coded
// byte, the register the page always stores as 0, the texts). A field the
// board did not take (a value it clamps, a register it does not keep) shows
// up here instead of passing as written.
#include <string>
#include <vector>

#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_set.h"
#include "core/text/language.h"

namespace mt {

struct WriteVerification {
  std::vector<RowDifference> notTaken;  // before: as written, after: as the board holds it
  std::vector<std::string> registers;   // registers that differ ("0x2E", "0xA0"), in register order
  bool Clean() const { return notTaken.empty() && registers.empty(); }
};

// `afe` picks the chip's coded lists; labels are in `lang`.
WriteVerification VerifyWrittenSet(const ParameterSet& written, const ParameterSet& readBack, Afe afe, Language lang);

// The page rows of a set (the fields as the page would show them).
std::vector<PageRow> RowsOfSet(const ParameterSet& set, Afe afe, Language lang);

}  // namespace mt
