#pragma once
// One parameter set brought to many packs, one pack at a time, each checked:
// the pack's set is read, the set it is to hold is made from the reference
// (every field but the pack's own, or only the fields chosen), checked by
// the parameter page's rules, written and stored only when it differs, and
// read back in the same session. A pack that fails is reported with the
// transaction and the rest go on. A cancel stops before the next pack; the
// pack being written leaves its setting mode without storing, as every
// write does.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/comm/board_job.h"
#include "core/comm/link_settings.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_set.h"
#include "core/parameters/register_map.h"
#include "core/text/language.h"

namespace mt {

enum class PushOutcome : uint8_t {
  kVerified,           // written, stored, and read back as written
  kAlreadyEqual,       // the pack held the set already: nothing written
  kDifferences,        // written and stored, but fields read back otherwise (`notTaken`)
  kStoredNotVerified,  // stored, then cancelled before the read-back
  kRefused,            // the set for this pack breaks a page rule: nothing sent (`message`)
  kFailed,             // a read or the write failed (`job` names the transaction, `stage` which)
  kCancelled,          // cancelled on this pack: it left its setting mode without storing
  kNotReached,         // cancelled before this pack
};

enum class PushStage : uint8_t { kRead, kWrite, kReadBack };

struct PackPushResult {
  int address = 0;
  PushOutcome outcome = PushOutcome::kNotReached;
  PushStage stage = PushStage::kRead;
  ParameterResult job{ParameterOutcome::kDone};
  std::vector<const RegisterField*> changed;   // fields the pack was to take
  std::vector<const RegisterField*> notTaken;  // fields read back otherwise
  std::string message;
  bool Succeeded() const { return outcome == PushOutcome::kVerified || outcome == PushOutcome::kAlreadyEqual; }
};

struct BankPushPlan {
  ParameterSet reference;
  std::vector<int> addresses;
  // Empty: every field of the reference but the pack's own. Otherwise only
  // these .fig keys (the pack's own among them when named here).
  std::vector<std::string> onlyKeys;
  Afe afe = Afe::kOz3717;
  Language lang = Language::kEnglish;
};

struct BankPushCallbacks {
  std::function<void(size_t index, int address)> packStarted;
  std::function<void(size_t index, const PackPushResult& result)> packDone;
  ProgressFn progress;  // the current pack's read and write positions (as the parameter jobs give them)
};

// The keys of `keys` that are no .fig key of the register map.
std::vector<std::string> UnknownFieldKeys(const std::vector<std::string>& keys);

// The set a pack holding `pack` is to hold after the push.
ParameterSet TargetSet(const ParameterSet& reference, const ParameterSet& pack, const std::vector<std::string>& onlyKeys);
// The fields where two sets differ, in .fig order.
std::vector<const RegisterField*> DifferingFields(const ParameterSet& a, const ParameterSet& b);

// The push over `link`: each pack through the board-job runner (a read job,
// then a write job with its read-back), one result per address in order.
std::vector<PackPushResult> PushToBank(const LinkSettings& link, const BankPushPlan& plan,
                                       const CancelToken* cancel = nullptr, const BankPushCallbacks& callbacks = {});

// The summary line of one pack's result, in `lang` (without the address).
std::string PushResultText(const PackPushResult& result, Language lang);

}  // namespace mt
