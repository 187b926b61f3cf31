/*
 * Builds the skinned widgets and the dialog layout shared by the windows. TImageButton cuts a
 * three-picture strip and draws one picture, chosen from its marked, hover and pressed flags.
 * TTitleStrip moves its window, through the platform's system move where there is one and by hand
 * otherwise. The SkinnedDialog functions dress a window with a white body and a blue title strip,
 * then place labels, edits, check boxes and separators at fixed pixel positions taken from the
 * header's constants.
 */
#include "ui/uSkinControls.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

QWidget* ColouredPanel(QWidget* parent, const QColor& colour) {
  auto* panel = new QWidget(parent);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
  return panel;
}

QFont UiFont(int pixelHeight, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

void SetUiFont(QWidget* widget, int pixelHeight, bool bold) { widget->setFont(UiFont(pixelHeight, bold)); }

TImageButton::TImageButton(const QString& strip, QWidget* parent) : QWidget(parent) {
  const QPixmap all(strip);
  // Each picture is a third of the strip's width: a 123-pixel strip gives three 41-pixel pictures
  // at x = 0, 41 and 82, and the integer division drops any leftover columns.
  const int width = all.width() / 3;
  for (int i = 0; i < 3; ++i) FPictures[i] = all.copy(i * width, 0, width, all.height());
  // The button starts at the size of one picture, which is also its size hint.
  resize(FPictures[0].size());
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

void TImageButton::SetMarked(bool marked) {
  // Setting the same mark again causes no repaint.
  if (FMarked == marked) return;
  FMarked = marked;
  update();
}

TImageButton::TState TImageButton::State() const {
  // A mark overrides everything else. The pressed picture also needs the pointer still over the
  // button, so dragging off a pressed button shows it unpressed again. The enum's values index
  // FPictures directly.
  if (FMarked || (FPressed && FHover)) return TState::Pressed;
  if (FHover && isEnabled()) return TState::Hover;
  return TState::Normal;
}

void TImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // By then a disabled button has lost its pressed flag and its hover picture, so it draws its
  // normal or marked picture at half opacity.
  if (!isEnabled()) painter.setOpacity(0.5);
  painter.drawPixmap(rect(), FPictures[static_cast<int>(State())]);
}

void TImageButton::enterEvent(QEnterEvent*) {
  FHover = true;
  update();
}

void TImageButton::leaveEvent(QEvent*) {
  FHover = false;
  update();
}

void TImageButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    FPressed = true;
    update();
  }
  // Every press is accepted, including right and middle presses, so none of them reaches the
  // parent.
  event->accept();
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release position decides whether anything is emitted. A release outside the button still
  // clears the pressed flag and repaints.
  const bool inside = rect().contains(event->position().toPoint());
  const bool wasPressed = FPressed && event->button() == Qt::LeftButton;
  if (event->button() == Qt::LeftButton) FPressed = false;
  update();
  event->accept();
  if (!inside) return;
  emit mouseReleased(event->button());
  // mouseReleased fires for any button released inside, even with no earlier press. clicked needs
  // a left press that began on this button.
  if (wasPressed) emit clicked();
}

void TImageButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Disabling or enabling in the middle of a press drops the pressed flag, so the release that
    // follows emits no click.
    FPressed = false;
    update();
  }
  QWidget::changeEvent(event);
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

TTitleStrip::TTitleStrip(const QColor& colour, QWidget* parent) : QWidget(parent) {
  QPalette strip = palette();
  strip.setColor(QPalette::Window, colour);
  setPalette(strip);
  setAutoFillBackground(true);
}

void TTitleStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QWindow* handle = window()->windowHandle();
  // When the platform moves the window itself, the strip keeps no state. Otherwise the offset from
  // the window frame's corner to the pointer is stored, and mouseMoveEvent keeps that point under
  // the pointer.
  if (handle && handle->startSystemMove()) return;
  FDragging = true;
  FGrab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TTitleStrip::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging) window()->move(event->globalPosition().toPoint() - FGrab);
}

void TTitleStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FDragging = false;
}

void TModalMessageBoxes::ShowMessage(QWidget* owner, const QString& text) {
  // WindowStaysOnTopHint keeps the box above the other windows. exec blocks until the user closes
  // it.
  QMessageBox box(QMessageBox::Information, QStringLiteral("Vireo"), text, QMessageBox::Ok, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box.setFont(UiFont(16));
  box.exec();
}

namespace SkinnedDialog {

TImageButton* Dress(QWidget* window, const QString& windowTitle, const QString& caption, QSize size) {
  window->setWindowTitle(windowTitle);
  window->setFixedSize(size);
  window->setAutoFillBackground(true);
  QPalette white = window->palette();
  white.setColor(QPalette::Window, Qt::white);
  window->setPalette(white);
  // The separator rule applies to the object name that AddSeparator gives its lines.
  window->setStyleSheet(QStringLiteral(
      "QLabel { color: #333333; }"
      "QLineEdit { border: 1px solid #C8CDD4; border-radius: 3px; padding: 0 6px; background: white; color: #222222; }"
      "QLineEdit:focus { border-color: #0080FF; }"
      "QFrame#separator { background: #E6E9EE; }"
      "QCheckBox { color: #333333; }"));

  auto* title = new TTitleStrip(QColor(0x00, 0x80, 0xFF), window);
  title->setGeometry(0, 0, size.width(), kTitleHeight);
  auto* label = new QLabel(caption, title);
  SetUiFont(label, 18, true);
  label->setStyleSheet(QStringLiteral("color: white;"));
  label->setGeometry(16, 0, 200, kTitleHeight);
  // The caption lets mouse events through, so a press on the text still reaches the strip and
  // drags the window.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* close = new TImageButton(QStringLiteral(":/ui/pictures/btn-close.png"), title);
  // The 41-pixel close button sits at the strip's right end. It is returned so the caller decides
  // what closing does.
  close->setGeometry(size.width() - 41, 0, 41, 41);
  return close;
}

QLineEdit* AddRowEdit(QWidget* parent, const QString& label, int top) {
  auto* caption = new QLabel(label, parent);
  SetUiFont(caption, 16);
  // Worked example: the label covers x 30 to 130 and is right-aligned, and the edit covers 136 to
  // 346, leaving a 6-pixel gap between them.
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  caption->setGeometry(kLabelLeft, top, kLabelWidth, kRowHeight);
  auto* edit = new QLineEdit(parent);
  SetUiFont(edit, 16);
  edit->setGeometry(kEditLeft, top, kEditWidth, kRowHeight);
  return edit;
}

QCheckBox* AddRowCheckBox(QWidget* parent, const QString& caption, int top) {
  auto* box = new QCheckBox(caption, parent);
  SetUiFont(box, 16);
  // Check boxes line up with the edits column and are 22 pixels high, less than a row.
  box->setGeometry(kEditLeft, top, kEditWidth, 22);
  return box;
}

void AddSeparator(QWidget* parent, int top) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("separator"));
  // The width is read from the parent now, so the parent must already have its final size, as
  // Dress gives it, before this is called.
  line->setGeometry(20, top, parent->width() - 40, 1);
}

}  // namespace SkinnedDialog
