/*
 * Configures a QTreeWidget as a flat, headerless report list without scroll bars, whose rows all
 * share one height through a private delegate, then appends rows and finds the first selected one.
 * SetUpReportList must run first: AppendReportRow aligns one cell per column of the count it set.
 */
#include "platform/toolkit/list_view.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace platform {

namespace {

// Every row as high as the page says, whatever its cells hold.
class FixedRowHeight : public QStyledItemDelegate {
 public:
  FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

  // Keeps the base hint's width so cells still measure their text; only the height is replaced.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(height_);
    return size;
  }

 private:
  int height_;
};

}  // namespace

void SetUpReportList(QTreeWidget& list, const ReportListStyle& style) {
  list.setColumnCount(static_cast<int>(style.columnWidths.size()));
  // One blank heading per column; the header is hidden anyway.
  list.setHeaderLabels(QStringList(static_cast<qsizetype>(style.columnWidths.size()), QString()));
  list.setHeaderHidden(true);
  list.header()->setStretchLastSection(false);
  int column = 0;
  for (const int width : style.columnWidths) list.setColumnWidth(column++, width);
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list.setRootIsDecorated(false);
  list.setIndentation(0);
  list.setUniformRowHeights(true);
  list.setIconSize(QSize(16, 16));
  // Parented to the list, so the delegate is deleted with it.
  list.setItemDelegate(new FixedRowHeight(style.rowHeight, &list));
  list.setSelectionMode(style.multipleSelection ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
  list.setSelectionBehavior(QAbstractItemView::SelectRows);
}

int AppendReportRow(QTreeWidget& list) {
  auto* item = new QTreeWidgetItem(&list);
  for (int column = 0; column < list.columnCount(); ++column) {
    item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
  }
  // The constructor appended the item as the last top-level item, so this is the row count minus
  // one.
  return list.indexOfTopLevelItem(item);
}

// Scans rows in order, so with rows 4 and 2 selected the answer is 2.
int FirstSelectedRow(const QTreeWidget& list) {
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    if (list.topLevelItem(row)->isSelected()) return row;
  }
  return -1;
}

}  // namespace platform
