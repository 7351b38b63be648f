/*
 * Implements the parameter page: grouped edits, lists and switches bound to a page model, with
 * commands to read, write, save, open and compare files. PullFromControls and PushToControls keep
 * controls and model in step, and pushing_ mutes change handlers meanwhile. A baseline model marks
 * controls that differ from it. pending_ marks controls an incomplete file left unset and blocks
 * writing until each is touched. Reads run on a JobRunner to show, to precede a write or to
 * compare a file. The last read set and its target decide whether a write is diffed first.
 */
#include "app/parameters/parameter_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <utility>

#include "app/controls/column_flow.h"
#include "app/parameters/alarm_panel.h"
#include "app/parameters/field_widgets.h"
#include "app/parameters/parameter_diff_dialog.h"
#include "app/parameters/parameter_write_dialog.h"
#include "app/shell/file_filter.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/parameters/parameter_verify.h"
#include "core/text/fill.h"
#include "core/text/units.h"

namespace mt::gui {
namespace {

// The groups of the page and the fields in each, row by row. Rows of the
// basic protection group carry a threshold, its release and its delay.
constexpr const char* kBasicRows[][3] = {
    {"CellOverVoltage", "CellOVRelease", "CellOVDelay"},
    {"CellUnderVoltage", "CellUVRelease", "CellUVDelay"},
    {"PackOverVoltage", "PackOVRelease", "PackOVDelay"},
    {"PackUnderVoltage", "PackUVRelease", "PackUVDelay"},
    {"ChgOverTemp", "ChgOTRelease", "ChgOTDelay"},
    {"ChgLowTemp", "ChgUTRelease", "ChgUTDelay"},
    {"DisOverTemp", "DsgOTRelease", "DsgOTDelay"},
    {"DisLowTemp", "DsgUTRelease", "DsgUTDelay"},
    {"OverChargeCurrent", "ChgOCRDelay", "ChgOCDelay"},
    {"OverDisCurrent", "DsgOCRDelay", "DsgOCDelay"},
    {"AIROT", "Airot_r", "AIROT_T"},
    {"AIRuT", "Airut_r", "AIRuT_T"},
    {"PCBOT", "PCBot_r", "PCBOT_T"},
};
// Advanced protection: a list (by its key) or an edit (by its file key).
constexpr const char* kAdvancedRows[] = {"DSGOCP2", "OCP2Delay", "ShortCircuit", "SCtDelay", "HardCellOverVoltage",
                                         "OVPdelay", "HardCellUnderVoltage", "UVPdelay", "SCReleaseTime"};
constexpr const char* kBalanceRows[] = {"BalanceStartVoltage", "BalanceWindow"};
// "PackNum" is the cell-count list; "ManufactureDate" the three date edits.
constexpr const char* kOtherRows[] = {"SenseResistor", "PackNum",    "CycleCount",      "SerialNumber",
                                      "ManufacturerName", "DeviceName", "ManufactureDate", "BarCode"};
constexpr const char* kCapacityRows[] = {"DesignCapacity", "CycleCapacity", "FullChargeVol",   "ChargeEndVol",
                                         "DischargingRate", "VoltageCap80", "VoltageCap60",    "VoltageCap40",
                                         "VoltageCap20",   "fet_ctrl_time_set", "led_disp_time_set"};

// A key counts as identity text only when the register table has it with the text unit code. Keys
// missing from the table are treated as non-text.
bool IsIdentityText(std::string_view key) {
  const RegisterField* f = FindFieldByKey(key);
  return f && f->code == UnitCode::kText;
}

// Identity texts are single bytes on the board; they go through Latin-1 so
// every byte the board holds comes back as it was.
std::string EditText(std::string_view key, const QLineEdit* edit) {
  if (IsIdentityText(key)) return edit->text().toLatin1().toStdString();
  return edit->text().toStdString();
}

// The inverse of EditText: identity texts come back byte for byte through Latin-1, other values
// through Qs.
QString ToEditText(std::string_view key, const std::string& text) {
  if (IsIdentityText(key)) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return Qs(text);
}

// Marks a control with two dynamic properties and a palette tint, and pending takes its own colour
// over edited. The early return skips palette work when neither flag changed, which matters since
// UpdateMarks calls this for every control on each change. Both flags false restores the default
// palette.
void SetMark(QWidget* w, bool edited, bool pending) {
  const bool wasEdited = w->property("edited").toBool();
  const bool wasPending = w->property("pending").toBool();
  if (wasEdited == edited && wasPending == pending) return;
  w->setProperty("edited", edited);
  w->setProperty("pending", pending);
  if (!edited && !pending) {
    w->setPalette(QPalette());
    w->setAutoFillBackground(false);
    return;
  }
  QPalette p = w->palette();
  const QColor color = pending ? QColor(0xff, 0xd0, 0xcc) : QColor(0xff, 0xf1, 0xb8);
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Button, color);
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  // Check boxes also get autoFillBackground so the Window colour is painted behind them. The reset
  // path turns it off again.
  if (qobject_cast<QCheckBox*>(w)) w->setAutoFillBackground(true);
}

// Opens a file dialog in the home folder with the suggested name. The "fig" suffix is added when a
// typed name has none. Cancelling, or accepting with no file selected, returns an empty string,
// which each caller treats as doing nothing.
QString AskFile(QWidget* parent, bool save, const QString& suggestedName, Language lang) {
  const QString filter = QtFileFilter(Tr("param.file.filter", lang));
  QFileDialog dialog(parent, QString(), QDir::home().filePath(suggestedName), filter);
  dialog.setDefaultSuffix("fig");
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

ParameterPage::ParameterPage(std::function<BoardTarget()> target, QWidget* parent)
    : QWidget(parent),
      target_(std::move(target)),
      model_(kAfeOz3717),
      baseline_(kAfeOz3717),
      runner_(std::make_unique<JobRunner>(this)),
      chooseFile_([this](QWidget* owner, bool save, const QString& suggestedName) {
        // lang_ is read when the chooser runs, not when it is made, so the dialog's filter follows
        // the page's current language.
        return AskFile(owner, save, suggestedName, lang_);
      }) {
  // Order matters here. Controls must exist before the model is pushed into them, and the baseline
  // is taken from those controls. Relabel needs the label and group lists BuildControls fills, and
  // it also refills the chip-dependent lists.
  BuildControls();
  PushToControls();
  SetBaseline();
  Relabel(kLangSimplified);
  SetButtonsEnabled(true);
  connect(runner_.get(), &JobRunner::Progress, this,
          [this](int position) {
            // Worker positions are clamped into the bar's range before showing, so a position of
            // -5 shows as 0.
            progress_->setValue(std::clamp(position, 0, progress_->maximum()));
            ShowProgressValue();
          });
}

// Resetting in the destructor body ends the runner while the page's members and child widgets
// still exist, instead of at member destruction.
ParameterPage::~ParameterPage() {
  // A running read ends (the board leaves its setting mode) before the page goes.
  runner_.reset();
}

// The group has no parent until the flow takes it. It is recorded with its title key so Relabel
// can retitle it.
QGroupBox* ParameterPage::NewGroup(const char* titleKey) {
  auto* group = new QGroupBox;
  groups_.emplace_back(group, titleKey);
  return group;
}

// Puts one label in grid column column*3 and its field in column*3+1, with a unit spanning into
// column*3+2. A key with a list becomes a combo box, "ManufactureDate" becomes three edits, and
// any other key becomes a text or number edit. The label's text key is recorded for Relabel; a
// list replaces it with its own label key.
void ParameterPage::AddEditRow(QGridLayout* grid, int row, int column, const char* key) {
  const RegisterField* f = FindFieldByKey(key);
  auto* label = new QLabel;
  labels_.emplace_back(label, "param.label." + std::string(key));
  QWidget* field = nullptr;
  QString unit;
  if (const PageListInfo* l = FindListByKey(key)) {
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumContentsLength(5);
    // Lists are registered by their list value rather than their key, so lookups by key go through
    // FindListByKey.
    lists_[l->list] = combo;
    labels_.back().second = l->labelKey;
    field = combo;
    unit = QString::fromUtf8(l->unit);
  } else if (std::string_view(key) == "ManufactureDate") {
    auto* date = new QWidget;
    auto* parts = new QHBoxLayout(date);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(2);
    int part = 0;
    // The year edit is wider than month and day. Each part is registered under its own key, so the
    // model sees three separate texts, and dashes go only between parts.
    for (const char* dateKey : {kYearKey, kMonthKey, kDayKey}) {
      auto* edit = new QLineEdit;
      edit->setObjectName(dateKey);
      edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(part == 0 ? "00000" : "0000") + 12);
      edits_[dateKey] = edit;
      if (part++ > 0) parts->addWidget(new QLabel("-"));
      parts->addWidget(edit);
    }
    parts->addStretch(1);
    field = date;
  } else {
    // A key with no register field gets a number edit and no unit.
    QLineEdit* edit = f && f->code == UnitCode::kText ? NewTextEdit(nullptr) : NewNumberEdit(nullptr);
    edit->setObjectName(key);
    edits_[key] = edit;
    field = edit;
    unit = f ? QString::fromUtf8(f->unit) : QString();
  }
  grid->addWidget(label, row, column * 3);
  if (unit.isEmpty()) {
    grid->addWidget(field, row, column * 3 + 1);
    return;
  }
  // A field with a unit keeps its own width and its unit follows it, not
  // the column's widest field (a name or the cell-count list further down).
  auto* withUnit = new QWidget;
  auto* parts = new QHBoxLayout(withUnit);
  parts->setContentsMargins(0, 0, 0, 0);
  // Using the grid's spacing keeps the gap between a field and its unit equal to the gaps between
  // columns.
  parts->setSpacing(grid->horizontalSpacing());
  parts->addWidget(field);
  parts->addWidget(new QLabel(unit));
  parts->addStretch(1);
  grid->addWidget(withUnit, row, column * 3 + 1, 1, 2);
}

// Creates every group in flow order, then the command column, the progress column, the notice and
// the scroll area, and finally connects each control's signals. It must run once before anything
// reads edits_, lists_ or checks_.
void ParameterPage::BuildControls() {
  auto newGrid = [](QGroupBox* group) {
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    grid->setHorizontalSpacing(4);
    grid->setContentsMargins(6, 4, 6, 4);
    return grid;
  };

  flow_ = new ColumnFlow;
  QGroupBox* basic = NewGroup("param.group.basic");
  QGridLayout* grid = newGrid(basic);
  for (int r = 0; r < static_cast<int>(std::size(kBasicRows)); ++r) {
    // Each basic row puts threshold, release and delay into three column triples.
    for (int c = 0; c < 3; ++c) AddEditRow(grid, r, c, kBasicRows[r][c]);
  }
  // Column c*3+2 only receives units spilling over from fields. A minimum of twice the spacing
  // keeps the triples apart even when a triple has no units.
  for (int c = 0; c < 3; ++c) grid->setColumnMinimumWidth(c * 3 + 2, grid->horizontalSpacing() * 2);
  flow_->AddWidget(basic);

  QGroupBox* function = NewGroup("param.group.function");
  grid = newGrid(function);
  int n = 0;
  // Switches are laid out three per row in FunctionBits order, so the fourth (n = 3) lands in row
  // 1, column 0. The extra switch after them takes the next cell. It is not in FunctionBits, so
  // ClearPending treats it on its own.
  for (const FunctionBit& b : FunctionBits()) {
    auto* box = new QCheckBox(b.text);
    box->setObjectName(b.text);
    checks_[b.text] = box;
    grid->addWidget(box, n / 3, n % 3);
    ++n;
  }
  auto* doubleOcSc = new QCheckBox(kDoubleOcScText);
  doubleOcSc->setObjectName(kDoubleOcScText);
  checks_[kDoubleOcScText] = doubleOcSc;
  grid->addWidget(doubleOcSc, n / 3, n % 3);
  flow_->AddWidget(function);

  // The groups that are one column of fields, in the order they flow.
  const std::pair<const char*, std::span<const char* const>> columnGroups[] = {
      {"param.group.advanced", kAdvancedRows},
      {"param.group.balance", kBalanceRows},
      {"param.group.other", kOtherRows},
      {"param.group.capacity", kCapacityRows},
  };
  for (const auto& [title, keys] : columnGroups) {
    QGroupBox* group = NewGroup(title);
    grid = newGrid(group);
    for (size_t r = 0; r < keys.size(); ++r) AddEditRow(grid, static_cast<int>(r), 0, keys[r]);
    flow_->AddWidget(group);
  }

  QGroupBox* alarm = NewGroup("param.group.alarm");
  auto* alarmLayout = new QVBoxLayout(alarm);
  alarmLayout->setContentsMargins(6, 4, 6, 4);
  alarms_ = new AlarmPanel;
  alarmLayout->addWidget(alarms_);
  // The alarm panel's edits are registered in edits_. Pulls, pushes, marks and pending therefore
  // treat them like the page's own edits.
  for (const auto& [key, edit] : alarms_->Edits()) edits_[key] = edit;
  flow_->AddWidget(alarm);

  scroll_ = new QScrollArea;
  scroll_->setWidget(flow_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The filter catches the scroll area's resize and show events to reflow the groups into columns.
  scroll_->installEventFilter(this);

  // The commands down the left edge, the read bar beside them.
  read_ = new QPushButton;
  write_ = new QPushButton;
  save_ = new QPushButton;
  open_ = new QPushButton;
  compare_ = new QPushButton;
  revert_ = new QPushButton;
  verify_ = new QCheckBox;
  verify_->setChecked(true);
  editedCount_ = new QLabel;
  editedCount_->setWordWrap(true);
  auto* commands = new QVBoxLayout;
  for (QPushButton* b : {read_, write_, save_, open_}) {
    // autoDefault stays off so Enter never clicks a command; keyPressEvent swallows Enter as well.
    b->setAutoDefault(false);
    commands->addWidget(b);
  }
  commands->addSpacing(12);
  for (QPushButton* b : {compare_, revert_}) {
    b->setAutoDefault(false);
    commands->addWidget(b);
  }
  commands->addWidget(verify_);
  commands->addWidget(editedCount_);
  commands->addStretch(1);
  // The read's progress: a vertical bar under its caption and its figure.
  progress_ = new QProgressBar;
  progress_->setOrientation(Qt::Vertical);
  // StartRead resets range and value again before each read.
  progress_->setRange(0, kReadProgressRange);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progressCaption_ = new QLabel;
  progressCaption_->setAlignment(Qt::AlignHCenter);
  progressValue_ = new QLabel;
  progressValue_->setAlignment(Qt::AlignHCenter);
  // The label is at least as wide as "100 %", so the layout does not shift as the figure grows.
  progressValue_->setMinimumWidth(progressValue_->fontMetrics().horizontalAdvance("100 %"));
  auto* progressColumn = new QVBoxLayout;
  progressColumn->setSpacing(2);
  progressColumn->addWidget(progressCaption_);
  progressColumn->addWidget(progressValue_);
  progressColumn->addWidget(progress_, 1, Qt::AlignHCenter);

  notice_ = new QLabel;
  notice_->setWordWrap(true);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice_->setStyleSheet("background: #fff1b8; padding: 3px 6px; border-radius: 3px;");
  notice_->hide();
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(notice_);
  right->addWidget(scroll_, 1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(commands);
  layout->addLayout(progressColumn);
  layout->addLayout(right, 1);

  connect(read_, &QPushButton::clicked, this, &ParameterPage::Read);
  connect(write_, &QPushButton::clicked, this, &ParameterPage::Write);
  connect(save_, &QPushButton::clicked, this, &ParameterPage::SaveFile);
  connect(open_, &QPushButton::clicked, this, &ParameterPage::OpenFile);
  connect(compare_, &QPushButton::clicked, this, &ParameterPage::CompareFile);
  connect(revert_, &QPushButton::clicked, this, &ParameterPage::RevertToBoard);

  // textChanged also fires when the page sets text, so pushing_ mutes it. textEdited, activated
  // and clicked fire only on user action, and only they clear pending marks. A SenseResistor
  // change refills the coded lists before UpdateMarks, so marks compare the refilled lists.
  for (const auto& [key, edit] : edits_) {
    const bool sense = key == "SenseResistor";
    connect(edit, &QLineEdit::textChanged, this, [this, sense] {
      if (pushing_) return;
      if (sense) OnSenseResistorChanged();
      UpdateMarks();
    });
    connect(edit, &QLineEdit::textEdited, this, [this, edit = edit] { ClearPending(edit); });
  }
  for (const auto& [list, combo] : lists_) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] {
      if (!pushing_) UpdateMarks();
    });
    connect(combo, &QComboBox::activated, this, [this, combo = combo] { ClearPending(combo); });
  }
  for (const auto& [name, box] : checks_) {
    connect(box, &QCheckBox::toggled, this, [this] {
      if (!pushing_) UpdateMarks();
    });
    connect(box, &QCheckBox::clicked, this, [this, box = box] { ClearPending(box); });
  }
}

