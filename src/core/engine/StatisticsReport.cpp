#include "engine/StatisticsReport.h"

#include <algorithm>
#include <cmath>

#include "text/Format.h"
#include "engine/StreamClient.h"

namespace {

int Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(whole)));
}

std::string Bar(int percent) {
  std::string bar(51, '=');
  int cell = std::clamp(percent / 2, 0, 50);
  bar[static_cast<size_t>(cell)] = '#';
  return "[" + bar + "]";
}

}  // namespace

std::string BuildStatisticsReport() {
  if (!StreamClient.IsConnected) {
    return "Buffer Size: 0\r\nRead Buffer status: 0 (0%)\r\n" + Bar(0) +
           "\r\nTotal readed bytes: 0\r\nWrite status: 0 (0%)\r\n" + Bar(0);
  }
  std::string report;
  try {
    int64_t blockSize = StreamClient.BlockSize();
    int64_t fill = StreamClient.BufferFill;
    int64_t lastWrite = StreamClient.LastWrite;
    int32_t metaBytes = StreamClient.MetaBytes;
    int readPercent = Percent(fill, blockSize);
    int writePercent = Percent(lastWrite, blockSize);
    report += "Buffer Size: \t\t" + std::to_string(blockSize) + " (" + ConvertBytesTo(static_cast<double>(blockSize)) + ")\r\n";
    report += "\r\n";
    report += "Read Buffer status: \t" + std::to_string(fill) + " (" + std::to_string(readPercent) + "%)\r\n";
    report += Bar(readPercent) + "\r\n";
    report += "Write status: \t\t" + std::to_string(lastWrite) + " (" + std::to_string(writePercent) + "%)\r\n";
    report += Bar(writePercent) + "\r\n";
    report += "\r\n";
    report += "MetaData Received: \t" + std::to_string(metaBytes) + " (" + ConvertBytesTo(metaBytes) + ")\r\n";
    report += "Total readed bytes: \t" + std::to_string(StreamClient.TotalRead.Get()) + "\r\n";
    report += "\r\n";
    report += "Received bytes: \t" + ConvertBytesTo(StreamClient.ReceivedBytes) + "\r\n";
    report += "Sent bytes: \t\t" + ConvertBytesTo(StreamClient.SentBytes);
  } catch (const std::exception&) {
  }
  return report;
}
