/*
 * Tests the skin layer: loading a skin folder puts a style sheet on the application and exiting
 * takes it off, and skinning a control by item name sets its caption, cursor, hover underline,
 * font and margins. The Skin fixture loads the build's skin folder before each test and exits it
 * after, so every test body sees the sheet applied; SkinList adds a three-row, three-column tree
 * for the row style and cell value calls. WarningCatcher and CountingStyle watch side effects: the
 * warnings Qt logs and how often each widget is polished.
 */
#include "platform/toolkit/skin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QEnterEvent>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTreeWidget>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/dialog_units.h"
#include "platform/toolkit/skin_images.h"
#include "platform/toolkit/skin_items.h"

namespace platform {
namespace {

// Collects Qt's warnings, which is where a broken style sheet shows up.
class WarningCatcher {
 public:
  // Installs the handler for the catcher's lifetime, keeping the old one to restore, and empties
  // the shared list so only this test's messages count.
  WarningCatcher() : previous_(qInstallMessageHandler(&WarningCatcher::Handle)) { Messages().clear(); }
  ~WarningCatcher() { qInstallMessageHandler(previous_); }
  // A function-local static because the handler is a plain function and cannot reach a member;
  // every catcher shares this one list.
  static QStringList& Messages() {
    static QStringList messages;
    return messages;
  }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are ignored; warnings and worse are kept.
    if (type != QtDebugMsg && type != QtInfoMsg) Messages() << message;
  }
  QtMessageHandler previous_;
};

class Skin : public ::testing::Test {
 protected:
  // ASSERT in SetUp stops the test body when the skin fails to load.
  void SetUp() override { ASSERT_TRUE(dsLoadSkin(QStringLiteral(KIVOLA_SKIN_DIR), 0)); }
  void TearDown() override { dsExitSkin(); }
};

TEST(SkinLoad, MissingFolderChangesNothing) {
  // Clears any sheet first, so an empty sheet afterwards shows the failed load added none.
  qApp->setStyleSheet(QString());
  EXPECT_FALSE(dsLoadSkin(QStringLiteral("/nonexistent/Skin"), 0));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_TRUE(LoadedSkinFolder().isEmpty());
  dsExitSkin();  // harmless without a skin
}

TEST(SkinLoad, ExitTakesTheSheetOff) {
  ASSERT_TRUE(dsLoadSkin(QStringLiteral(KIVOLA_SKIN_DIR), 0));
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  dsExitSkin();
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_TRUE(LoadedSkinFolder().isEmpty());
}

TEST(SkinFamilyName, DropsTrailingDigitsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"linkstatic2", "linkstatic"},
      {"button_key01", "button_key"},
      {"static13", "static"},
      {"staticOrv", "staticOrv"},
      {"dialog_main", "dialog_main"},
      {"", ""},
      {"edit1", "edit"},
  };
  // Only a run of digits at the end is cut: "button_key01" gives "button_key", names without
  // trailing digits stay as they are, and the empty name stays empty.
  for (const auto& [name, family] : cases) EXPECT_EQ(SkinFamily(QString::fromUtf8(name)), family) << name;
}

TEST_F(Skin, SheetParsesAndSkinsAWholeWindowWithoutWarnings) {
  const WarningCatcher warnings;
  QDialog dialog;
  // Skins a dialog and one control of each kind, then shows and grabs the dialog so the sheet is
  // really applied and painted, which is when Qt logs sheet problems as warnings.
  dsSkinWindow(&dialog, SKIN_DIALOG, "dialog_main", 0);
  auto* button = new QPushButton(&dialog);
  dsSkinWindow(button, SKIN_BUTTON, "button_call", 0);
  auto* tab = new QRadioButton(&dialog);
  dsSkinWindow(tab, SKIN_RADIO, "main_left_phone", 0);
  auto* list = new QTreeWidget(&dialog);
  dsSkinWindow(list, SKIN_LISTCTRL, nullptr, 0);
  dialog.resize(220, 450);
  dialog.show();
  (void)dialog.grab();
  EXPECT_TRUE(WarningCatcher::Messages().isEmpty()) << WarningCatcher::Messages().join('\n').toStdString();
}

