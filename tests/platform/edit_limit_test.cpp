// The length limit of the edit controls, typed into and pasted into as a
// user does, counted the way the program counts (here: an ASCII character 1,
// any other character 2, as a Chinese one counts in code page 936).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTest>

#include "platform/toolkit/controls.h"

namespace {

// Counts each ASCII byte as 1 and each lead byte above 0x7F as 2, skipping continuation bytes
// (10xxxxxx); "ab一" gives 1+1+2 = 4, and a four-byte emoji also gives 2.
std::size_t WideCountsTwice(std::string_view utf8) {
  std::size_t length = 0;
  for (const char byte : utf8) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      length += 1;
    } else if ((value & 0xC0) != 0x80) {
      length += 2;  // the lead byte of a character beyond ASCII
    }
  }
  return length;
}

// A character that has no key of its own, as an input method delivers it.
void TypeCharacter(QWidget& edit, const QString& character) {
  // Key_unknown with a text makes the edit insert the text with no key mapping, as when an input
  // method commits a character.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
  QApplication::sendEvent(&edit, &press);
}

void Paste(QWidget& edit, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  // Goes through Ctrl+V so the paste takes the same path a user's paste does.
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
}

class EditLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 200);
    line_ = new QLineEdit(&window_);
    multi_ = new platform::MultiLineEdit(&window_);
    multi_->move(0, 40);
    window_.show();
    // Makes the window active so the edits can take focus and get the key events sent to them.
    QApplication::setActiveWindow(&window_);
  }

  QWidget window_;
  QLineEdit* line_ = nullptr;
  platform::MultiLineEdit* multi_ = nullptr;
};

TEST_F(EditLimitTest, APasteIsCutAtAWholeCharacterWhereverItGoes) {
  struct Case {
    const char* what;
    const char* start;
    int selectFrom;  // the cursor, or the start of the selection
    int selectTo;
    const char* pasted;
    const char* result;
    // Expected cursor in UTF-16 units, where each emoji takes 2: "a😀😀" ends at 5 though it counts
    // 5 by the limit too.
    int cursor;
  };
  // Limit 6.
  const Case cases[] = {
      {"at the end", "ab", 2, 2, "一二三", "ab一二", 4},
      {"in the middle", "abcd", 2, 2, "一二", "ab一cd", 3},
      {"over a selection", "abcdef", 2, 4, "一二", "ab一ef", 3},
      {"a character that half fits", "abcde", 5, 5, "一x", "abcde", 5},
      {"a pair of surrogates stays whole", "a", 1, 1, "😀😀😀", "a😀😀", 5},
      {"what fits is taken whole", "a", 1, 1, "xy一", "axy一", 4},
  };
  // With limit 6, "abcd" leaves room for 2, so of "一二" only 一 goes in at position 2, giving
  // "ab一cd" with the cursor after it at 3; over a selection the selected "cd" frees its 2 first.
  for (const bool multiLine : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(multiLine ? "multi-line, " : "single-line, ") + c.what);
      QWidget& edit = multiLine ? static_cast<QWidget&>(*multi_) : *line_;
      // The same edit is reused for every case, so the previous case's limit is replaced before
      // the start text is set.
      platform::SetLimitText(&edit, 0);
      if (multiLine) {
        multi_->setPlainText(QString::fromUtf8(c.start));
      } else {
        line_->setText(QString::fromUtf8(c.start));
      }
      platform::SetLimitText(&edit, 6, WideCountsTwice);
      edit.setFocus();
      if (multiLine) {
        QTextCursor cursor = multi_->textCursor();
        cursor.setPosition(c.selectFrom);
        cursor.setPosition(c.selectTo, QTextCursor::KeepAnchor);
        multi_->setTextCursor(cursor);
      } else {
        // QLineEdit takes a start and a length, so equal ends give length zero, which leaves no
        // selection.
        line_->setSelection(c.selectFrom, c.selectTo - c.selectFrom);
      }
      Paste(edit, QString::fromUtf8(c.pasted));
      const QString text = multiLine ? multi_->toPlainText() : line_->text();
      EXPECT_EQ(text, QString::fromUtf8(c.result));
      EXPECT_EQ(multiLine ? multi_->textCursor().position() : line_->cursorPosition(), c.cursor);
    }
  }
}

TEST_F(EditLimitTest, ACharacterTypedPastTheLimitIsRefusedAndTakingAwayStaysFree) {
  for (const bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "multi-line" : "single-line");
    QWidget& edit = multiLine ? static_cast<QWidget&>(*multi_) : *line_;
    const auto text = [&] { return multiLine ? multi_->toPlainText() : line_->text(); };
    platform::SetLimitText(&edit, 5, WideCountsTwice);
    edit.setFocus();
    // Limit 5: 一 brings the count to 2 and 二 to 4, 三 would make 6 and is refused, and x makes 5.
    for (const char* typed : {"一", "二", "三", "x"}) {
      TypeCharacter(edit, QString::fromUtf8(typed));
    }
    EXPECT_EQ(text(), "一二x") << "the third Chinese character would have made 6";
    QTest::keyClick(&edit, Qt::Key_Home);
    TypeCharacter(edit, QStringLiteral("y"));
    EXPECT_EQ(text(), "一二x") << "refused in the middle too";
    // Delete at the start removes 一 and frees 2, so y and z both fit: 1+1+2+1 = 5.
    QTest::keyClick(&edit, Qt::Key_Delete);
    TypeCharacter(edit, QStringLiteral("y"));
    TypeCharacter(edit, QStringLiteral("z"));
    EXPECT_EQ(text(), "yz二x");
    QTest::keyClick(&edit, Qt::Key_End);
    // Backspace works while the text is at the full limit.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(text(), "yz二");
  }
}

TEST_F(EditLimitTest, OneUndoTakesBackAPasteThatWasCut) {
  platform::SetLimitText(multi_, 4, WideCountsTwice);
  multi_->setFocus();
  TypeCharacter(*multi_, QStringLiteral("a"));
  // After "a" (1) with limit 4, only 一 fits (3), since 二 would make 5; the first undo must take
  // back that whole cut paste and the second the typed "a".
  Paste(*multi_, QString::fromUtf8("一二三"));
  ASSERT_EQ(multi_->toPlainText(), "a一");
  QTest::keyClick(multi_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(multi_->toPlainText(), "a");
  QTest::keyClick(multi_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(multi_->toPlainText(), "");
}

TEST_F(EditLimitTest, ADigitsOnlyEditStillTakesOnlyDigits) {
  // The validator and the limit both apply: letters are refused by the validator and digits after
  // the fourth by the limit.
  line_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line_));
  platform::SetLimitText(line_, 4, WideCountsTwice);
  line_->setFocus();
  QTest::keyClicks(line_, "1a2b345");
  EXPECT_EQ(line_->text(), "1234");
  line_->clear();
  // A paste the validator rejects is dropped whole instead of being trimmed to its digits, while
  // an all-digit paste is cut to the limit.
  Paste(*line_, QStringLiteral("12x"));
  EXPECT_EQ(line_->text(), "") << "a paste with a letter is refused whole";
  Paste(*line_, QStringLiteral("123456"));
  EXPECT_EQ(line_->text(), "1234");
}

}  // namespace
