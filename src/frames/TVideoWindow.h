#pragma once
// The X11 window libVLC draws a view's video into: a child of the view's top-level X window that
// Qt neither knows nor paints nor composes, so a frame costs what it costs libVLC alone, however
// Qt draws the rest of the window (through OpenGL once a web view has been shown).
//
// It is not a native widget: that would make the view's parents and siblings native too, which
// breaks Qt 6.4's composition of the web views in the same window. Nor is it a QWindow: Qt
// destroys child windows with their top-level's X window (when that window changes its surface
// or its flags), and libVLC's output cannot move to a new one while it plays. So it follows the
// view by hand: its place in the top-level, whether the view is shown, and the parts of the view
// that other widgets cover (the tools bar, a panel raised over it), cut out of its shape so those
// widgets stay on top. It selects no input: clicks on the video reach the top-level, which
// gives them to the widget under the mouse, the view.

#include <QObject>
#include <QRect>
#include <QRegion>

#include <cstdint>

class QWidget;
struct xcb_connection_t;

class TVideoWindow final : public QObject {
 public:
  // Needs the X11 platform.
  explicit TVideoWindow(QWidget& view);
  ~TVideoWindow() override;

  // The X window to hand to libVLC; it exists from construction to destruction.
  std::uint32_t XWindow() const { return FWindow; }
  bool IsMapped() const { return FMapped; }

  // The part of a widget that other widgets of its window hide: visible widgets stacked above
  // it or above one of its parents, and whatever lies outside a parent.
  static QRegion Hidden(const QWidget& widget);

  // Puts the window where the view is, shaped to what of the view can be seen, or unmaps it.
  void Follow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Follows once, before the window is painted next: changes to the widgets come in bursts.
  void QueueFollow();
  // Out of a top-level whose X window is about to go, which would take this one with it.
  void Park();
  void Unmap();

  QWidget& FView;
  xcb_connection_t* FConnection = nullptr;
  std::uint32_t FRoot = 0;
  std::uint32_t FWindow = 0;
  std::uint32_t FParent = 0;
  bool FShapes = false;  // the server has the shape extension
  bool FMapped = false;
  bool FFollowQueued = false;
  QRect FPlace;    // in the parent, device pixels
  QRegion FShape;  // in the window, device pixels; empty: the whole window
};