TEST_F(Skin, ButtonsWithoutTextGetTheirCaptions) {
  const std::pair<const char*, const char*> buttons[] = {
      {"button_login", "登 录"}, {"button_key01", "1"},        {"button_key05", "5"}, {"button_key09", "9"},
      {"button_key10", "*"},     {"button_key12", "0"},        {"button_key11", "#"}, {"button_call", "呼叫"},
      {"button_hangup", "挂断"}, {"button_answer", "接听"},    {"button_c", "←"},     {"button_mian_tool", "设置"},
      {"btnSysMin1", "—"},       {"button_mian_logo", "账户"},
  };
  QDialog dialog;
  // Each button is made without text, so its caption comes from the item; key items 10, 11 and 12
  // give *, # and 0.
  for (const auto& [item, caption] : buttons) {
    QPushButton button(&dialog);
    dsSkinWindow(&button, SKIN_BUTTON, item, 0);
    EXPECT_EQ(button.text(), QString::fromUtf8(caption)) << item;
  }
  const std::pair<const char*, const char*> tabs[] = {
      {"main_left_phone", "拨号"}, {"main_left_callback", "回拨"},  {"main_left_meetme", "会议"},
      {"main_left_sms", "记录"},   {"main_left_address", "通讯录"}, {"main_left_acct", "充值"},
      {"main_left_fax", "短信"},
  };
  for (const auto& [item, caption] : tabs) {
    QRadioButton tab(&dialog);
    dsSkinWindow(&tab, SKIN_RADIO, item, 0);
    // The tabs are narrow: one character a line.
    const QString characters = QString::fromUtf8(caption);
    QStringList lines;
    for (const QChar character : characters) lines << QString(character);
    // A tab caption is split one character per line, joined with the Unicode line separator, not a
    // newline.
    EXPECT_EQ(tab.text(), lines.join(QChar::LineSeparator)) << item;
  }
}

TEST_F(Skin, ButtonsWithTheirOwnTextKeepIt) {
  QDialog dialog;
  QPushButton button(QStringLiteral("上一页"), &dialog);
  // A button that already has text keeps it although the generic button item is applied.
  dsSkinWindow(&button, SKIN_BUTTON, "button", 0);
  EXPECT_EQ(button.text(), QStringLiteral("上一页"));
}

TEST_F(Skin, LinksLookAndActLikeLinks) {
  QDialog dialog;
  StaticLabel link(&dialog);
  link.setText(QStringLiteral("找回密码"));
  StaticLabel plain(&dialog);
  dsSkinWindow(&link, SKIN_STATIC, "linkstatic1", 0);
  dsSkinWindow(&plain, SKIN_STATIC, "staticlogin", 0);
  // Only the link item gives the pointing-hand cursor; the plain static item does not.
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_NE(plain.cursor().shape(), Qt::PointingHandCursor);

  // Enter underlines the link and Leave takes the underline off, so the hover follows these
  // events.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_FALSE(link.font().underline());

  dsSkinWindow(&link, SKIN_STATIC, "linkstatic1", 0);  // skinning twice adds no second hover
  QApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.font().underline());
}

TEST(SkinSheetImages, AreItsUrlValuesAsWritten) {
  const std::pair<const char*, QSet<QString>> cases[] = {
      {"QLabel { color: red; }", {}},
      {"a { image: url(:/skin/check.png); }", {":/skin/check.png"}},
      {"a { image: url( \"/s k/a.png\" ); b: url('/b.png') }", {"/s k/a.png", "/b.png"}},
      {"a { image: url(:/x.png); } b { background-image: url(:/x.png); }", {":/x.png"}},
      {"a { image: url(:/cut.png", {}},
      {"/* url(:/said.png) */ a { image: url(:/meant.png); } /* url(:/unclosed.png)", {":/meant.png"}},
      {"a { image: url(); }", {}},
  };
  // Each url() argument appears once, with quotes and outer spaces removed and inner spaces kept;
  // an unclosed url(, an empty url() and any url inside a comment, even one never closed, are left
  // out.
  for (const auto& [sheet, files] : cases) EXPECT_EQ(SheetImages(QString::fromUtf8(sheet)), files) << sheet;
}

