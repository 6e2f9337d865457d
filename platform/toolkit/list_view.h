// Report-style list views as the pages use them: fixed columns with empty
// headings, no header and no scroll bars, rows of one fixed height (the
// answer a page gives to the list's measure-item request), and the first
// selected row found in row order.
#pragma once

#include <initializer_list>

class QTreeWidget;

namespace platform {

struct ReportListStyle {
  std::initializer_list<int> columnWidths;  // pixels, left-aligned columns
  int rowHeight = 25;
  bool multipleSelection = false;
};

void SetUpReportList(QTreeWidget& list, const ReportListStyle& style);

// Appends a row with empty cells; returns its index.
int AppendReportRow(QTreeWidget& list);

// The first selected row in row order; -1 when none is selected.
int FirstSelectedRow(const QTreeWidget& list);

}  // namespace platform
