/*
 * Holds one maintenance entry, whose three texts are all empty.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
constexpr TextTriple kTexts[] = {
    {"maintenance.placeholder", "", "", ""},
};
}  // namespace

std::span<const TextTriple> MaintenanceTexts() { return kTexts; }

}  // namespace mt
