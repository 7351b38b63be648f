/*
 * Reads the parameter sets of the packs named by the address source on a JobRunner, keeps those
 * that read in sets_, and shows them beside a reference chosen in the combo box: item 0 is the
 * loaded file, item 1 + i is sets_[i]. Refill rebuilds the whole table after every read, change of
 * reference, filter or language. Push shows PushPreview's per-pack changes and asks; PushNow then
 * runs PushToBank with the selected keys and adds a summary line as each pack finishes. Reading
 * and pushing share one runner, and each entry point returns early while a job runs.
 */
#include "app/parameters/bank_params_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/parameters/field_widgets.h"
#include "app/shell/file_filter.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/bank/pack_own_fields.h"
#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_ops.h"
#include "core/text/fill.h"

namespace mt::gui {
namespace {

// Background of a pack cell whose text differs from the reference.
const QColor kDiffering(255, 214, 153);

// Carries the read job's result to its finish callback: the sets that read completely, and the
// address and result of each pack that did not.
struct ReadOutcome {
  std::vector<BankPackSet> sets;
  std::vector<std::pair<int, ParameterResult>> failed;
};

// One pack's line of the push summary, in whichever language is shown.
std::function<std::string(Language)> PackLine(const PackPushResult& r) {
  // r is captured by value, so the line can be rewritten in another language after the push result
  // it came from is gone.
  return [r](Language l) { return TrFill("cli.bank.pack_line", l, {{"address", r.address}, {"result", PushResultText(r, l)}}); };
}

}  // namespace

BankParamsPanel::BankParamsPanel(TargetSource target, QWidget* parent) : QWidget(parent), target_(std::move(target)) {
  runner_ = new JobRunner(this);
  read_ = new QPushButton(this);
  read_->setObjectName("bankReadSets");
  referenceCaption_ = new QLabel(this);
  reference_ = new QComboBox(this);
  reference_->setObjectName("bankReference");
  reference_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  loadFile_ = new QPushButton(this);
  onlyDiffering_ = new QCheckBox(this);
  push_ = new QPushButton(this);
  push_->setObjectName("bankPush");
  cancel_ = new QPushButton(this);
  cancel_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setMaximumWidth(200);
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  table_ = new QTableWidget(this);
  table_->setObjectName("bankParams");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // MultiSelection lets each click toggle one row; the selected, visible rows become the keys that
  // ChosenKeys hands to a push.
  table_->setSelectionMode(QAbstractItemView::MultiSelection);
  table_->verticalHeader()->hide();

  auto* row = new QHBoxLayout;
  row->addWidget(read_);
  row->addSpacing(12);
  row->addWidget(referenceCaption_);
  row->addWidget(reference_);
  row->addWidget(loadFile_);
  row->addWidget(onlyDiffering_);
  row->addStretch();
  row->addWidget(push_);
  row->addWidget(cancel_);
  row->addWidget(progress_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(row);
  layout->addWidget(table_, 1);
  layout->addWidget(summary_);

  connect(read_, &QPushButton::clicked, this, &BankParamsPanel::ReadSets);
  // A cancelled dialog returns an empty path, which leaves the reference as it was.
  connect(loadFile_, &QPushButton::clicked, this, [this] {
    const QString filter = QtFileFilter(Tr("param.file.filter", lang_));
    const QString path = QFileDialog::getOpenFileName(this, QString(), QDir::homePath(), filter);
    if (!path.isEmpty()) LoadReference(path);
  });
  // Any change of reference or of the filter rebuilds the whole table.
  connect(reference_, &QComboBox::currentIndexChanged, this, [this](int) { Refill(); });
  connect(onlyDiffering_, &QCheckBox::toggled, this, [this](bool) { Refill(); });
  connect(push_, &QPushButton::clicked, this, &BankParamsPanel::Push);
  connect(cancel_, &QPushButton::clicked, this, &BankParamsPanel::CancelPush);
  Relabel(lang_);
}

void BankParamsPanel::Relabel(Language lang) {
  lang_ = lang;
  read_->setText(T("bank.params.read", lang));
  referenceCaption_->setText(T("bank.params.reference", lang));
  loadFile_->setText(T("bank.params.load_file", lang));
  onlyDiffering_->setText(T("bank.params.only_differing", lang));
  push_->setText(T("bank.params.push", lang));
  cancel_->setText(T("bank.params.cancel", lang));
  // The combo names, the summary and the table all hold language-dependent text, so each is
  // rewritten here from stored state.
  NameReferences();
  ShowSummary();
  Refill();
}

void BankParamsPanel::SetSummary(std::vector<SummaryLine> lines) {
  summaryLines_ = std::move(lines);
  ShowSummary();
}

void BankParamsPanel::AddSummaryLine(SummaryLine line) {
  summaryLines_.push_back(std::move(line));
  ShowSummary();
}

void BankParamsPanel::ShowSummary() {
  QStringList lines;
  for (const SummaryLine& line : summaryLines_) lines << Qs(line(lang_));
  summary_->setText(lines.join("\n"));
}

void BankParamsPanel::NameReferences() {
  // Item 0 exists only after a read or a file load; the loop stops at whichever runs out first,
  // the read sets or the combo's pack items.
  if (reference_->count() == 0) return;
  reference_->setItemText(0, fileReference_ ? QFileInfo(fileName_).fileName() : T("bank.params.no_file", lang_));
  for (size_t i = 0; i < sets_.size() && static_cast<int>(i) + 1 < reference_->count(); ++i)
    reference_->setItemText(static_cast<int>(i) + 1, Qs(TrFill("bank.heading.pack", lang_, {{"address", sets_[i].address}})));
}

void BankParamsPanel::ReadSets() {
  // Ignored while any job runs or before SetAddressSource has been called.
  if (runner_->IsRunning() || !addresses_) return;
  const std::vector<int> addresses = addresses_();
  if (addresses.empty()) {
    SetSummary({[](Language l) { return std::string(Tr("bank.params.no_addresses", l)); }});
    return;
  }
  const BoardTarget target = target_();
  // Kept so that Refill formats every field for the same front end the sets were read with.
  afe_ = target.afe;
  read_->setEnabled(false);
  push_->setEnabled(false);
  progress_->setValue(0);
  SetSummary({[](Language l) { return std::string(Tr("bank.params.reading", l)); }});
  QPointer<BankParamsPanel> self(this);
  runner_->Start(
      [target, addresses, self](JobContext& ctx) {
        ReadOutcome out;
        for (size_t i = 0; i < addresses.size(); ++i) {
          if (ctx.IsCancelled()) break;
          BankPackSet p{addresses[i], {}};
          // Each pack gets an equal share of 0..100 by integer division. With 3 packs, pack 1 has
          // base 33 and span 33, so its read runs the bar from 33 to 66, and the last pack ends at
          // 99 until the finish sets 100.
          const int base = static_cast<int>(i * 100 / addresses.size());
          const int span = static_cast<int>(100 / addresses.size());
          JobHooks hooks{&ctx.Cancel(),
                         [&ctx, base, span](int position) {
                           ctx.ReportProgress(base + std::min(position, kReadLastPosition) * span / kReadLastPosition);
                         },
                         {}};
          const ParameterResult r = RunParameterRead(SessionFor(BoardJobKind::kParameterRead, target.link),
                                                     static_cast<uint8_t>(p.address), target.afe, p.set, hooks);
          // Only complete reads become table columns and push targets; a failed pack appears only
          // in the summary.
          if (r.Done()) out.sets.push_back(std::move(p));
          else out.failed.emplace_back(p.address, r);
        }
        return out;
      },
      [this](ReadOutcome out) {
        read_->setEnabled(true);
        push_->setEnabled(true);
        progress_->setValue(100);
        // Replaces the previous sets entirely; a read where every pack fails leaves only the field
        // and reference columns.
        sets_ = std::move(out.sets);
        std::vector<SummaryLine> lines;
        lines.push_back([count = static_cast<int>(sets_.size())](Language l) {
          return TrFill("bank.params.read_done", l, {{"count", count}});
        });
        for (const auto& [address, result] : out.failed) {
          lines.push_back([address = address, result = result](Language l) {
            return TrFill("cli.bank.pack_line", l,
                          {{"address", address},
                           {"result", TrFill("cli.bank.read_failed", l, {{"reason", ReadOutcomeMessage(result, l)}})}});
          });
        }
        SetSummary(std::move(lines));
        const int keep = reference_->currentIndex();
        // Signals are blocked so that clear and addItem do not run Refill on a half-built list;
        // Refill runs once at the end.
        reference_->blockSignals(true);
        reference_->clear();
        reference_->addItem(fileReference_ ? QFileInfo(fileName_).fileName() : T("bank.params.no_file", lang_));
        for (const auto& p : sets_) reference_->addItem(Qs(TrFill("bank.heading.pack", lang_, {{"address", p.address}})));
        // Keeps the old index if it still fits, else the file when one is loaded or no pack read,
        // else the first pack. Example: index 3 before and 2 packs now (count 3) with no file
        // gives 1.
        reference_->setCurrentIndex(keep >= 0 && keep < reference_->count() ? keep : (fileReference_ || sets_.empty() ? 0 : 1));
        reference_->blockSignals(false);
        Refill();
        emit SetsRead();
      });
  // UniqueConnection stops each new job from adding another copy of the same progress connection.
  connect(runner_, &JobRunner::Progress, progress_, &QProgressBar::setValue, Qt::UniqueConnection);
}

bool BankParamsPanel::LoadReference(const QString& path) {
  ParameterSet set;
  FileReport report;
  const FileStatus status = ReadParameterFile(path.toStdString(), set, &report);
  // On an unreadable or incomplete file the summary names the reason and the previous reference
  // stays chosen.
  if (status != FileStatus::kOk) {
    SetSummary({[status, path = path.toStdString()](Language l) { return FileStatusMessage(status, l) + ": " + path; }});
    return false;
  }
  if (!LoadedCompletely(report)) {
    SetSummary({[path = path.toStdString(), keys = IncompleteKeys(report)](Language l) {
      return IncompleteFileMessage(path, keys, l);
    }});
    return false;
  }
  fileReference_ = set;
  fileName_ = path;
  // Before any read the combo is empty, so item 0 is created here for the file.
  if (reference_->count() == 0) reference_->addItem(QString());
  reference_->setItemText(0, QFileInfo(path).fileName());
  reference_->setCurrentIndex(0);
  // Refill is called directly because setting an index that is already 0 emits no change signal.
  Refill();
  return true;
}

void BankParamsPanel::ChooseReference(int index) { reference_->setCurrentIndex(index); }

const ParameterSet* BankParamsPanel::ReferenceSet() const {
  const int index = reference_->currentIndex();
  // Index 0 without a loaded file, and -1 on an empty combo, both give no reference.
  if (index == 0) return fileReference_ ? &*fileReference_ : nullptr;
  if (index >= 1 && static_cast<size_t>(index - 1) < sets_.size()) return &sets_[static_cast<size_t>(index - 1)].set;
  return nullptr;
}

void BankParamsPanel::Refill() {
  const ParameterSet* ref = ReferenceSet();
  QStringList headings = {T("bank.heading.field", lang_), T("bank.heading.reference", lang_)};
  for (const auto& p : sets_) headings << Qs(TrFill("bank.heading.pack", lang_, {{"address", p.address}}));
  table_->clear();
  table_->setColumnCount(static_cast<int>(headings.size()));
  table_->setHorizontalHeaderLabels(headings);
  if (!ref && sets_.empty()) {
    table_->setRowCount(0);
    return;
  }
  // Without a reference nothing is diffed or marked, and column 1 gets one blank text per field.
  const BankDiff diff = ref ? DiffBank(*ref, sets_, true) : BankDiff{};
  const auto map = RegisterMap();
  const std::vector<std::string> refTexts = ref ? FieldTexts(*ref, afe_, lang_) : std::vector<std::string>(map.size());
  std::vector<std::vector<std::string>> texts;
  for (const auto& p : sets_) texts.push_back(FieldTexts(p.set, afe_, lang_));
  table_->setRowCount(static_cast<int>(map.size()));
  for (size_t f = 0; f < map.size(); ++f) {
    const int row = static_cast<int>(f);
    // Row f is register map entry f; ChosenKeys relies on this order to turn selected rows back
    // into file keys.
    auto* key = new QTableWidgetItem(FieldText(FieldLabel(map[f], lang_), map[f].fileKey));
    key->setData(Qt::UserRole, QString::fromLatin1(map[f].fileKey));
    if (IsPackOwnField(map[f].fileKey)) key->setToolTip(T("bank.params.own_field", lang_));
    table_->setItem(row, 0, key);
    table_->setItem(row, 1, new QTableWidgetItem(Qs(refTexts[f])));
    bool any = false;
    for (size_t p = 0; p < sets_.size(); ++p) {
      auto* cell = new QTableWidgetItem(Qs(texts[p][f]));
      const bool differs = ref && diff.rows[f].differs[p];
      if (differs) {
        cell->setBackground(kDiffering);
        QFont bold = cell->font();
        bold.setBold(true);
        cell->setFont(bold);
        any = true;
      }
      table_->setItem(row, static_cast<int>(p) + 2, cell);
    }
    // With the filter on, a row is hidden unless some pack differs; with no reference nothing
    // differs, so every row is hidden.
    table_->setRowHidden(row, onlyDiffering_->isChecked() && !any);
  }
  table_->resizeColumnsToContents();
}

std::vector<std::string> BankParamsPanel::ChosenKeys() const {
  std::vector<std::string> keys;
  const auto map = RegisterMap();
  for (int row = 0; row < table_->rowCount(); ++row) {
    QTableWidgetItem* key = table_->item(row, 0);
    // A selected row that the filter hides is left out, so the filter also narrows what a push
    // writes.
    if (key && key->isSelected() && !table_->isRowHidden(row)) keys.push_back(map[static_cast<size_t>(row)].fileKey);
  }
  return keys;
}

std::vector<std::pair<int, std::vector<const RegisterField*>>> BankParamsPanel::PushPreview() const {
  std::vector<std::pair<int, std::vector<const RegisterField*>>> preview;
  const ParameterSet* ref = ReferenceSet();
  if (!ref) return preview;
  const auto keys = ChosenKeys();
  // For each read pack, the fields where the set built from the reference and the chosen keys
  // differs from what that pack now holds.
  for (const auto& p : sets_) preview.emplace_back(p.address, DifferingFields(p.set, TargetSet(*ref, p.set, keys)));
  return preview;
}

void BankParamsPanel::Push() {
  if (runner_->IsRunning()) return;
  // Without a reference or any read pack there is nothing to compare or send.
  if (!ReferenceSet() || sets_.empty()) {
    SetSummary({[](Language l) { return std::string(Tr("bank.params.nothing_to_push", l)); }});
    return;
  }
  QStringList lines;
  for (const auto& [address, fields] : PushPreview()) {
    std::string names;
    for (const RegisterField* f : fields) names += (names.empty() ? "" : ", ") + std::string(f->fileKey);
    lines << Qs(TrFill("cli.bank.pack_line", lang_,
                       {{"address", address},
                        {"result", fields.empty() ? std::string(Tr("bank.push.equal", lang_))
                                                  : TrFill("bank.params.will_change", lang_, {{"keys", names}})}}));
  }
  // Declining leaves the panel and the packs untouched.
  if (!AskQuestion(this, T("bank.params.push_title", lang_), lines.join("\n"))) return;
  PushNow();
}

void BankParamsPanel::PushNow() {
  const ParameterSet* ref = ReferenceSet();
  // Checked again because PushNow is public and can be called without going through Push.
  if (runner_->IsRunning() || !ref) return;
  const BoardTarget target = target_();
  BankPushPlan plan;
  plan.reference = *ref;
  for (const auto& p : sets_) plan.addresses.push_back(p.address);
  plan.onlyKeys = ChosenKeys();
  plan.afe = target.afe;
  plan.lang = lang_;
  push_->setEnabled(false);
  read_->setEnabled(false);
  cancel_->setEnabled(true);
  progress_->setValue(0);
  // Emptied so that per-pack lines can be appended as packs finish.
  SetSummary({});
  QPointer<BankParamsPanel> self(this);
  runner_->Start(
      [link = target.link, plan, self](JobContext& ctx) {
        BankPushCallbacks callbacks;
        const size_t packs = plan.addresses.size();
        size_t current = 0;
        // Both callbacks capture ctx and current by reference; they are used only inside
        // PushToBank, while the job lambda's frame is still alive. With 4 packs, starting index 2
        // reports 50.
        callbacks.packStarted = [&](size_t index, int) {
          current = index;
          ctx.ReportProgress(static_cast<int>(index * 100 / packs));
        };
        callbacks.packDone = [&](size_t, const PackPushResult& r) {
          // The line is posted through self, so it is dropped if the panel no longer exists.
          ctx.Post([self, r] {
            if (self) self->AddSummaryLine(PackLine(r));
          });
        };
        (void)current;
        return PushToBank(link, plan, &ctx.Cancel(), callbacks);
      },
      [this](std::vector<PackPushResult> results) {
        lastPush_ = std::move(results);
        // Packs the cancel did not reach.
        for (const auto& r : lastPush_) {
          // Only kNotReached results are added here; lines for the other packs come from packDone.
          if (r.outcome != PushOutcome::kNotReached) continue;
          AddSummaryLine(PackLine(r));
        }
        int good = 0;
        // good counts the packs whose result reports success, for the final good-of-total line.
        for (const auto& r : lastPush_) good += r.Succeeded() ? 1 : 0;
        AddSummaryLine([good, total = static_cast<int>(lastPush_.size())](Language l) {
          return TrFill("cli.bank.summary", l, {{"good", good}, {"total", total}});
        });
        progress_->setValue(100);
        push_->setEnabled(true);
        read_->setEnabled(true);
        cancel_->setEnabled(false);
        emit PushEnded();
      });
  connect(runner_, &JobRunner::Progress, progress_, &QProgressBar::setValue, Qt::UniqueConnection);
}

// Cancels whatever the shared runner is running, which can also be a read.
void BankParamsPanel::CancelPush() { runner_->Cancel(); }

}  // namespace mt::gui
