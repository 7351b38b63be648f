/*
 * Holds the parts of the port scan shared by both systems: the natural sort order of device names,
 * the filter down to the ports that opened, and the translated message for a port that did not
 * open.
 */
#include "core/comm/port_scan.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/comm/port_address.h"
#include "core/text/catalogue.h"

namespace mt {

// Walks both names together. Where both stand at a digit run, the runs are compared as numbers;
// otherwise characters compare one by one. For ttyUSB2 against ttyUSB10 the text parts match, then
// 2 < 10, so ttyUSB2 comes first, unlike plain string order.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Only the first 18 digits of a run are converted, so stoull cannot overflow. Runs that
      // agree as numbers, such as "01" and "1", count as equal and the walk moves past both.
      const unsigned long long na = std::stoull(a.substr(i, std::min<size_t>(ei - i, 18)));
      const unsigned long long nb = std::stoull(b.substr(j, std::min<size_t>(ej - j, 18)));
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When one name runs out, the one with fewer characters left is less, so a prefix sorts first;
  // equal remainders give false both ways.
  return a.size() - i < b.size() - j;
}

std::vector<PortInfo> OpenablePorts(const std::vector<PortInfo>& all) {
  std::vector<PortInfo> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const PortInfo& p) { return p.openable; });
  return out;
}

std::string PortProblemText(const PortInfo& port, Language lang) {
  std::string text;
  switch (port.reason) {
    case OpenError::kNoPermission:
      // The hint names the device's group, or dialout when none was found, along with the command
      // that adds the user to it.
      text = std::string(Tr("port.no_permission", lang));
      text += " " + (port.ownerGroup.empty() ? std::string("dialout") : port.ownerGroup) +
              " (sudo usermod -aG " + (port.ownerGroup.empty() ? "dialout" : port.ownerGroup) + " $USER)";
      break;
    case OpenError::kBusy: text = std::string(Tr("port.busy", lang)); break;
    case OpenError::kNotFound: text = std::string(Tr("port.not_found", lang)); break;
    case OpenError::kInUseHere: text = std::string(Tr("port.in_use_here", lang)); break;
    case OpenError::kHostNotFound: text = std::string(Tr("port.host_not_found", lang)); break;
    case OpenError::kRefused: text = std::string(Tr("port.refused", lang)); break;
    case OpenError::kTimedOut: text = std::string(Tr("port.timed_out", lang)); break;
    case OpenError::kConnectionDropped: text = std::string(Tr("port.dropped", lang)); break;
    case OpenError::kNoSimulatedBoard: text = std::string(Tr("port.no_sim", lang)); break;
    case OpenError::kBadPortText: {
      PortAddress address;
      // The stored path is parsed again to say what is wrong with it; if it parses after all, the
      // general bad-text message is shown.
      const PortTextError error = ParsePortText(port.path, address);
      text = error == PortTextError::kNone ? std::string(Tr("port.bad_text", lang))
                                           : PortTextProblem(error, port.path, lang);
      break;
    }
    // Every other reason, kNone included, gets the general cannot-open message.
    default: text = std::string(Tr("port.cannot_open", lang)); break;
  }
  return text;
}

}  // namespace mt
