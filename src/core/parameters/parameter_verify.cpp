/*
 * Compares a written set with the set read back, in two passes. Both sets are shown on a fresh
 * page for the chip and the described rows are diffed. Then each parameter word register and each
 * text register is compared directly, and the differing ones are kept as hex text.
 */
#include "core/parameters/parameter_verify.h"

#include "core/parameters/register_map.h"
#include "core/text/printf.h"

namespace mt {

std::vector<PageRow> RowsOfSet(const ParameterSet& set, Afe afe, Language lang) {
  ParameterPage page(afe);
  page.ShowParameters(set);
  return DescribePage(page, lang);
}

WriteVerification VerifyWrittenSet(const ParameterSet& written, const ParameterSet& readBack, Afe afe, Language lang) {
  WriteVerification v;
  v.notTaken = DiffRows(RowsOfSet(written, afe, lang), RowsOfSet(readBack, afe, lang));
  for (int reg = kRegParamFirst; reg <= kRegExtraLast; ++reg) {
    const auto r = static_cast<uint8_t>(reg);
    // A split register is compared through its joined wire value, so a change in either half
    // counts.
    if (IsParameterWordRegister(r) && written.WireValue(r) != readBack.WireValue(r)) {
      v.registers.push_back(Printf("0x%02X", reg));
    }
  }
  for (const auto& [t, reg] : kTextRegisters) {
    if (written.Text(t) != readBack.Text(t)) v.registers.push_back(Printf("0x%02X", reg));
  }
  return v;
}

}  // namespace mt
