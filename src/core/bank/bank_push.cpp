/*
 * Pushes a reference parameter set to packs one at a time. PushToBank fills a not-reached result
 * per address, then runs PushOne for each pack. PushOne reads the pack's set, builds the target
 * with TargetSet, and runs it through the parameter page's rules. It skips the write when
 * DifferingFields finds nothing to change, otherwise writes with read-back and compares the
 * read-back. Each step that ends early records its outcome and stage; PushResultText turns a
 * result into a translated summary line.
 */
#include "core/bank/bank_push.h"

#include <algorithm>
#include <optional>

#include "core/bank/pack_own_fields.h"
#include "core/parameters/parameter_page.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

std::string KeyList(const std::vector<const RegisterField*>& fields) {
  std::string out;
  for (const RegisterField* f : fields) out += (out.empty() ? "" : ", ") + std::string(f->fileKey);
  return out;
}

bool Chosen(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A read or write that did not end well ends the pack's push there.
std::optional<PushOutcome> Unfinished(const ParameterResult& job) {
  // Cancellation is checked before completion, so a cancelled job reports kCancelled, not kFailed.
  if (job.Cancelled()) return PushOutcome::kCancelled;
  if (!job.Done()) return PushOutcome::kFailed;
  return std::nullopt;
}

// Reads, merges, checks, writes and reads back one pack.
PackPushResult PushOne(const LinkSettings& link, const BankPushPlan& plan, int address, const CancelToken* cancel,
                       const ProgressFn& progress) {
  PackPushResult r;
  r.address = address;
  const auto at = static_cast<uint8_t>(address);
  ParameterSet current;
  r.job = RunParameterRead(SessionFor(BoardJobKind::kParameterRead, link), at, plan.afe, current, {cancel, progress, {}});
  // A failed read leaves stage at kRead, which PushResultText uses to pick the read message.
  if (const auto end = Unfinished(r.job)) {
    r.outcome = *end;
    return r;
  }
  ParameterSet target = TargetSet(plan.reference, current, plan.onlyKeys);
  // The page's rules, as on a single pack: a set that breaks one is not sent.
  ParameterPage page(plan.afe);
  page.ShowParameters(target);
  ParameterSet collected;
  // Collecting back through the page applies its rules and yields the set to send; the comparison
  // and the write below use this collected set, not `target`.
  const CollectResult check = page.CollectParameters(collected, plan.lang);
  if (!check.ok) {
    r.outcome = PushOutcome::kRefused;
    r.message = check.message;
    return r;
  }
  collected.reserved = current.reserved;  // never written
  r.changed = DifferingFields(current, collected);
  if (r.changed.empty()) {
    r.outcome = PushOutcome::kAlreadyEqual;
    return r;
  }
  // A cancel that came during the read or the checks stops here, before anything is written.
  if (IsCancelled(cancel)) {
    r.outcome = PushOutcome::kCancelled;
    return r;
  }
  ParameterReadBack back;
  back.progress = progress;
  // Stage moves to kWrite before the job, so a write failure is reported with the write message.
  r.stage = PushStage::kWrite;
  r.job = RunParameterWrite(SessionFor(BoardJobKind::kParameterWrite, link), at, plan.afe, collected,
                            {cancel, progress, {}}, &back);
  if (const auto end = Unfinished(r.job)) {
    r.outcome = *end;
    return r;
  }
  // The write succeeded, so the set is stored; a read-back that did not run or was cancelled
  // leaves it unverified rather than failed.
  if (!back.ran || back.result.Cancelled()) {
    r.outcome = PushOutcome::kStoredNotVerified;
    return r;
  }
  if (!back.result.Done()) {
    // A failed read-back replaces `job` with the read-back's result, so the message names that
    // transaction.
    r.stage = PushStage::kReadBack;
    r.job = back.result;
    r.outcome = PushOutcome::kFailed;
    return r;
  }
  // Fields the board read back otherwise than written; an empty list means verified.
  r.notTaken = DifferingFields(collected, back.set);
  r.outcome = r.notTaken.empty() ? PushOutcome::kVerified : PushOutcome::kDifferences;
  return r;
}

}  // namespace

std::vector<std::string> UnknownFieldKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> unknown;
  for (const auto& k : keys) {
    if (!FindFieldByKey(k)) unknown.push_back(k);
  }
  return unknown;
}

ParameterSet TargetSet(const ParameterSet& reference, const ParameterSet& pack, const std::vector<std::string>& onlyKeys) {
  ParameterSet target = pack;
  for (const RegisterField& field : RegisterMap()) {
    // With no keys chosen, every field but the pack's own comes from the reference; with keys
    // chosen, only those, the pack's own included. All others keep the pack's values.
    const bool take = onlyKeys.empty() ? !IsPackOwnField(field.fileKey) : Chosen(onlyKeys, field.fileKey);
    if (take) CopyField(reference, target, field);
  }
  return target;
}

std::vector<const RegisterField*> DifferingFields(const ParameterSet& a, const ParameterSet& b) {
  std::vector<const RegisterField*> out;
  for (const RegisterField& field : RegisterMap()) {
    if (!SameField(a, b, field)) out.push_back(&field);
  }
  return out;
}

std::vector<PackPushResult> PushToBank(const LinkSettings& link, const BankPushPlan& plan, const CancelToken* cancel,
                                       const BankPushCallbacks& callbacks) {
  std::vector<PackPushResult> results;
  for (const int address : plan.addresses) {
    PackPushResult blank;
    blank.address = address;
    results.push_back(blank);
  }
  for (size_t i = 0; i < plan.addresses.size(); ++i) {
    // Cancel is checked only between packs; the pack in progress sees it through the token.
    if (IsCancelled(cancel)) break;  // the rest stay "not reached"
    if (callbacks.packStarted) callbacks.packStarted(i, plan.addresses[i]);
    results[i] = PushOne(link, plan, plan.addresses[i], cancel, callbacks.progress);
    if (callbacks.packDone) callbacks.packDone(i, results[i]);
  }
  return results;
}

std::string PushResultText(const PackPushResult& r, Language lang) {
  switch (r.outcome) {
    case PushOutcome::kVerified:
      return TrFill("bank.push.verified", lang, {{"count", static_cast<int>(r.changed.size())}, {"keys", KeyList(r.changed)}});
    case PushOutcome::kAlreadyEqual: return std::string(Tr("bank.push.equal", lang));
    case PushOutcome::kDifferences:
      return TrFill("bank.push.not_taken", lang, {{"keys", KeyList(r.notTaken)}});
    case PushOutcome::kStoredNotVerified: return std::string(Tr("bank.push.stored_unverified", lang));
    case PushOutcome::kRefused: return TrFill("bank.push.refused", lang, {{"reason", r.message}});
    case PushOutcome::kFailed: {
      const std::string why = r.stage == PushStage::kWrite ? WriteOutcomeMessage(r.job, lang) : ReadOutcomeMessage(r.job, lang);
      const char* key = r.stage == PushStage::kRead       ? "bank.push.read_failed"
                        : r.stage == PushStage::kWrite    ? "bank.push.write_failed"
                                                          : "bank.push.readback_failed";
      return TrFill(key, lang, {{"reason", why}});
    }
    case PushOutcome::kCancelled: return std::string(Tr("bank.push.cancelled", lang));
    case PushOutcome::kNotReached: return std::string(Tr("bank.push.not_reached", lang));
  }
  return {};
}

}  // namespace mt
