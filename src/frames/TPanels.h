#pragma once
// The plain panels of the frames: shown and hidden by the frames' logic.

#include "frames/uMediaViews.h"

#include <QPixmap>
#include <QWidget>

// A plain panel that the frames show and hide.
class TPanel : public QWidget, public IVisual {
 public:
  explicit TPanel(QWidget* parent = nullptr);
  void SetVisible(bool visible) override { setVisible(visible); }
  bool IsVisible() const override { return !isHidden(); }
};

// The error display: a white panel with a still picture that fits it.
class TErrorPanel final : public TPanel {
 public:
  TErrorPanel(const QString& picture, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap FPicture;
};
