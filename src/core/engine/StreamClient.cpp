#include "engine/StreamClient.h"

#include "frontend/Console.h"

TStreamClient StreamClient;

namespace {
// While the recording has a StopReason, it is what the console line shows.
const bool consoleOverrideInstalled =
    (SetConsoleOverride([] { return StreamClient.StopReason.Get(); }), true);
}  // namespace

TSongs SongList::Copy() const {
  std::lock_guard lock(mutex_);
  return songs_;
}

size_t SongList::Count() const {
  std::lock_guard lock(mutex_);
  return songs_.size();
}

void SongList::Clear() {
  std::lock_guard lock(mutex_);
  songs_.clear();
}

void SongList::Append(TSong song) {
  std::lock_guard lock(mutex_);
  songs_.push_back(std::move(song));
}

void SongList::SetDuration(size_t index, std::string duration) {
  std::lock_guard lock(mutex_);
  if (index < songs_.size()) songs_[index].Duration = std::move(duration);
}

void SongList::SetExactLength(size_t index, TDateTime length) {
  std::lock_guard lock(mutex_);
  if (index < songs_.size()) songs_[index].ExactLength = length;
}

std::string SongList::LastTitle() const {
  std::lock_guard lock(mutex_);
  return songs_.empty() ? std::string() : songs_.back().Title;
}

std::shared_ptr<TcpClient> TStreamClient::Connection() const {
  std::lock_guard lock(connectionMutex_);
  return connection_;
}

void TStreamClient::SetConnection(std::shared_ptr<TcpClient> client) {
  std::lock_guard lock(connectionMutex_);
  connection_ = std::move(client);
}

void TStreamClient::CloseConnection() const {
  if (auto client = Connection()) client->Close();
}

int32_t TStreamClient::BlockSize() const {
  auto client = Connection();
  return client ? client->BlockSize.Get() : TcpClient::kDefaultBlockSize;
}

std::shared_ptr<RecordingDocuments> TStreamClient::Documents() const {
  std::lock_guard lock(connectionMutex_);
  return documents_;
}

void TStreamClient::StartDocuments() {
  auto documents = std::make_shared<RecordingDocuments>();
  std::lock_guard lock(connectionMutex_);
  documents_ = std::move(documents);
}
