#include "platform/toolkit/dialog.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "platform/core/gui_thread.h"
#include "platform/toolkit/controls.h"
#include "platform/web/web_browser.h"

namespace platform {

CDialog::CDialog(const DialogTemplate& dialogTemplate)
    : template_(dialogTemplate), units_(DialogUnitsFor(dialogTemplate.fontPointSize)) {}

CDialog::~CDialog() {
  // Destroying the window hides it and moves the focus, and a combo box that
  // loses it may still report a choice; by then there is no dialog left to
  // handle it.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

QRect CDialog::MapDialogRect(int x, int y, int width, int height) const { return units_.Map(x, y, width, height); }

bool CDialog::Create(QWidget* parent) {
  if (created_) return true;
  // The skin tells apart pages that share one item by their dialog number.
  setProperty("dialogId", QString::number(template_.id));
  if (template_.style & kChild) {
    setParent(parent, Qt::Widget);
  } else {
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (template_.style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    if (template_.style & kAppWindow)
      flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    setParent(parent, flags);
    setWindowTitle(QString::fromUtf8(template_.caption ? template_.caption : ""));
  }
  // The templates name the desktop's dialog fonts; the program's own font
  // stands in, at the size the dialog units were chosen for.
  setFont(DialogFont(template_.fontPointSize));
  const QRect size = MapDialogRect(0, 0, template_.width, template_.height);
  setFixedSize(size.width(), size.height());
  installEventFilter(this);
  BuildControls();
  created_ = true;
  return OnInitDialog();
}

void CDialog::BuildControls() {
  QButtonGroup* radioGroup = nullptr;
  for (const ControlSpec& control : template_.controls) {
    QWidget* widget = MakeControl(control);
    QRect place = MapDialogRect(control.x, control.y, control.width, control.height);
    if (qobject_cast<QComboBox*>(widget)) place.setHeight(ClosedComboHeight(font()));
    widget->setGeometry(place);
    // A control of a window not yet shown shows with it; showing it now
    // would also style it now, before its dialog gives it its skin item.
    if (control.style & kHidden) widget->hide();
    widget->setEnabled(!(control.style & kDisabled));
    widget->setProperty("controlId", control.id);
    widget->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
      combo->lineEdit()->installEventFilter(this);
    }
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      if (!radioGroup || (control.style & kGroup)) {
        radioGroup = new QButtonGroup(this);
        radioGroup->setExclusive(true);
      }
      radio->setAutoExclusive(false);
      radioGroup->addButton(radio);
    } else if (control.style & kGroup) {
      radioGroup = nullptr;
    }
    items_[control.id] = widget;
    Wire(control, widget);
  }
}

QWidget* CDialog::MakeControl(const ControlSpec& control) {
  const QString text = QString::fromUtf8(control.text ? control.text : "");
  switch (control.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, this);
      // Enter belongs to each dialog's key filter, never to a default button.
      button->setAutoDefault(false);
      button->setDefault(false);
      // Tab reaches a button in the template's order and Space presses it; a
      // click leaves the focus where the user was typing (the dial pad types
      // into the number box, a refused form keeps its cursor). A button that
      // no handler answers is decoration and is no stop on the way.
      button->setFocusPolicy(HandlesCommand(control.id) ? Qt::TabFocus : Qt::NoFocus);
      return button;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(text, this);
    case ControlKind::RadioButton:
      return new QRadioButton(text, this);
    case ControlKind::Static: {
      auto* label = new StaticLabel(this);
      label->setText(text);
      // A link that acts is a stop on the Tab path, like a button, and a
      // click leaves the focus where it was.
      label->setFocusPolicy(HandlesCommand(control.id) ? Qt::TabFocus : Qt::NoFocus);
      return label;
    }
    case ControlKind::Edit: {
      if (control.style & kMultiLine) {
        auto* multi = new MultiLineEdit(this);
        multi->setPlainText(text);
        multi->setReadOnly(control.style & kReadOnly);
        return multi;
      }
      auto* edit = new QLineEdit(text, this);
      if (control.style & kPassword) edit->setEchoMode(QLineEdit::Password);
      // A digits-only edit takes nothing else, typed or pasted.
      if (control.style & kNumber) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      edit->setReadOnly(control.style & kReadOnly);
      return edit;
    }
    case ControlKind::ComboBox:
    case ControlKind::ComboList: {
      auto* combo = new QComboBox(this);
      combo->setEditable(control.kind == ControlKind::ComboBox);
      combo->setInsertPolicy(QComboBox::NoInsert);
      // What is typed is what counts: Enter must never take a longer entry
      // of the list that the box completed inline. The list still drops down.
      // A list without an edit field has no completer to remove.
      if (combo->isEditable()) combo->setCompleter(nullptr);
      combo->setMaxVisibleItems(12);
      return combo;
    }
    case ControlKind::ListView: {
      auto* list = new QTreeWidget(this);
      list->setRootIsDecorated(false);
      list->setUniformRowHeights(true);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      list->header()->setStretchLastSection(true);
      return list;
    }
    case ControlKind::Slider:
      return new TrackBar((control.style & kVertical) ? Qt::Vertical : Qt::Horizontal, this);
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      if (control.style & kVertical) bar->setOrientation(Qt::Vertical);
      return bar;
    }
    case ControlKind::Animation:
      return new AnimationLabel(this);
    case ControlKind::Browser:
      return new WebBrowser(this);
  }
  return new QWidget(this);
}

