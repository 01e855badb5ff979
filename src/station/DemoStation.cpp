#include "DemoStation.h"

#include "MpegFrames.h"

namespace station {

const std::vector<std::string>& DemoTitles() {
  static const std::vector<std::string> titles = {
      "The Paper Lanterns - Copper Skies",
      "Marta Ventisca - Nubes de Invierno",
      "Hljómsveit Fjarðarljós - Vetrarnótt á Heiðinni",
      "Северный Ветер - Песня о Далёкой Звезде",
      "Dawn O'Reilly - Don't Wait for the Tide",
      "Quiet Harbour - Rain & Shine",
  };
  return titles;
}

IcyServerOptions DemoStationOptions(int lifetimeMs) {
  IcyServerOptions options;
  options.statusLine = "ICY 200 OK";
  options.metaInterval = static_cast<int>(kMpegBytesPerSecond);
  options.headers = {
      "icy-notice1:<BR>This stream is the Airwavebottler demo station<BR>",
      "icy-name:Airwavebottler Demo Radio",
      "icy-genre:Ambient",
      "icy-url:http://127.0.0.1/",
      "content-type:audio/mpeg",
      "icy-pub:0",
      "icy-metaint:" + std::to_string(options.metaInterval),
      "icy-br:128",
      "icy-description:Silence in real time, with a new song every few seconds",
  };
  options.audio = MpegFrameStream;
  // One block is one second of audio; every block repeats the current title,
  // as many stations do.
  options.metadata = [](uint64_t block) {
    const std::vector<std::string>& titles = DemoTitles();
    const std::string& title = titles[(block / kDemoSecondsPerSong) % titles.size()];
    return "StreamTitle='" + title + "';StreamUrl='';";
  };
  options.bytesPerSecond = static_cast<double>(kMpegBytesPerSecond);
  options.lifetimeMs = lifetimeMs;
  options.maxConnections = 4;
  return options;
}

}  // namespace station
