#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSystemTrayIcon>

namespace {
Desktop realDesktop;
Desktop* replacement = nullptr;
}  // namespace

bool Desktop::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

std::optional<VolumeInfo> Desktop::Volume(const QString& path) {
  if (path.trimmed().isEmpty()) return std::nullopt;
  QStorageInfo storage(path);
  // Qt gives -1 for a figure it could not read: that volume was not measured.
  if (!storage.isValid() || !storage.isReady() || storage.bytesTotal() < 0 || storage.bytesAvailable() < 0)
    return std::nullopt;
  return VolumeInfo{storage.rootPath(), static_cast<uint64_t>(storage.bytesTotal()),
                    static_cast<uint64_t>(storage.bytesAvailable())};
}

std::optional<QString> Desktop::PickFolder(QWidget* parent, const QString& title, const QString& start) {
  QString folder = QFileDialog::getExistingDirectory(parent, title, start);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

void Desktop::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

bool Desktop::SystemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString Desktop::MusicFolder() { return QStandardPaths::writableLocation(QStandardPaths::MusicLocation); }
void Desktop::Notify(QSystemTrayIcon& icon, const QString& title, const QString& text) {
  constexpr int kShownMs = 10000;
  icon.showMessage(title, text, QSystemTrayIcon::Information, kShownMs);
}

Desktop& TheDesktop() { return replacement ? *replacement : realDesktop; }

void SetDesktopForTesting(Desktop* desktop) { replacement = desktop; }