TEST_F(Skin, ItsImagesReadAsQtsOwnReaderReadsThem) {
  // Every image the loaded sheet names must open, decode as PNG from its raw bytes, and match what
  // Qt's own readers give for the same name.
  const QSet<QString> files = SheetImages(qApp->styleSheet());
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QBuffer bytes;
    bytes.setData(file.readAll());
    // Decoding from a memory buffer with the format forced to PNG gives a reference that does not
    // depend on lookup by file name.
    const QImage expected = QImageReader(&bytes, "png").read();
    ASSERT_FALSE(expected.isNull()) << name.toStdString();
    // As the style sheet reads them: a picture by its name, an icon by its name.
    EXPECT_EQ(QImageReader(name).read(), expected) << name.toStdString();
    const QIcon icon(name);
    ASSERT_FALSE(icon.availableSizes().isEmpty()) << name.toStdString();
    // The icon's pixmap at the image's size must equal the image sent through QPixmap, so both
    // paths give the same pixels.
    EXPECT_EQ(icon.pixmap(expected.size()).toImage(), QPixmap::fromImage(expected).toImage()) << name.toStdString();
  }
}

// Counts how often each control is styled.
class CountingStyle : public QProxyStyle {
 public:
  // Wraps Fusion, the same base style the test restores at the end.
  CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void polish(QWidget* widget) override {
    // Counts every polish of a widget, so a control styled twice shows 2.
    ++polished[widget];
    QProxyStyle::polish(widget);
  }
  using QProxyStyle::polish;
  QHash<const QWidget*, int> polished;
};

// Twins of a kind: the first of each pair shown when the dialog is made, the
// second hidden then and shown later, each pair skinned with one item.
constexpr ControlSpec kTwins[] = {
    {1, ControlKind::PushButton, "", 4, 4, 40, 14, kNone},
    {2, ControlKind::PushButton, "", 50, 4, 40, 14, kHidden},
    {3, ControlKind::Static, "link", 4, 24, 40, 10, kNone},
    {4, ControlKind::Static, "link", 50, 24, 40, 10, kHidden},
};
// Its font point size, 8, is what the test turns into pixels through DialogFont.
const DialogTemplate kTwinsTemplate = {901, "twins", 100, 40, "MS Shell Dlg", 8, kPopup, kTwins};

class Twins : public CDialog {
 public:
  Twins() : CDialog(kTwinsTemplate) {}

 protected:
  bool OnInitDialog() override {
    // Each pair shares one item, so any difference between twins can come only from whether they
    // were shown when the dialog was made.
    static constexpr SkinItem kItems[] = {
        {1, SKIN_BUTTON, "button_call"},
        {2, SKIN_BUTTON, "button_call"},
        {3, SKIN_STATIC, "linkstatic"},
        {4, SKIN_STATIC, "linkstatic"},
    };
    SkinDialogItems(*this, "dialog_duofang", kItems);
    return true;
  }
};

