// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckDialog.h"

#include <QHeaderView>
#include <QTableWidgetItem>

namespace quadrel {

TCheckDialog::TCheckDialog(QWidget *Parent) : QDialog(Parent) {
  setupUi(this);
  CheckTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void TCheckDialog::ShowReport(const QString &Standard, const TCheckReport &Report) {
  SummaryLabel->setText(
      QStringLiteral("按“%1”检查当前取景框里的照片。%2").arg(Standard, CheckSummary(Report)));
  CheckTable->setRowCount(static_cast<int>(Report.Items.size()));
  int Row = 0;
  for (const TCheckItem &Item : Report.Items) {
    const QString Cells[] = {Item.Name, Item.Measured, Item.Required,
                             Item.Passed ? QStringLiteral("通过") : QStringLiteral("不通过")};
    for (int Column = 0; Column < 4; ++Column) {
      auto *Cell = new QTableWidgetItem(Cells[Column]);
      if (!Item.Passed) {
        Cell->setForeground(Qt::red);
      }
      CheckTable->setItem(Row, Column, Cell);
    }
    ++Row;
  }
  show();
  raise();
  activateWindow();
}

} // namespace quadrel