bool ParameterPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    // Room for the vertical scroll bar is always kept, so showing it never
    // changes the arrangement it was shown for.
    const int width = scroll_->width() - 2 * scroll_->frameWidth() - scroll_->verticalScrollBar()->sizeHint().width();
    flow_->Reflow(width);
  }
  return QWidget::eventFilter(watched, event);
}

void ParameterPage::keyPressEvent(QKeyEvent* event) {
  // Return, Enter and Escape are accepted and dropped, so they do not travel on to the page's
  // parent.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ParameterPage::Relabel(Language lang) {
  // lang_ is stored first because every later call here reads it.
  lang_ = lang;
  read_->setText(T("param.button.read", lang_));
  write_->setText(T("param.button.write", lang_));
  save_->setText(T("param.button.save", lang_));
  open_->setText(T("param.button.open", lang_));
  compare_->setText(T("param.page.compare", lang_));
  revert_->setText(T("param.page.revert", lang_));
  verify_->setText(T("param.page.verify", lang_));
  progressCaption_->setText(T("param.progress", lang_));
  ShowProgressValue();
  for (const auto& [group, key] : groups_) group->setTitle(T(key, lang_));
  for (const auto& [label, key] : labels_) label->setText(T(key, lang_));
  alarms_->Relabel(lang_);
  // The chip-dependent lists are refilled and keep their item indexes.
  ChipTypeChanged(model_.FrontEnd());
  ShowNotice();
  UpdateMarks();
  flow_->Reflow(scroll_->width() - 2 * scroll_->frameWidth() - scroll_->verticalScrollBar()->sizeHint().width());
}

