#pragma once
// The terminal's icon in the tray, with its menu (设置, 关闭). It only reports what the user
// chose; the main window's decisions act on it.

#include <QIcon>
#include <QObject>

class QMenu;
class QSystemTrayIcon;

class TTrayIcon final : public QObject {
  Q_OBJECT

 public:
  TTrayIcon(const QIcon& icon, QObject* parent = nullptr);
  ~TTrayIcon() override;

  // Whether a tray host is there to show the icon (and to bring a hidden window back).
  static bool Available();

 signals:
  void Clicked();
  void SettingsChosen();
  void CloseChosen();

 private:
  QMenu* FMenu;
  QSystemTrayIcon* FIcon;
};
