#pragma once
// Small helpers the parameter page and its dialogs share: edits sized for
// the values they hold, and a parameter row's value as the page shows it.
#include <QString>

#include "core/parameters/page_fields.h"
#include "core/text/language.h"

class QLineEdit;
class QWidget;

namespace mt::gui {

// An edit wide enough for a value such as "655360" or "-273".
QLineEdit* NewNumberEdit(QWidget* parent);
// An edit for a text of up to 31 characters.
QLineEdit* NewTextEdit(QWidget* parent);

// A row's field as a table names it: its label and key, "Delay (CellOVDelay)"
// (several fields share a label), or the switch's own text.
QString FieldText(const PageRow& row);
// "caption (key)", or the key alone when the caption is the key.
QString FieldText(const std::string& label, const std::string& key);

// A row's value with its unit: "4250 mV", "on", "(none)", "48 A (item #3)".
QString ShownValue(const PageRow& row, Language lang);

}  // namespace mt::gui