void ParameterPage::ShowProgressValue() {
  const int range = std::max(1, progress_->maximum() - progress_->minimum());
  // The max guards against division by zero on an empty range. For a range of 0 to 200 and a value
  // of 50 the figure is 25.
  progressValue_->setText(Qs(PercentText((progress_->value() - progress_->minimum()) * 100 / range)));
}

void ParameterPage::ChipTypeChanged(Afe afe) {
  // Pulling first keeps the user's current values in the model across the chip change. Model and
  // baseline switch together so marks still compare the same chip.
  PullFromControls();
  model_.SetAfe(afe);
  baseline_.SetAfe(afe);
  pushing_ = true;
  // pushing_ keeps the currentIndexChanged signals from refilling combos from running UpdateMarks
  // halfway through.
  PushLists();
  pushing_ = false;
  UpdateMarks();
}

// ---- the controls and the model ----

void ParameterPage::PullFromControls() {
  // Lists are pulled by index, so an empty combo's -1 goes to the model as is.
  for (const auto& [list, combo] : lists_) model_.Select(list, combo->currentIndex());
  for (const auto& [name, box] : checks_) model_.SetChecked(name, box->isChecked());
  for (const auto& [key, edit] : edits_) {
    if (key != "SenseResistor") model_.SetText(key, EditText(key, edit));
  }
  // Last: a new sense resistor refills the coded lists, keeping the
  // selections just taken from the controls.
  const QLineEdit* sense = edits_.at("SenseResistor");
  // The sense resistor is set only when it differs, since setting it refills the coded lists from
  // the selections just taken.
  if (model_.Text("SenseResistor") != EditText("SenseResistor", sense)) {
    model_.SetText("SenseResistor", EditText("SenseResistor", sense));
  }
}

