#pragma once
// Photos on screen: a photo's preview bytes decoded at the size they are shown,
// turned upright by the EXIF orientation of the photo file they came from, off
// the GUI thread. The preview label, its full-size view and the film strip all
// take their pictures through here.
//
//   decode_photo()   the one decode, on any thread: the decoder's own scaling
//                    (a JPEG at k/8 of its size, the least that still covers
//                    the box), then the turn on that small picture, then the
//                    fit into the box.
//   PhotoDecoder     runs decodes in turn on one thread of its own (started at
//                    the first request, joined by its destructor), or, made
//                    with Run::by_caller, when the caller says (tests).
//   DecodeClient     one widget's requests: each under a key, a new request
//                    replacing the waiting one of its key, results handed to
//                    the widget on the GUI thread through its event loop.
//
// So photos that arrive faster than they decode leave one waiting request per
// key, the newest; never a queue of stale decodes.
//
// Threads: decode_photo() and upright() on any thread (QImage only). A
// DecodeClient is made, asked and destroyed on the GUI thread; its widget's
// callback runs there. The bytes are shared, never copied; each decode reads
// the photo file's first bytes again for its orientation. No time is read.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include "app/core/values.h"

namespace pivotta {

// `image` turned as `orientation` says (3: half a turn, 6: a quarter turn
// clockwise, 8: a quarter turn anticlockwise; a quarter turn swaps width and
// height); otherwise `image` itself, unchanged and uncopied, also when it is
// null. Quarter and half turns move pixels exactly.
QImage upright(const QImage& image, std::optional<int> orientation);

// A photo's picture for the screen.
struct PhotoPicture {
  QImage picture;        // upright, at the size decoded; null when the bytes are missing or do not decode
  QImage fitted;         // `picture` scaled into the box asked for, aspect kept, enlarged when smaller
  bool reduced = false;  // the photo holds more pixels than `picture`
  QSize box;             // the box asked for
};

// Decodes `bytes` (JPEG, PNG or TIFF, as stored: no orientation of the
// decoder's own) at the least size that covers the picture fitted upright into
// `box` (to within the fit's rounding, a pixel), turns it upright by the
// orientation of the photo file at `path` (no file is read for an empty path),
// and fits it into `box` with smooth filtering. An empty `box` decodes the
// whole picture and fits nothing.
PhotoPicture decode_photo(const QString& path, const Bytes& bytes, const QSize& box);

// Whether a decoded picture of size `picture` serves a box `want` as well as a
// new decode would: it holds its whole photo (not `reduced`), or fitted into
// `want` it would not grow by more than the fit's rounding (a pixel).
bool serves(const QSize& picture, bool reduced, const QSize& want);

class DecodeClient;

class PhotoDecoder {
 public:
  enum class Run { own_thread, by_caller };

  explicit PhotoDecoder(Run run = Run::own_thread);
  // Drops what waits; a decode under way finishes first (its result is not
  // delivered), then the thread is joined.
  ~PhotoDecoder();
  PhotoDecoder(const PhotoDecoder&) = delete;
  PhotoDecoder& operator=(const PhotoDecoder&) = delete;

  // Run::by_caller: decodes every waiting request in turn on the calling
  // thread, its result posted as the thread would post it; returns how many.
  std::size_t run_waiting();
  // Requests that wait to be decoded.
  std::size_t waiting() const;
  // Decodes done since the decoder was made.
  std::size_t decoded() const;

 private:
  friend class DecodeClient;
  struct Client;
  struct Job {
    std::shared_ptr<Client> client;
    int key = 0;
    std::uint64_t tag = 0;
    std::uint64_t seq = 0;
    QString path;
    Bytes bytes;
    QSize box;
  };

  void put(Job job);
  void drop(const Client* client, std::optional<int> key);
  void loop();
  void run(Job& job);

  const Run run_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::size_t decoded_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

class DecodeClient {
 public:
  // `done(key, tag, seq, picture)`: the result of request number `seq` made
  // under `key` with `tag`, on the GUI thread through `receiver`'s event loop,
  // unless the key was cancelled after the request.
  using Done =
      std::function<void(int key, std::uint64_t tag, std::uint64_t seq, const PhotoPicture& picture)>;

  DecodeClient(QObject* receiver, Done done);
  // Nothing is delivered after this, not even a result already posted.
  ~DecodeClient();
  DecodeClient(const DecodeClient&) = delete;
  DecodeClient& operator=(const DecodeClient&) = delete;

  // The decoder to use from now on; without one, a decoder of its own with its
  // own thread is made at the first request.
  void set_decoder(std::shared_ptr<PhotoDecoder> decoder);
  const std::shared_ptr<PhotoDecoder>& decoder();

  // Asks for the picture of `bytes` for `box` under `key`, replacing the
  // request of that key that still waits; returns the request's number, which
  // grows with every request and cancel of this client.
  std::uint64_t request(int key, std::uint64_t tag, const QString& path, const Bytes& bytes,
                        const QSize& box);
  // Forgets the key's waiting request and any result still to come; returns a
  // number above every request made so far.
  std::uint64_t cancel(int key);
  std::uint64_t cancel_all();
  // Whether a request of the key waits, is decoding or is on its way back.
  bool pending(int key) const;

 private:
  friend class PhotoDecoder;
  void deliver(int key, std::uint64_t tag, std::uint64_t seq, const PhotoPicture& picture);

  std::shared_ptr<PhotoDecoder::Client> client_;
  std::shared_ptr<PhotoDecoder> decoder_;
  Done done_;
  std::uint64_t seq_ = 0;
  std::map<int, std::uint64_t> asked_;    // the newest request of each key
  std::map<int, std::uint64_t> settled_;  // the newest request delivered or cancelled, per key
};

}  // namespace pivotta
