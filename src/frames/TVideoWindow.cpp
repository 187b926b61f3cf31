/*
 * Keeps an X11 window of its own over a widget's area, as a child of the top-level's X window, for
 * libVLC to draw into. Geometry and stacking events of any widget in that top-level queue one
 * high-priority follow event. Follow then places, sizes and shapes the window to the part of the
 * widget that can be seen, and unmaps it when none can. Before the top-level's X window is
 * destroyed, the window is parked on the root; the next follow reparents it into the new one.
 */
#include "frames/TVideoWindow.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

// Registered once, so it cannot collide with Qt's own event types or any other type registered in
// the process.
const QEvent::Type kFollowEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Widget coordinates to device pixels, rounded outward so no seen pixel is cut off: at ratio 1.5,
// (1,1) 3×3 becomes (1.5,1.5) 4.5×4.5, then (1,1) 5×5.
QRect Scaled(const QRect& rect, qreal ratio) {
  if (ratio == 1.0) return rect;
  return QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect();
}

}  // namespace

TVideoWindow::TVideoWindow(QWidget& view) : FView(view) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  FConnection = x11 != nullptr ? x11->connection() : nullptr;
  // Without X11 nothing is created, and returning here skips installing the filter, so no event
  // ever reaches Follow or Park.
  if (FConnection == nullptr) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
  FRoot = FParent = screen->root;
  FWindow = xcb_generate_id(FConnection);
  // Black wherever libVLC has drawn nothing yet (before the first picture, the bars): the X
  // server clears to it, as nobody paints this window. Until it has a top-level it waits
  // unmapped on the root, where no window manager takes it.
  const std::uint32_t values[] = {screen->black_pixel, 1};
  // One pixel to start; Follow sets the real geometry. The values follow their mask bits in order:
  // background pixel, then override-redirect.
  xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, FRoot, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(FConnection, &xcb_shape_id);
  // Without the shape extension, the window covers the widget's whole rectangle, even where other
  // widgets lie above it.
  FShapes = shape != nullptr && shape->present;
  xcb_flush(FConnection);
  qApp->installEventFilter(this);
  QueueFollow();
}

TVideoWindow::~TVideoWindow() {
  if (FConnection == nullptr) return;
  xcb_destroy_window(FConnection, FWindow);
  xcb_flush(FConnection);
}

// The parts of the widget's rectangle, in its own coordinates, that cannot be seen: those outside
// any ancestor up to the top-level, and those under a later, shown sibling of the widget or of any
// ancestor.
QRegion TVideoWindow::Hidden(const QWidget& widget) {
  const QRect own = widget.rect();
  QRegion hidden;
  for (const QWidget* child = &widget; !child->isWindow() && child->parentWidget() != nullptr;
       child = child->parentWidget()) {
    const QWidget* parent = child->parentWidget();
    const QPoint parentAt = widget.mapFrom(parent, QPoint(0, 0));
    hidden += QRegion(own) - QRect(parentAt, parent->size());
    // Later children are stacked above earlier ones.
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(child)) + 1; i < siblings.size(); ++i) {
      const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
      if (sibling == nullptr || sibling->isWindow() || sibling->isHidden()) continue;
      hidden += QRect(parentAt + sibling->pos(), sibling->size()) & own;
    }
  }
  return hidden;
}

void TVideoWindow::Follow() {
  FFollowQueued = false;
  if (FConnection == nullptr) return;
  QWidget* top = FView.window();
  QWindow* handle = top->windowHandle();
  const bool hasParent = handle != nullptr && handle->handle() != nullptr;
  // Nothing seen (the view is hidden, the top-level has no native window yet, or the view is fully
  // covered): unmapped, because an empty shape would mean the whole window.
  const QRegion seen = FView.isVisible() && hasParent ? QRegion(FView.rect()) - Hidden(FView) : QRegion();
  if (seen.isEmpty()) {
    Unmap();
    xcb_flush(FConnection);
    return;
  }
  const qreal ratio = handle->devicePixelRatio();
  const QRect place = Scaled(QRect(FView.mapTo(top, QPoint(0, 0)), FView.size()), ratio);
  const auto parent = static_cast<std::uint32_t>(handle->winId());
  // The top-level's X window is new (the first one, or a recreated one). Clearing FPlace makes
  // sure the window is configured in it.
  if (parent != FParent) {
    Unmap();
    xcb_reparent_window(FConnection, FWindow, parent, static_cast<std::int16_t>(place.x()),
                        static_cast<std::int16_t>(place.y()));
    FParent = parent;
    FPlace = QRect();
  }
  if (place != FPlace) {
    FPlace = place;
    const std::uint32_t geometry[] = {static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y()),
                                      static_cast<std::uint32_t>(place.width()),
                                      static_cast<std::uint32_t>(place.height())};
    xcb_configure_window(FConnection, FWindow,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
  }
  // Rectangles are relative to the window, which sits at the widget's origin, so widget
  // coordinates only need scaling. A fully seen widget leaves the shape empty, meaning no mask at
  // all.
  QRegion shape;  // the whole window
  if (seen != QRegion(FView.rect()))
    for (const QRect& part : seen) shape += Scaled(part, ratio);
  if (FShapes && shape != FShape) {
    FShape = shape;
    if (shape.isEmpty()) {
      // A None mask removes the shape, so the window is a plain rectangle again.
      xcb_shape_mask(FConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, FWindow, 0, 0, XCB_NONE);
    } else {
      std::vector<xcb_rectangle_t> rects;
      for (const QRect& part : shape)
        rects.push_back({static_cast<std::int16_t>(part.x()), static_cast<std::int16_t>(part.y()),
                         static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(part.height())});
      xcb_shape_rectangles(FConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, FWindow, 0,
                           0, static_cast<std::uint32_t>(rects.size()), rects.data());
    }
  }
  // Raised and mapped only after an unmap; while it stays mapped, later calls just adjust it.
  if (!FMapped) {
    // Above anything else Qt keeps in the top-level.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(FConnection, FWindow, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_map_window(FConnection, FWindow);
    FMapped = true;
  }
  xcb_flush(FConnection);
}

void TVideoWindow::Unmap() {
  if (!FMapped) return;
  xcb_unmap_window(FConnection, FWindow);
  FMapped = false;
}

// Moves the window to the root before the top-level's X window goes, so it is not destroyed along
// with it. The cleared place makes the next Follow configure it again.
void TVideoWindow::Park() {
  if (FParent == FRoot) return;
  Unmap();
  xcb_reparent_window(FConnection, FWindow, FRoot, 0, 0);
  FParent = FRoot;
  FPlace = QRect();
  xcb_flush(FConnection);
}

// However many events arrive, only one follow is pending; Follow clears the flag before it starts.
void TVideoWindow::QueueFollow() {
  if (FFollowQueued) return;
  FFollowQueued = true;
  // Ahead of the window's next paint, so a panel raised over the video is never drawn under it.
  QCoreApplication::postEvent(this, new QEvent(kFollowEvent), Qt::HighEventPriority);
}

bool TVideoWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
      // Any widget of the same top-level can move over the view or uncover it, so every such
      // widget is followed, not only the view and its ancestors.
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == FView.window()) QueueFollow();
      break;
    case QEvent::PlatformSurface:
      if (watched == FView.window()->windowHandle()) {
        // Sent before the top-level's X window goes, and after a new one is made.
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
          Park();
        QueueFollow();
      }
      break;
    default: break;
  }
  // Only watches: every event still goes on to its target.
  return false;
}

bool TVideoWindow::event(QEvent* event) {
  if (event->type() != kFollowEvent) return QObject::event(event);
  Follow();
  return true;
}