void ParameterPage::PushLists() {
  for (const auto& [list, combo] : lists_) {
    const auto& items = model_.Items(list);
    // A combo is rebuilt only when its item texts differ from the model's. An unchanged list keeps
    // its items and only has its selection set.
    bool same = combo->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i).toStdString() == items[static_cast<size_t>(i)];
    if (!same) {
      combo->clear();
      for (const auto& item : items) combo->addItem(Qs(item));
    }
    combo->setCurrentIndex(model_.Selection(list));
  }
}

void ParameterPage::PushToControls() {
  pushing_ = true;
  for (const auto& [key, edit] : edits_) {
    const QString text = ToEditText(key, model_.Text(key));
    // Only texts that differ are set, so untouched edits keep their cursor and fire no
    // textChanged.
    if (edit->text() != text) edit->setText(text);
  }
  for (const auto& [name, box] : checks_) box->setChecked(model_.Checked(name));
  PushLists();
  pushing_ = false;
  UpdateMarks();
}

void ParameterPage::OnSenseResistorChanged() {
  // The textChanged handler that called this runs UpdateMarks next, after the lists are refilled.
  PullFromControls();
  pushing_ = true;
  PushLists();
  pushing_ = false;
}

const mt::ParameterPage& ParameterPage::Model() {
  // Not const because it pulls first, so the caller sees what the controls hold now.
  PullFromControls();
  return model_;
}

