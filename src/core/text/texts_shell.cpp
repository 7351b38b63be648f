#include "core/text/catalogue.h"

namespace mt {
namespace {
constexpr TextTriple kTexts[] = {
    {"shell.placeholder", "", "", ""},
};
}  // namespace

std::span<const TextTriple> ShellTexts() { return kTexts; }

}  // namespace mt
