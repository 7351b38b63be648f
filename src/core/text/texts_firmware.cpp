#include "core/text/catalogue.h"

namespace mt {
namespace {
constexpr TextTriple kTexts[] = {
    {"firmware.placeholder", "", "", ""},
};
}  // namespace

std::span<const TextTriple> FirmwareTexts() { return kTexts; }

}  // namespace mt