void ParameterPage::ShowSet(const ParameterSet& set) {
  PullFromControls();  // the check box the TI layout does not carry keeps its state
  model_.ShowParameters(set);
  PushToControls();
}

// Copies the model after a pull, so every control counts as unedited from here until changed.
void ParameterPage::SetBaseline() {
  PullFromControls();
  baseline_ = model_;
  UpdateMarks();
}

void ParameterPage::UpdateMarks() {
  int edited = 0;
  for (const auto& [key, edit] : edits_) {
    // Edits compare as the model stores them, Latin-1 bytes for identity texts. The tooltip shows
    // the baseline value.
    const bool changed = EditText(key, edit) != baseline_.Text(key);
    SetMark(edit, changed, pending_.count(edit) > 0);
    edit->setToolTip(changed ? Qs(TrFill("param.page.was", lang_, {{"value", baseline_.Text(key)}})) : QString());
    edited += changed;
  }
  for (const auto& [list, combo] : lists_) {
    const int was = baseline_.Selection(list);
    const bool changed = combo->currentIndex() != was;
    SetMark(combo, changed, pending_.count(combo) > 0);
    const auto& items = baseline_.Items(list);
    // A baseline index outside the item list, such as -1, shows as the "none" text.
    const std::string wasText = was >= 0 && was < static_cast<int>(items.size()) ? items[static_cast<size_t>(was)]
                                                                               : std::string(Tr("param.value.none", lang_));
    combo->setToolTip(changed ? Qs(TrFill("param.page.was", lang_, {{"value", wasText}})) : QString());
    edited += changed;
  }
  for (const auto& [name, box] : checks_) {
    const bool changed = box->isChecked() != baseline_.Checked(name);
    SetMark(box, changed, pending_.count(box) > 0);
    edited += changed;
  }
  // The count covers edits, lists and switches; at zero the label is emptied.
  editedCount_->setText(edited ? Qs(TrFill("param.page.edited", lang_, {{"count", edited}})) : QString());
}

// Reads the "edited" property SetMark stored, so the result reflects the last UpdateMarks.
std::vector<std::string> ParameterPage::EditedFields() const {
  std::vector<std::string> keys;
  for (const auto& [key, edit] : edits_) {
    if (edit->property("edited").toBool()) keys.push_back(key);
  }
  for (const auto& [list, combo] : lists_) {
    if (combo->property("edited").toBool()) keys.emplace_back(ListInfo(list).key);
  }
  for (const auto& [name, box] : checks_) {
    if (box->property("edited").toBool()) keys.push_back(name);
  }
  return keys;
}

QLineEdit* ParameterPage::Edit(std::string_view key) const {
  auto it = edits_.find(key);
  return it == edits_.end() ? nullptr : it->second;
}

QComboBox* ParameterPage::List(PageList list) const {
  auto it = lists_.find(list);
  return it == lists_.end() ? nullptr : it->second;
}

