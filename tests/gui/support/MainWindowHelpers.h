#pragma once
// What the main window's tests share beside the fixture: controls by name, a
// station that announces songs, and a look at the files a recording left.

#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"

namespace mainwindow {

template <typename T>
T* Control(QObject& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (!control) qFatal("no control %s", name);
  return control;
}

inline constexpr int kMetaint = 1000;

// 50 blocks a second, a new song every 10 blocks from block 2 on.
inline station::IcyServerOptions SongStation(std::string titlePrefix = "Song ") {
  station::IcyServerOptions options;
  options.headers = {"icy-name:Window Radio", "icy-br:128", "content-type:audio/mpeg",
                     "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.bytesPerSecond = 50000;
  options.metadata = [titlePrefix](uint64_t block) -> std::string {
    return block < 2 ? "" : "StreamTitle='" + titlePrefix + std::to_string(block / 10) + "';";
  };
  return options;
}

// A recording of `server` runs and has announced `songs` songs. (The song
// count of the recording before stays until the new one has connected.)
inline bool WaitForSongs(const station::IcyServer& server, int songs, int limitMs = 15000) {
  return QTest::qWaitFor(
      [&] { return server.ConnectionCount() >= 1 && RecordingActive() && StreamClient.SongCount >= songs; },
      limitMs);
}

inline QString Address(const station::IcyServer& server) { return QString("127.0.0.1:%1/").arg(server.Port()); }

// The files of a folder with the given extension, by name.
inline std::vector<std::filesystem::path> FilesWithExtension(const std::string& folder, const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace mainwindow
