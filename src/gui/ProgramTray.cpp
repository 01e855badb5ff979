#include "ProgramTray.h"

#include <QCursor>
#include <algorithm>

#include "Desktop.h"
#include "display/StatusTexts.h"

namespace {

// The longest tray hint the desktops show whole.
constexpr size_t kTrayHintCharacters = 255;

}  // namespace

ProgramTray::ProgramTray(QWidget* window, const QList<QIcon>& icons) : QObject(window), icons_(icons) {
  Menu = new QMenu(window);
  Menu->setObjectName("PopupMenu1");
  Hide1 = Menu->addAction("Hide");
  Hide1->setObjectName("Hide1");
  Show1 = Menu->addAction("Show");
  Show1->setObjectName("Show1");
  Show1->setVisible(false);
  Separator = Menu->addSeparator();
  Separator->setObjectName("N1");
  Exit1 = Menu->addAction("Exit");
  Exit1->setObjectName("Exit1");
  Icon = new QSystemTrayIcon(window);
  Icon->setObjectName("TrayIcon1");
  Icon->setToolTip("Airwavebottler 0.7");
  Icon->setContextMenu(Menu);
  connect(Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) emit Clicked();
    if (reason == QSystemTrayIcon::DoubleClick) emit DoubleClicked();
  });
}

void ProgramTray::ShowIcon(int index) {
  Icon->setIcon(icons_[std::clamp<int>(index, 0, static_cast<int>(icons_.size()) - 1)]);
  Icon->show();
}

void ProgramTray::SetHint(const std::string& hint) {
  Icon->setToolTip(QString::fromStdString(PlatformHint(hint, kTrayHintCharacters)));
}

void ProgramTray::OfferShow(bool show) {
  Hide1->setVisible(!show);
  Show1->setVisible(show);
}

void ProgramTray::PopUpMenu() { Menu->popup(QCursor::pos()); }

void ProgramTray::Notify(const std::string& title, const std::string& text) {
  TheDesktop().Notify(*Icon, QString::fromStdString(title), QString::fromStdString(text));
}
