#include "platform/toolkit/skin.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeWidget>

#include "platform/toolkit/skin_images.h"

namespace platform {

namespace {

struct SkinState {
  QString folder;
  QString sheetBefore;
  QHash<QString, QIcon> icons;
};

SkinState& State() {
  static SkinState state;
  static const bool iconsReleased = [] {
    qAddPostRoutine([] { State().icons.clear(); });  // pixmaps must go before the application
    return true;
  }();
  (void)iconsReleased;
  return state;
}

QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

void Repolish(QWidget* widget) {
  // Re-polished by hand, a control that only inherits its font would fall
  // back to the application's: it keeps its parent's as its own.
  if (!widget->isWindow() && !widget->testAttribute(Qt::WA_SetFont) && widget->parentWidget()) {
    widget->setFont(widget->parentWidget()->font());
  }
  QStyle* style = widget->style();
  style->unpolish(widget);
  style->polish(widget);
  widget->update();
}

// Underlines a link while the mouse is over it, as links do.
class LinkHover : public QObject {
 public:
  explicit LinkHover(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
      QFont font = label_->font();
      font.setUnderline(event->type() == QEvent::Enter);
      label_->setFont(font);
    }
    return false;
  }

 private:
  QLabel* label_;
};

void MakeLink(QWidget* widget) {
  widget->setCursor(Qt::PointingHandCursor);
  auto* label = qobject_cast<QLabel*>(widget);
  if (label && !label->findChild<LinkHover*>(QString(), Qt::FindDirectChildrenOnly)) new LinkHover(label);
}

// Row colours by row style: idle, talking, ringing, muted or on hold, left.
QColor RowColour(const QString& style) {
  static const QHash<QString, QColor> colours = {
      {QStringLiteral("column"), QColor(0xFF, 0xFF, 0xFF)},  {QStringLiteral("column1"), QColor(0xE1, 0xF5, 0xE8)},
      {QStringLiteral("column2"), QColor(0xFF, 0xF4, 0xD6)}, {QStringLiteral("column3"), QColor(0xEA, 0xEE, 0xF3)},
      {QStringLiteral("column4"), QColor(0xFB, 0xE6, 0xE4)},
  };
  return colours.value(style);
}

QColor TextColour(const QString& cellStyle) {
  return cellStyle == QLatin1String("textdefault1") ? QColor(0x33, 0x55, 0x7F) : QColor(0x1F, 0x2D, 0x3D);
}

// Call kinds have their colour; an answered call is a filled disc with a
// tick, a missed one a ring with a red slash.
QIcon PaintedIcon(const QString& name) {
  constexpr int kSize = 32;
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(3, 3, kSize - 6, kSize - 6);

  if (name == QLatin1String("adico")) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1E, 0x6F, 0xD9));
    painter.drawEllipse(QRectF(10, 3, 12, 12));
    QPainterPath body;
    body.moveTo(4, 29);
    body.cubicTo(4, 17, 28, 17, 28, 29);
    body.closeSubpath();
    painter.drawPath(body);
    return QIcon(pixmap);
  }

  QColor kind(0x8A, 0x99, 0xAD);
  if (name.startsWith(QLatin1String("answer")) || name.startsWith(QLatin1String("noanswer"))) {
    kind = QColor(0x1E, 0x6F, 0xD9);
  } else if (name.startsWith(QLatin1String("callback"))) {
    kind = QColor(0x12, 0x9C, 0x9C);
  } else if (name.startsWith(QLatin1String("meetme"))) {
    kind = QColor(0x7B, 0x5C, 0xD6);
  }
  const bool known = kind != QColor(0x8A, 0x99, 0xAD);
  const bool missed = name.contains(QLatin1String("noanswer"));
  if (!known) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kind);
    painter.drawEllipse(disc.adjusted(6, 6, -6, -6));
  } else if (missed) {
    painter.setPen(QPen(kind, 3));
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    painter.setPen(QPen(QColor(0xE0, 0x52, 0x4C), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 22), QPointF(22, 10));
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kind);
    painter.drawEllipse(disc);
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(9.5, 16.5);
    tick.lineTo(14, 21);
    tick.lineTo(22.5, 11.5);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
  return QIcon(pixmap);
}

// An icon from the skin's images when it has one ("images/<name>.png"),
// otherwise one drawn here.
QIcon SkinIcon(const QString& name) {
  SkinState& state = State();
  const auto cached = state.icons.constFind(name);
  if (cached != state.icons.constEnd()) return *cached;
  const QString file = state.folder + QStringLiteral("/images/") + name + QStringLiteral(".png");
  QIcon icon = (!state.folder.isEmpty() && QFile::exists(file)) ? QIcon(file) : PaintedIcon(name);
  state.icons.insert(name, icon);
  return icon;
}

QTreeWidgetItem* Cell(QTreeWidget* list, int row, int column) {
  if (!list || row < 0 || column < 0 || column >= list->columnCount()) return nullptr;
  return list->topLevelItem(row);
}

}  // namespace

QString SkinFamily(const QString& itemName) {
  qsizetype end = itemName.size();
  while (end > 0 && itemName.at(end - 1).isDigit()) --end;
  return itemName.left(end);
}

QString LoadedSkinFolder() { return State().folder; }

bool dsLoadSkin(const QString& folder, int /*reserved*/) {
  const QDir dir(folder);
  QFile sheetFile(dir.filePath(QStringLiteral("skin.qss")));
  if (!sheetFile.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // Image addresses in the sheet are relative to the skin folder, not to the
  // current directory as Qt would take them.
  QString sheet = QString::fromUtf8(sheetFile.readAll());
  sheet.replace(QStringLiteral("url(images/"), QStringLiteral("url(") + dir.absoluteFilePath("images") + '/');
  ReadAsSkinImages(SheetImages(sheet));

  SkinState& state = State();
  if (state.folder.isEmpty()) state.sheetBefore = qApp->styleSheet();
  state.folder = dir.absolutePath();
  state.icons.clear();
  // One base style and palette, so the skin looks the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(fusion);
    QApplication::setPalette(fusion->standardPalette());
  }
  qApp->setStyleSheet(sheet);
  return true;
}

bool dsSkinWindow(QWidget* window, int kind, const char* itemName, int /*reserved*/) {
  if (!window) return false;
  const QString name = Utf8(itemName);
  const QString family = SkinFamily(name);
  window->setProperty(kSkinProperty, name);
  window->setProperty(kSkinFamilyProperty, family);
  if (kind == SKIN_DIALOG) window->setAttribute(Qt::WA_StyledBackground, true);
  if (kind == SKIN_STATIC && family == QLatin1String("linkstatic")) MakeLink(window);
  if (kind == SKIN_STATIC && name == QLatin1String("static_ad")) window->setCursor(Qt::PointingHandCursor);
  if (window->testAttribute(Qt::WA_WState_Polished)) {
    // Styled before: styled again by its new item.
    Repolish(window);
  } else if (kind != SKIN_DIALOG) {
    // Styled once, by its item, as Qt would when it is first shown; its
    // dialog's code sees the look (a caption the skin gives) from here on.
    window->ensurePolished();
  }
  // A dialog not yet styled waits for its controls' items: Qt styles it
  // when it is first shown, and its controls with it that had none.
  return true;
}

bool dsSetItemStyle(QTreeWidget* list, int row, int column, const char* style, int redraw) {
  QTreeWidgetItem* item = Cell(list, row, column);
  if (!item) return false;
  const QColor colour = RowColour(Utf8(style));
  if (colour.isValid()) item->setBackground(column, colour);
  if (redraw) list->viewport()->update();
  return colour.isValid();
}

bool dsSetDrawItemValueEx(QTreeWidget* list, int row, int column, const char* style, const char* value, int redraw) {
  QTreeWidgetItem* item = Cell(list, row, column);
  if (!item) return false;
  const QString cellStyle = Utf8(style);
  const QString text = Utf8(value);
  if (text.startsWith('#')) {
    item->setIcon(column, SkinIcon(text.mid(1)));
    item->setText(column, QString());
  } else {
    item->setIcon(column, QIcon());
    item->setText(column, text);
  }
  item->setForeground(column, TextColour(cellStyle));
  if (redraw) list->viewport()->update();
  return true;
}

void dsExitSkin() {
  SkinState& state = State();
  if (state.folder.isEmpty()) return;
  qApp->setStyleSheet(state.sheetBefore);
  ReadAsSkinImages({});
  state = SkinState{};
}

}  // namespace platform
