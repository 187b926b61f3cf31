#include "ui/TTrayIcon.h"

#include "ui/uSkinControls.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

TTrayIcon::TTrayIcon(const QIcon& icon, QObject* parent)
    : QObject(parent), FMenu(new QMenu), FIcon(new QSystemTrayIcon(icon, this)) {
  FMenu->setFont(UiFont(14));
  connect(FMenu->addAction(QStringLiteral("设置")), &QAction::triggered, this, &TTrayIcon::SettingsChosen);
  FMenu->addSeparator();
  connect(FMenu->addAction(QStringLiteral("关闭")), &QAction::triggered, this, &TTrayIcon::CloseChosen);
  FMenu->addSeparator();

  FIcon->setToolTip(QCoreApplication::applicationName().left(127));
  FIcon->setContextMenu(FMenu);
  // A double click also starts with a single click, which is the one that counts.
  connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) emit Clicked();
  });
  FIcon->show();
}

TTrayIcon::~TTrayIcon() {
  FIcon->hide();
  delete FMenu;  // a menu is a window of its own, not a child of this object
}

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }
