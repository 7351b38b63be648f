/*
 * Holds one parameter entry, whose three texts are all empty.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
constexpr TextTriple kTexts[] = {
    {"parameter.placeholder", "", "", ""},
};
}  // namespace

std::span<const TextTriple> ParameterTexts() { return kTexts; }

}  // namespace mt
