#include "app/ui/widgets/photo_decode.h"

#include <algorithm>
#include <string_view>

#include <QMetaObject>
#include <QTransform>

#include "app/core/exif_orientation.h"
#include "app/core/paths.h"
#include "app/imageio/image_io.h"
#include "platform/thread_name.h"

namespace pivotta {

QImage upright(const QImage& image, std::optional<int> orientation) {
  const std::optional<int> angle = upright_angle(orientation);
  if (image.isNull() || !angle) return image;
  return image.transformed(QTransform().rotate(*angle), Qt::SmoothTransformation);
}

bool serves(const QSize& picture, bool reduced, const QSize& want) {
  if (!reduced) return true;
  if (picture.isEmpty() || want.isEmpty()) return false;
  const QSize fit = picture.scaled(want, Qt::KeepAspectRatio);
  return fit.width() <= picture.width() + 1 && fit.height() <= picture.height() + 1;
}

PhotoPicture decode_photo(const QString& path, const Bytes& bytes, const QSize& box) {
  PhotoPicture out;
  out.box = box;
  if (!bytes || bytes->empty()) return out;
  const std::optional<int> orientation =
      path.isEmpty() ? std::nullopt : photo_orientation(path_from_qstring(path));
  // A quarter turn stands the stored picture on its side: it is fitted into
  // the box on its side.
  const std::optional<int> angle = upright_angle(orientation);
  const bool sideways = angle && (*angle == 90 || *angle == 270);
  const QSize stored_box = sideways ? box.transposed() : box;
  imageio::Picture pixels;
  const imageio::Decoded d =
      imageio::decode_covering(std::string_view(*bytes), imageio::Channels::bgr,
                               imageio::Box{.width = stored_box.isEmpty() ? 0 : stored_box.width(),
                                            .height = stored_box.isEmpty() ? 0 : stored_box.height()},
                               pixels);
  if (!d) return out;
  const QImage view(pixels.data(), pixels.width(), pixels.height(),
                    static_cast<qsizetype>(pixels.row_bytes()), QImage::Format_BGR888);
  // The screen's own format, in memory of its own: the decoder's buffer ends here.
  out.picture = upright(view.convertToFormat(QImage::Format_RGB32), orientation);
  out.reduced = static_cast<std::uint64_t>(pixels.width()) < d.width;
  if (!box.isEmpty()) out.fitted = out.picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return out;
}

// ---------------------------------------------------------------- the decoder

// What a job needs of its client: where the result goes. The client's
// destructor clears `receiver` under the lock, so no result is posted to a
// widget that is going.
struct PhotoDecoder::Client {
  std::mutex mutex;
  QObject* receiver = nullptr;
  DecodeClient* owner = nullptr;
};

PhotoDecoder::PhotoDecoder(Run run) : run_(run) {}

PhotoDecoder::~PhotoDecoder() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PhotoDecoder::put(Job job) {
  {
    const std::lock_guard lock(mutex_);
    const auto same = std::find_if(jobs_.begin(), jobs_.end(),
                                   [&](const Job& j) { return j.client == job.client && j.key == job.key; });
    // The newest request takes the waiting one's place in the line.
    if (same != jobs_.end()) {
      *same = std::move(job);
    } else {
      jobs_.push_back(std::move(job));
    }
    if (run_ == Run::own_thread && !thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  wake_.notify_one();
}

void PhotoDecoder::drop(const Client* client, std::optional<int> key) {
  const std::lock_guard lock(mutex_);
  std::erase_if(jobs_, [&](const Job& j) { return j.client.get() == client && (!key || j.key == *key); });
}

std::size_t PhotoDecoder::waiting() const {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

std::size_t PhotoDecoder::decoded() const {
  const std::lock_guard lock(mutex_);
  return decoded_;
}

void PhotoDecoder::run(Job& job) {
  const PhotoPicture picture = decode_photo(job.path, job.bytes, job.box);
  {
    // Counted before it is posted: whoever is handed the picture finds it counted.
    const std::lock_guard count(mutex_);
    ++decoded_;
  }
  const std::lock_guard lock(job.client->mutex);
  if (job.client->receiver == nullptr) return;
  // Queued: the widget takes it on its own thread, in the order posted. A
  // widget destroyed before that drops the call with its other events.
  QMetaObject::invokeMethod(
      job.client->receiver,
      [client = job.client, key = job.key, tag = job.tag, seq = job.seq, picture] {
        if (client->owner != nullptr) client->owner->deliver(key, tag, seq, picture);
      },
      Qt::QueuedConnection);
}

void PhotoDecoder::loop() {
  platform::set_current_thread_name("photo-decode");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    run(job);
    lock.lock();
  }
}

std::size_t PhotoDecoder::run_waiting() {
  std::size_t n = 0;
  for (;;) {
    Job job;
    {
      const std::lock_guard lock(mutex_);
      if (jobs_.empty()) return n;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    run(job);
    ++n;
  }
}

// ---------------------------------------------------------------- one widget's requests

DecodeClient::DecodeClient(QObject* receiver, Done done)
    : client_(std::make_shared<PhotoDecoder::Client>()), done_(std::move(done)) {
  client_->receiver = receiver;
  client_->owner = this;
}

DecodeClient::~DecodeClient() {
  {
    const std::lock_guard lock(client_->mutex);
    client_->receiver = nullptr;
    client_->owner = nullptr;
  }
  if (decoder_) decoder_->drop(client_.get(), std::nullopt);
}

void DecodeClient::set_decoder(std::shared_ptr<PhotoDecoder> decoder) {
  if (decoder_) decoder_->drop(client_.get(), std::nullopt);
  decoder_ = std::move(decoder);
  // What waited on the old decoder is asked again by the widget when it needs it.
  cancel_all();
}

const std::shared_ptr<PhotoDecoder>& DecodeClient::decoder() {
  if (!decoder_) decoder_ = std::make_shared<PhotoDecoder>();
  return decoder_;
}

std::uint64_t DecodeClient::request(int key, std::uint64_t tag, const QString& path, const Bytes& bytes,
                                    const QSize& box) {
  const std::uint64_t seq = ++seq_;
  asked_[key] = seq;
  decoder()->put(
      {.client = client_, .key = key, .tag = tag, .seq = seq, .path = path, .bytes = bytes, .box = box});
  return seq;
}

std::uint64_t DecodeClient::cancel(int key) {
  if (decoder_) decoder_->drop(client_.get(), key);
  settled_[key] = asked_.count(key) != 0 ? asked_[key] : 0;
  return ++seq_;
}

std::uint64_t DecodeClient::cancel_all() {
  if (decoder_) decoder_->drop(client_.get(), std::nullopt);
  for (const auto& [key, seq] : asked_) settled_[key] = seq;
  return ++seq_;
}

bool DecodeClient::pending(int key) const {
  const auto asked = asked_.find(key);
  if (asked == asked_.end()) return false;
  const auto settled = settled_.find(key);
  return settled == settled_.end() || settled->second < asked->second;
}

void DecodeClient::deliver(int key, std::uint64_t tag, std::uint64_t seq, const PhotoPicture& picture) {
  const auto settled = settled_.find(key);
  if (settled != settled_.end() && seq <= settled->second) return;  // cancelled, or older than one delivered
  settled_[key] = seq;
  done_(key, tag, seq, picture);
}

}  // namespace pivotta
