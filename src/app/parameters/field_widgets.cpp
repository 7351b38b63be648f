/*
 * Builds line edits sized for the values they hold, and turns a parameter row into the text a
 * table shows. That text is a field name that joins label and key, and a value shown as a number
 * with its unit, a switch state, a list item or raw text.
 */
#include "app/parameters/field_widgets.h"

#include <QFontMetrics>
#include <QLineEdit>

#include "app/shell/ui_text.h"
#include "core/parameters/parameter_set.h"
#include "core/text/fill.h"

namespace mt::gui {

QLineEdit* NewNumberEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Room for the widest value a field shows (655360 mA) and the frame.
  const int width = edit->fontMetrics().horizontalAdvance("6553600") + 8;
  edit->setMinimumWidth(width);
  edit->setMaximumWidth(width);
  return edit;
}

QLineEdit* NewTextEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(static_cast<int>(kTextMaxLength));
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("ABCDEFGHIJKLMN") + 14);
  return edit;
}

// For a switch row the key is passed as the label too, so the two-argument overload sees label
// equal to key and returns the key alone. Other rows pass their own label.
QString FieldText(const PageRow& row) { return FieldText(row.kind == RowKind::kCheck ? row.key : row.label, row.key); }

QString FieldText(const std::string& label, const std::string& key) {
  if (label.empty() || label == key) return Qs(key);
  return Qs(label + " (" + key + ")");
}

QString ShownValue(const PageRow& row, Language lang) {
  switch (row.kind) {
    case RowKind::kCheck: return T(row.value == "1" ? "param.value.on" : "param.value.off", lang);
    case RowKind::kList:
      if (row.value.empty()) return T("param.value.none", lang);
      // An ambiguous list row gets its item index filled in beside value and unit through the
      // "param.value.item" text. A plain list row falls through to the value-and-unit text below.
      if (row.ambiguous) {
        return Qs(TrFill("param.value.item", lang, {{"value", row.value + " " + row.unit}, {"index", row.index}}));
      }
      break;
    // Text rows go through Latin-1 so each stored byte shows as one character, and they never get
    // a unit appended.
    case RowKind::kText: return QString::fromLatin1(row.value.data(), static_cast<qsizetype>(row.value.size()));
    default: break;
  }
  // Reached by number rows and by non-empty, unambiguous list rows. Value "4250" with unit "mV"
  // gives "4250 mV"; an empty unit adds nothing.
  QString shown = Qs(row.value);
  if (!row.unit.empty()) shown += " " + Qs(row.unit);
  return shown;
}

}  // namespace mt::gui