void CDialog::Wire(const ControlSpec& control, QWidget* widget) {
  const int id = control.id;
  auto command = [this, id](Notify notify) { return [this, id, notify] { Dispatch(Command(id, notify)); }; };
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    connect(button, &QAbstractButton::clicked, this, command(Notify::Clicked));
  } else if (auto* label = qobject_cast<StaticLabel*>(widget)) {
    connect(label, &StaticLabel::clicked, this, command(Notify::Clicked));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    connect(combo, &QComboBox::activated, this, command(Notify::SelChange));
    if (combo->lineEdit()) {
      connect(combo->lineEdit(), &QLineEdit::textEdited, this, command(Notify::EditChange));
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    connect(edit, &QLineEdit::textEdited, this, command(Notify::EditChange));
  } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
    connect(multi, &QPlainTextEdit::textChanged, this, command(Notify::EditChange));
  } else if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
    connect(list, &QTreeWidget::itemDoubleClicked, this, command(Notify::DoubleClick));
    connect(list, &QTreeWidget::itemSelectionChanged, this, command(Notify::ItemChanged));
  } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
    connect(slider, &QSlider::valueChanged, this, command(Notify::EditChange));
  }
}

QWidget* CDialog::Item(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

void CDialog::SetItemText(int id, const QString& text) {
  QWidget* widget = Item(id);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
    multi->setPlainText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (combo->isEditable()) combo->setEditText(text);
  }
}

QString CDialog::ItemText(int id) const {
  QWidget* widget = Item(id);
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) return multi->toPlainText();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  return {};
}

void CDialog::ShowItem(int id, bool show) {
  if (QWidget* widget = Item(id)) widget->setVisible(show);
}

bool CDialog::IsItemVisible(int id) const {
  const QWidget* widget = Item(id);
  return widget && !widget->isHidden();
}

void CDialog::CheckItem(int id, bool checked) {
  if (auto* button = Item<QAbstractButton>(id)) button->setChecked(checked);
}

bool CDialog::IsItemChecked(int id) const {
  const auto* button = Item<QAbstractButton>(id);
  return button && button->isChecked();
}

bool CDialog::HandlesCommand(int controlId) const {
  const MessageKey clicked = Command(controlId, Notify::Clicked);
  const MessageMap map = GetMessageMap();
  return std::any_of(map.begin(), map.end(), [&](const MessageMapEntry& entry) { return entry.key == clicked; });
}

bool CDialog::Dispatch(const MessageKey& key, long* result) {
  for (const MessageMapEntry& entry : GetMessageMap()) {
    if (entry.key == key) {
      const long value = entry.handler(*this);
      if (result) *result = value;
      return true;
    }
  }
  return false;
}

long CDialog::SendMessage(unsigned message) {
  long result = 0;
  SendToGui(this, [this, message, &result] {
    if (message == WM_CLOSE) {
      OnClose();
    } else {
      Dispatch(Message(message), &result);
    }
  });
  return result;
}

void CDialog::PostMessage(unsigned message) {
  PostToGui(this, [this, message] {
    if (message == WM_CLOSE) {
      OnClose();
    } else {
      Dispatch(Message(message));
    }
  });
}

void CDialog::SetTimer(int id, int milliseconds) {
  auto& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(milliseconds);
}

void CDialog::KillTimer(int id) {
  const auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

bool CDialog::IsTimerArmed(int id) const {
  const auto it = timers_.find(id);
  return it != timers_.end() && it->second->isActive();
}

int CDialog::TimerInterval(int id) const { return IsTimerArmed(id) ? timers_.at(id)->interval() : -1; }

bool CDialog::FireTimer(int id) {
  if (!IsTimerArmed(id)) return false;
  OnTimer(id);
  return true;
}

void CDialog::DefaultClose() {
  for (auto& [id, timer] : timers_) timer->stop();
  closing_ = true;
  hide();
  closing_ = false;
  emit Closed();
}

void CDialog::setVisible(bool visible) {
  const bool wasHidden = isHidden();
  QDialog::setVisible(visible);
  if (created_ && wasHidden != isHidden()) OnShowWindow(visible);
}

void CDialog::closeEvent(QCloseEvent* event) {
  // The caption's close box and Alt+F4 arrive here; they go through the
  // dialog's own close handling, which decides whether the window ends.
  if (closing_) {
    event->accept();
    return;
  }
  event->ignore();
  OnClose();
}

void CDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog would close on Esc and press a default button on Enter; here the
  // key filter decides, and a key nobody wanted just stops.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool CDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  // A key travels from the focused control up its parents; act once, at the
  // control it was aimed at.
  QWidget* focus = QApplication::focusWidget();
  const bool aimedHere = watched == focus || (watched == this && (!focus || !isAncestorOf(focus)));
  if (!aimedHere) return false;
  return WalkPreTranslate(*static_cast<QKeyEvent*>(event));
}

bool CDialog::WalkPreTranslate(QKeyEvent& event) {
  for (QWidget* widget = this; widget; widget = widget->parentWidget()) {
    if (auto* dialog = qobject_cast<CDialog*>(widget); dialog && dialog->PreTranslateMessage(event)) {
      return true;
    }
    if (widget->isWindow()) break;  // a pop-up's owner does not see its keys
  }
  return false;
}

}  // namespace platform
