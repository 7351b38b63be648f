/*
 * Builds one grid row per entry of AlarmRows(): a caption, a threshold edit, a unit, a release
 * caption and a release edit. Each edit is recorded under its register's file key, threshold
 * before release, so callers can find it with Edit or walk Edits in row order. Relabel fills the
 * captions by index, so rowLabels_ and releaseLabels_ must stay in AlarmRows() order.
 */
#include "app/parameters/alarm_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/parameters/field_widgets.h"
#include "app/shell/ui_text.h"
#include "core/parameters/register_map.h"

namespace mt::gui {

AlarmPanel::AlarmPanel(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(3);
  grid->setHorizontalSpacing(4);
  int row = 0;
  for (const AlarmRow& a : AlarmRows()) {
    auto* label = new QLabel(this);
    auto* threshold = NewNumberEdit(this);
    auto* unit = new QLabel(QString::fromUtf8(a.unit), this);
    auto* release = new QLabel(this);
    auto* releaseEdit = NewNumberEdit(this);
    grid->addWidget(label, row, 0);
    grid->addWidget(threshold, row, 1);
    grid->addWidget(unit, row, 2);
    grid->addWidget(release, row, 3, Qt::AlignRight);
    grid->addWidget(releaseEdit, row, 4);
    rowLabels_.push_back(label);
    releaseLabels_.push_back(release);
    edits_.emplace_back(a.thresholdKey, threshold);
    edits_.emplace_back(a.releaseKey, releaseEdit);
    threshold->setObjectName(a.thresholdKey);
    releaseEdit->setObjectName(a.releaseKey);
    ++row;
  }
  // Column 5 holds nothing; stretching it keeps the five used columns packed to the left as the
  // panel widens.
  grid->setColumnStretch(5, 1);
  Relabel(kLangSimplified);
}

// Linear scan that returns the first edit whose key matches; an unknown key gives nullptr.
QLineEdit* AlarmPanel::Edit(std::string_view fileKey) const {
  for (const auto& [key, edit] : edits_) {
    if (key == fileKey) return edit;
  }
  return nullptr;
}

void AlarmPanel::Relabel(Language lang) {
  const auto rows = AlarmRows();
  // Index i assumes AlarmRows() yields the same rows, in the same order, as when the constructor
  // built the labels.
  for (size_t i = 0; i < rows.size(); ++i) {
    rowLabels_[i]->setText(T(rows[i].labelKey, lang));
    releaseLabels_[i]->setText(T("param.alarm.release", lang));
  }
}

}  // namespace mt::gui