QCheckBox* ParameterPage::Check(std::string_view name) const {
  auto it = checks_.find(name);
  return it == checks_.end() ? nullptr : it->second;
}

// Edits are tried first, then lists by key, then switches; nullptr means no control has that key.
QWidget* ParameterPage::WidgetOf(std::string_view key) const {
  if (QLineEdit* edit = Edit(key)) return edit;
  if (const PageListInfo* l = FindListByKey(key)) return List(l->list);
  return Check(key);
}

// ---- commands ----

bool ParameterPage::JobRunning() const {
  // A write runs inside its own dialog, not on runner_, so both are checked.
  return runner_->IsRunning() || (writeDialog_ && writeDialog_->Running());
}

// A read set counts only while the current target is the same board. A set from another board is
// treated as absent.
bool ParameterPage::HasFreshBoardSet() const { return boardSet_ && boardTarget_.SameBoard(target_()); }

void ParameterPage::SetButtonsEnabled(bool enabled) {
  for (QPushButton* b : {read_, save_, open_, compare_}) b->setEnabled(enabled);
  // Write stays off while any pending mark remains.
  write_->setEnabled(enabled && pending_.empty());
  // Revert needs any read set, even a stale one; RevertToBoard explains when it is not for this
  // board.
  revert_->setEnabled(enabled && boardSet_.has_value());
}

void ParameterPage::Read() {
  if (JobRunning()) return;
  StartRead(ReadPurpose::kShow);
}

void ParameterPage::StartRead(ReadPurpose purpose) {
  SetButtonsEnabled(false);
  progress_->setRange(0, kReadProgressRange);
  progress_->setValue(0);
  ShowProgressValue();
  // The target is taken once and captured by value, so the result is filed under the board
  // actually read even if the selection changes meanwhile.
  const BoardTarget target = target_();
  runner_->Start(
      [target](JobContext& ctx) {
        // The hooks carry the runner's cancel token and a progress callback; the third hook is
        // left empty.
        return RunReadJob(target, {&ctx.Cancel(), [&ctx](int position) { ctx.ReportProgress(position); }, {}});
      },
      [this, purpose, target](ReadJobResult result) {
        // Only a completed read replaces boardSet_; a failed or cancelled one keeps the previous
        // set and target.
        if (result.Done()) {
          boardSet_ = result.set;
          boardTarget_ = target;
        }
        OnReadEnded(purpose, std::move(result));
      });
}

void ParameterPage::OnReadEnded(ReadPurpose purpose, ReadJobResult result) {
  SetButtonsEnabled(true);
  // The message names the transaction that failed, as bmsctl does.
  const QString message = Qs(ReadOutcomeMessage(result.result, lang_));
  switch (result.result.outcome) {
    case ParameterOutcome::kDone:
    case ParameterOutcome::kCancelled: break;
    case ParameterOutcome::kPortError:
      // A port error shows two boxes: first the detail message, then a prompt.
      ShowMessage(this, QMessageBox::NoIcon, QString(), message, JobEnd::kFailed);
      ShowMessage(this, QMessageBox::Question, T("title.prompt", lang_), T("param.read.error", lang_), JobEnd::kFailed);
      break;
    case ParameterOutcome::kPortBusy:
    case ParameterOutcome::kAfeMismatch:
    case ParameterOutcome::kNoAnswer:
    case ParameterOutcome::kFailed:
      ShowMessage(this, QMessageBox::Question, T("title.prompt", lang_), message, JobEnd::kFailed);
      break;
  }
  const bool done = result.Done();
  if (done) {
    switch (purpose) {
      case ReadPurpose::kShow:
        // Showing a fresh read drops pending marks and the saved-file line, since the page now
        // holds the board's values.
        pending_.clear();
        pendingFile_.clear();
        savedPath_.clear();
        ShowSet(result.set);
        SetBaseline();
        SetButtonsEnabled(true);
        ShowNotice();
        break;
      // Write runs again from the top with a fresh set, so the diff opens in kBeforeWrite mode,
      // and pending marks and collection are checked anew.
      case ReadPurpose::kForWrite: Write(); break;
      case ReadPurpose::kForCompare: {
        // Board rows come first and file rows second, matching the dialog's before/after columns.
        const auto diffs = DiffRows(RowsOfSet(result.set, model_.FrontEnd(), lang_), RowsOfSet(compareSet_, model_.FrontEnd(), lang_));
        auto* dialog = new ParameterDiffDialog(ParameterDiffDialog::Mode::kFileAgainstBoard, diffs,
                                               QFileInfo(compareFile_).fileName(), lang_, this);
        const std::string report = FileReportMessage(compareReport_, lang_);
        // Any file report is appended below the dialog's own summary.
        if (!report.empty()) dialog->Summary()->setText(dialog->Summary()->text() + "\n" + Qs(report).trimmed());
        diffDialog_ = dialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog deletes itself on close. The finished handler drops the pointer and loads the
        // compared file only on kLoadFile.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
          diffDialog_ = nullptr;
          if (dialog->GetChoice() == ParameterDiffDialog::Choice::kLoadFile) {
            LoadFileSet(compareFile_, compareSet_, compareReport_);
          }
        });
        dialog->open();
        emit DiffShown();
        break;
      }
    }
  }
  // ReadEnded is emitted for every outcome with whether the read completed.
  emit ReadEnded(done);
}

