/*
 * Checks that loading Qt's own translation catalogue turns stock widget texts, here message-box
 * buttons and a line edit's context menu, into Chinese, and that asking for a locale with no
 * catalogue reports failure.
 */
#include "platform/toolkit/translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace platform {
namespace {

TEST(QtTranslations, StockButtonsAndEditMenusReadChinese) {
  ASSERT_TRUE(LoadQtTranslations());
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");

  QLineEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // Menu texts can carry a shortcut after a tab, so only the part before the first tab is
  // compared.
  for (const QAction* action : menu->actions()) texts << action->text().section('\t', 0, 0);
  EXPECT_TRUE(texts.contains("复制(&C)")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("粘贴(&P)")) << texts.join('|').toStdString();
}

TEST(QtTranslations, AMissingCatalogueKeepsQtsTexts) {
  EXPECT_FALSE(LoadQtTranslations(QStringLiteral("xx_XX")));
}

}  // namespace
}  // namespace platform
