// Every dialog template must build a sound window: unique control ids and
// every control inside the dialog.
#include <gtest/gtest.h>

#include <set>

#include "resources/dialogs/dialogs.h"

namespace {

TEST(DialogTemplates, EveryTemplateHasUniqueIdsAndControlsInside) {
  std::set<int> dialogIds;
  for (const platform::DialogTemplate* dialog : resources::AllDialogTemplates()) {
    SCOPED_TRACE(dialog->id);
    EXPECT_TRUE(dialogIds.insert(dialog->id).second) << "dialog number used twice";
    EXPECT_GT(dialog->width, 0);
    EXPECT_GT(dialog->height, 0);
    std::set<int> controlIds;
    for (const platform::ControlSpec& control : dialog->controls) {
      SCOPED_TRACE(control.id);
      EXPECT_TRUE(controlIds.insert(control.id).second) << "control id used twice";
      EXPECT_GE(control.x, 0);
      EXPECT_GE(control.y, 0);
      EXPECT_GT(control.width, 0);
      EXPECT_GT(control.height, 0);
      EXPECT_LE(control.x + control.width, dialog->width);
      // A combo box's list drops down past the dialog; its closed box does not.
      EXPECT_LE(control.y + platform::ShownHeight(control), dialog->height);
    }
  }
}

TEST(DialogTemplates, MainWindowCaptionIsTheOneTheSecondInstanceLooksFor) {
  EXPECT_STREQ(resources::kDialog129.caption, "KIVOLA多功能网络电话");
  EXPECT_STREQ(resources::kDialog102.caption, "KIVOLA2012电脑版");
}

}  // namespace