TEST_F(Skin, ADialogsControlsAreStyledOnceByTheirItemsShownAtFirstOrNot) {
  auto* counting = new CountingStyle;
  // Setting a style deletes the previous application style, and the counting style is in turn
  // deleted when Fusion is set back at the end.
  QApplication::setStyle(counting);  // the application owns it
  {
    Twins dialog;
    dialog.Create();
    const int fontPixels = DialogFont(kTwinsTemplate.fontPointSize).pixelSize();
    const auto expectAlike = [&](const char* when) {
      for (const auto& [shown, hidden] : {std::pair{1, 2}, std::pair{3, 4}}) {
        const QWidget& first = *dialog.Item(shown);
        const QWidget& later = *dialog.Item(hidden);
        // A count of 1 for the hidden twin both after creation and after showing means it was
        // styled while hidden and showing it later did not style it again.
        EXPECT_EQ(counting->polished.value(&first), 1) << when << ": control " << shown;
        EXPECT_EQ(counting->polished.value(&later), 1) << when << ": control " << hidden;
        // The dialog's font, in the weight the item gives; the item's box.
        EXPECT_EQ(first.font().pixelSize(), fontPixels) << when << ": control " << shown;
        EXPECT_EQ(first.font(), later.font()) << when << ": controls " << shown << " and " << hidden;
        EXPECT_EQ(first.contentsMargins(), later.contentsMargins()) << when << ": " << shown << ", " << hidden;
      }
      EXPECT_EQ(dialog.ItemText(1), QStringLiteral("呼叫")) << when << ": the item's caption";
      EXPECT_TRUE(dialog.Item(1)->font().bold()) << when;
      EXPECT_EQ(dialog.Item(3)->contentsMargins().bottom(), 1) << when << ": room under a link for its focus bar";
    };
    expectAlike("made");
    EXPECT_TRUE(dialog.IsItemVisible(1) && !dialog.IsItemVisible(2)) << "as the template has them";
    dialog.show();
    // Shows the hidden twins after the dialog is visible; the second round of checks must still
    // find one polish each.
    dialog.ShowItem(2, true);
    dialog.ShowItem(4, true);
    expectAlike("shown");
    EXPECT_EQ(counting->polished.value(&dialog), 1) << "the dialog";
  }
  // Replacing the style deletes the counting one, so later tests do not run under it.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

class SkinList : public Skin {
 protected:
  void SetUp() override {
    Skin::SetUp();
    list_.setColumnCount(3);
    // Three empty rows whose cell backgrounds, icons and texts the calls under test then set.
    for (int row = 0; row < 3; ++row) list_.addTopLevelItem(new QTreeWidgetItem(&list_));
  }
  QTreeWidgetItem* Row(int row) { return list_.topLevelItem(row); }
  QTreeWidget list_;
};

TEST_F(SkinList, RowStylesColourTheirCellsAndDiffer) {
  const char* styles[] = {"column", "column1", "column2", "column3", "column4"};
  QList<QColor> seen;
  for (const char* style : styles) {
    // Styles every cell of row 1; all three cells must share one colour, and each of the five
    // style names must give a colour none before it gave.
    for (int column = 0; column < 3; ++column) EXPECT_TRUE(dsSetItemStyle(&list_, 1, column, style, 0));
    const QColor colour = Row(1)->background(0).color();
    EXPECT_EQ(Row(1)->background(2).color(), colour) << style;
    EXPECT_FALSE(seen.contains(colour)) << style;
    seen << colour;
  }
  // An unknown style name returns false.
  EXPECT_FALSE(dsSetItemStyle(&list_, 1, 0, "nosuchstyle", 0));
}

TEST_F(SkinList, CallsOutsideTheListChangeNothing) {
  // Rows 3 and -1 and column 3 lie outside the 3 by 3 list, and a null list or window is refused;
  // each call returns false.
  EXPECT_FALSE(dsSetItemStyle(&list_, 3, 0, "column", 1));
  EXPECT_FALSE(dsSetItemStyle(&list_, -1, 0, "column", 1));
  EXPECT_FALSE(dsSetItemStyle(&list_, 0, 3, "column", 1));
  EXPECT_FALSE(dsSetDrawItemValueEx(&list_, 3, 0, "level", "#adico", 1));
  EXPECT_FALSE(dsSetDrawItemValueEx(nullptr, 0, 0, "level", "#adico", 1));
  EXPECT_FALSE(dsSkinWindow(nullptr, SKIN_BUTTON, "button", 0));
}

TEST_F(SkinList, IconNamesDrawDistinctIconsAndTextsStayText) {
  const char* icons[] = {
      "#adico",           "#answerico",        "#noanswerico", "#callbackanswerico", "#callbacknoanswerico",
      "#meetmeanswerico", "#meetmenoanswerico"};
  QList<QImage> seen;
  for (const char* icon : icons) {
    // In a level cell each of these icon names replaces the text with an icon, and each of the
    // seven must draw a different 16 by 16 image.
    ASSERT_TRUE(dsSetDrawItemValueEx(&list_, 0, 0, "level", icon, 1));
    EXPECT_TRUE(Row(0)->text(0).isEmpty()) << icon;
    const QImage image = Row(0)->icon(0).pixmap(16, 16).toImage();
    ASSERT_FALSE(image.isNull()) << icon;
    EXPECT_FALSE(seen.contains(image)) << icon;
    seen << image;
  }
  // A text style shows the value as text and clears the icon the level style left in cell (0, 0).
  ASSERT_TRUE(dsSetDrawItemValueEx(&list_, 0, 0, "textdefault1", "13800138000", 0));
  EXPECT_EQ(Row(0)->text(0), QStringLiteral("13800138000"));
  EXPECT_TRUE(Row(0)->icon(0).isNull());
  // Another text style in another cell sets non-ASCII text as given.
  ASSERT_TRUE(dsSetDrawItemValueEx(&list_, 2, 1, "textdefault", "会议成员", 0));
  EXPECT_EQ(Row(2)->text(1), QStringLiteral("会议成员"));
}

}  // namespace
}  // namespace platform