bool ParameterPage::Collect(ParameterSet& set) {
  PullFromControls();
  // The set is reset before collecting, so nothing from the caller's set survives.
  set = ParameterSet{};
  const CollectResult result = model_.CollectParameters(set, lang_);
  if (result.ok) return true;
  // The field is focused before the message so it is visible behind it, and again afterwards so
  // focus returns to it once the box closes.
  FocusField(result.field);
  ShowMessage(this, QMessageBox::Critical, QString(), Qs(result.message));
  FocusField(result.field);
  return false;
}

void ParameterPage::FocusField(const std::string& key) {
  QWidget* w = WidgetOf(key);
  if (!w) return;
  scroll_->ensureWidgetVisible(w);
  w->setFocus(Qt::OtherFocusReason);
  // Selecting all text lets the user type a corrected value straight over the rejected one.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
}

void ParameterPage::Write() {
  // No write starts while a job runs or while a file left fields unset.
  if (JobRunning() || !pending_.empty()) return;
  ParameterSet collected;
  // Collection is checked before any dialog, so an invalid value never gets as far as the diff.
  if (!Collect(collected)) return;  // nothing is sent
  ShowDiffBeforeWrite(collected);
}

void ParameterPage::ShowDiffBeforeWrite(const ParameterSet& collected) {
  using Mode = ParameterDiffDialog::Mode;
  std::vector<RowDifference> diffs;
  // Without a set read from this board the diff stays empty, and the dialog offers to read first.
  Mode mode = Mode::kNoBoardRead;
  if (HasFreshBoardSet()) {
    mode = Mode::kBeforeWrite;
    diffs = DiffRows(RowsOfSet(*boardSet_, model_.FrontEnd(), lang_), RowsOfSet(collected, model_.FrontEnd(), lang_));
  }
  auto* dialog = new ParameterDiffDialog(mode, diffs, QString(), lang_, this);
  diffDialog_ = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // collected is captured by value, so the write sends exactly the set that was diffed even if
  // controls change while the dialog is open.
  connect(dialog, &QDialog::finished, this, [this, dialog, collected] {
    diffDialog_ = nullptr;
    switch (dialog->GetChoice()) {
      case ParameterDiffDialog::Choice::kWrite: OpenWriteDialog(collected); break;
      case ParameterDiffDialog::Choice::kReadFirst: StartRead(ReadPurpose::kForWrite); break;
      default: break;
    }
  });
  dialog->open();
  emit DiffShown();
}

void ParameterPage::OpenWriteDialog(const ParameterSet& collected) {
  const BoardTarget target = target_();
  // The verify box is read once here, when the write dialog is made.
  auto* dialog = new ParameterWriteDialog(target, collected, verify_->isChecked(), lang_, this);
  writeDialog_ = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Not modal: the page's buttons stay off while it runs, and the main
  // window can still be closed (it asks, then stops the write).
  dialog->setWindowModality(Qt::NonModal);
  connect(dialog, &ParameterWriteDialog::JobFinished, this, [this, dialog, collected, target] {
    const WriteJobResult& r = dialog->Result();
    if (r.Written()) {
      // The board now holds the page's values: marks start over from here.
      boardSet_ = r.readBack.ran && r.readBack.result.Done() ? r.readBack.set : collected;
      boardTarget_ = target;
      SetBaseline();
    }
    SetButtonsEnabled(true);
    emit WriteEnded(r.Written());
  });
  // writeDialog_ is cleared only when the dialog closes, so JobRunning keeps reporting a write
  // until then.
  connect(dialog, &QDialog::finished, this, [this] { writeDialog_ = nullptr; });
  SetButtonsEnabled(false);
  dialog->open();
  dialog->Start();
}

void ParameterPage::SaveFile() {
  if (JobRunning()) return;
  const QDate today = QDate::currentDate();
  // The suggested name is built from today's date.
  const QString name = Qs(DefaultParameterFileName(today.year(), today.month(), today.day()));
  const QString path = chooseFile_(this, true, name);
  // The path is chosen before collecting, so a cancelled dialog runs no validation.
  if (path.isEmpty()) return;
  ParameterSet set;
  if (!Collect(set)) return;  // no file
  const FileStatus status = WriteParameterFile(path.toStdString(), set);
  if (status != FileStatus::kOk) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_), Qs(FileStatusMessage(status, lang_)));
    return;
  }
  // Native separators make the path read as the system shows it in the notice.
  savedPath_ = QDir::toNativeSeparators(path);
  ShowNotice();
}

