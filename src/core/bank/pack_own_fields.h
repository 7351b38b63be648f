#pragma once
// The fields of a parameter set that belong to one pack and not to a bank:
// who made it, what it is called, its serial number and bar code, when it
// was made, and how many cycles it has run. A set pushed to many packs never
// carries them unless the technician names them one by one. Held once, as
// a table of .fig keys; every field's raw value compared and copied here.
#include <span>
#include <string>
#include <string_view>

#include "core/parameters/parameter_set.h"
#include "core/parameters/register_map.h"

namespace mt {

// The .fig keys of the pack's own fields, in .fig order.
std::span<const char* const> PackOwnFieldKeys();
bool IsPackOwnField(std::string_view fileKey);

// Whether two sets hold the same raw value in one field of the register map
// (a word, one half of a split register, or a whole text).
bool SameField(const ParameterSet& a, const ParameterSet& b, const RegisterField& field);
// Copies one field's raw value from `from` into `to`.
void CopyField(const ParameterSet& from, ParameterSet& to, const RegisterField& field);

}  // namespace mt
