#pragma once
// "Print List...": the grid's rows as they are shown (header row first, columns 2 to 6, text
// lines across the row in their colour, the rows' colours), on landscape pages, fitted to the
// page width, with the title "Ferrant" and an empty line at the top left of each page and
// "n/count" centred at its bottom. Shown first in a print preview, whose Print opens the
// platform's print dialog.

#include "core/host/modes.h"

#include <QFont>

#include <functional>

class QDialog;
class QPrinter;
class QWidget;

namespace ferrant {
class TVLM;
}

namespace ferrant::gui {

// Grid rows from which printing asks first: 1,000 records and the header.
inline constexpr std::int64_t kPrintQuestionRows = 1001;

// Paints the rows of list (a list of the given mode) on printer's pages with font (the grid's);
// the sizes in the short form when shortSizes. The number of pages painted; 0 when the printer
// could not be painted on or a record could not be read.
int paintList(const TVLM& list, TMode mode, const QFont& font, bool shortSizes, QPrinter& printer);

// Print List: when the grid has kPrintQuestionRows rows or more, asks "This will produce a lot of
// pages, are you sure you want to print the list?" first (No stops); then the print preview
// (objectName dlgPrintPreview), run through runModal, on a landscape printer.
void printList(const TVLM& list, TMode mode, const QFont& font, QWidget* parent,
               const std::function<int(QDialog&)>& runModal);

} // namespace ferrant::gui