void ParameterPage::OpenFile() {
  if (JobRunning()) return;
  const QString path = chooseFile_(this, false, "*.fig");
  if (path.isEmpty()) return;
  ParameterSet set;
  FileReport report;
  const FileStatus status = ReadParameterFile(path.toStdString(), set, &report);
  if (status != FileStatus::kOk) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_), Qs(FileStatusMessage(status, lang_)));
    return;
  }
  LoadFileSet(path, set, report);
}

// The file is read first, so a bad file stops before any board read. The file, set and report are
// kept in members for the comparison that follows the read.
void ParameterPage::CompareFile() {
  if (JobRunning()) return;
  const QString path = chooseFile_(this, false, "*.fig");
  if (path.isEmpty()) return;
  ParameterSet set;
  FileReport report;
  const FileStatus status = ReadParameterFile(path.toStdString(), set, &report);
  if (status != FileStatus::kOk) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_), Qs(FileStatusMessage(status, lang_)));
    return;
  }
  compareFile_ = path;
  compareSet_ = set;
  compareReport_ = report;
  StartRead(ReadPurpose::kForCompare);
}

void ParameterPage::LoadFileSet(const QString& path, const ParameterSet& set, const FileReport& report) {
  // The loaded values become the baseline, so nothing reads as edited. Keys the report lists as
  // incomplete become pending instead.
  savedPath_.clear();
  ShowSet(set);
  SetBaseline();
  MarkPending(IncompleteKeys(report));
  pendingFile_ = QFileInfo(path).fileName();
  ShowNotice();
  // Write stays off through SetButtonsEnabled while pending marks exist.
  SetButtonsEnabled(!JobRunning());
  const std::string message = FileReportMessage(report, lang_);
  // Warnings from the report are shown after the page is updated, so the marked fields are visible
  // behind the box.
  if (!message.empty()) ShowMessage(this, QMessageBox::Warning, T("title.prompt", lang_), Qs(message).trimmed());
}

void ParameterPage::RevertToBoard() {
  if (JobRunning() || !boardSet_) return;
  // A set read from another board is not applied. The user is told instead.
  if (!HasFreshBoardSet()) {
    ShowMessage(this, QMessageBox::Information, T("title.prompt", lang_), T("param.page.no_board_set", lang_));
    return;
  }
  pending_.clear();
  pendingFile_.clear();
  ShowSet(*boardSet_);
  SetBaseline();
  SetButtonsEnabled(true);
  ShowNotice();
}

// ---- a file that did not load completely ----

void ParameterPage::MarkPending(const std::vector<std::string>& fileKeys) {
  // Each file key maps to one or more page keys for the current chip; keys with no control are
  // skipped.
  pending_.clear();
  for (const auto& fileKey : fileKeys) {
    for (const auto& key : PageKeysOfFileKey(fileKey, model_.FrontEnd())) {
      if (QWidget* w = WidgetOf(key)) pending_.insert(w);
    }
  }
  UpdateMarks();
}

void ParameterPage::ClearPending(QWidget* control) {
  // With nothing pending there is nothing to clear, and marks are left untouched.
  if (pending_.empty()) return;
  bool functionBit = false;
  // A control counts as a function switch only if it is one of the FunctionBits checks; the extra
  // switch is not among them.
  for (const FunctionBit& b : FunctionBits()) functionBit = functionBit || Check(b.text) == control;
  if (functionBit) {
    // The eleven switches are one register: setting one sets it.
    for (const FunctionBit& b : FunctionBits()) pending_.erase(Check(b.text));
  } else {
    pending_.erase(control);
  }
  UpdateMarks();
  ShowNotice();
  // Write becomes available again once pending_ empties and no job runs.
  SetButtonsEnabled(!JobRunning());
}

// Keys come in the order edits, lists, switches, each in its map's order, and lists report their
// own key.
std::vector<std::string> ParameterPage::PendingFields() const {
  std::vector<std::string> keys;
  for (const auto& [key, edit] : edits_) {
    if (pending_.count(edit)) keys.push_back(key);
  }
  for (const auto& [list, combo] : lists_) {
    if (pending_.count(combo)) keys.emplace_back(ListInfo(list).key);
  }
  for (const auto& [name, box] : checks_) {
    if (pending_.count(box)) keys.push_back(name);
  }
  return keys;
}

// The notice holds up to two lines, the incomplete-file fields and the saved path, and is hidden
// when both are absent.
void ParameterPage::ShowNotice() {
  QStringList lines;
  if (!pending_.empty()) {
    std::string fields;
    for (const auto& key : PendingFields()) {
      // Field names are joined with commas in the page's language, e.g. "A, B, C".
      fields += (fields.empty() ? "" : ", ") + mt::ParameterPage::FieldName(key, lang_);
    }
    lines << Qs(TrFill("param.page.incomplete", lang_, {{"file", pendingFile_.toStdString()}, {"fields", fields}}));
  }
  if (!savedPath_.isEmpty()) lines << Qs(TrFill("param.page.saved", lang_, {{"file", savedPath_.toStdString()}}));
  notice_->setText(lines.join("\n"));
  notice_->setVisible(!lines.isEmpty());
}

}  // namespace mt::gui
