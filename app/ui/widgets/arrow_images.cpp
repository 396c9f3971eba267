// The reader below is a plugin compiled into the program, not a library to
// load: Qt's plugin macros take that form when this is defined before them.
#define QT_STATICPLUGIN

#include "app/ui/widgets/arrow_images.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QIODevice>
#include <QResource>
#include <QVariant>
#include <QtPlugin>

namespace pivotta {

namespace {

constexpr char MAGIC[] = "PVA1";
constexpr int HEAD = 8;

int be16(const char* at) {
  return (static_cast<unsigned char>(at[0]) << 8) | static_cast<unsigned char>(at[1]);
}

// The size in a head of arrow bytes; empty for another head.
QSize head_size(const QByteArray& head) {
  if (head.size() < HEAD || !head.startsWith(MAGIC)) return {};
  return {be16(head.constData() + 4), be16(head.constData() + 6)};
}

// Reads the arrow pictures that the resource folder serves.
class ArrowReader final : public QImageIOHandler {
 public:
  bool canRead() const override { return !head_size(device()->peek(HEAD)).isEmpty(); }
  bool read(QImage* image) override {
    *image = arrow_picture(device()->readAll());
    return !image->isNull();
  }
  bool supportsOption(ImageOption option) const override { return option == Size; }
  QVariant option(ImageOption option) const override {
    if (option != Size) return {};
    const QSize size = head_size(device()->peek(HEAD));
    return size.isEmpty() ? QVariant() : QVariant(size);
  }
};

constexpr char PNG_SIGNATURE[] = "\x89PNG\r\n\x1A\n";

// Set while a PngReader asks Qt for its own reader: the plugin then declines
// PNG, so Qt takes its built-in one instead of asking the plugin again.
thread_local bool asking_qt = false;

class AskingQt {
 public:
  AskingQt() : was_(asking_qt) { asking_qt = true; }
  ~AskingQt() { asking_qt = was_; }
  AskingQt(const AskingQt&) = delete;
  AskingQt& operator=(const AskingQt&) = delete;

 private:
  bool was_;
};

// A PNG named by its file name, read by the PNG reader built into Qt: asked for
// by its format with detection off, that reader is taken without a plugin
// being asked. One reader per file, so the size read first and the picture
// read next come from one pass over the file.
class PngReader final : public QImageIOHandler {
 public:
  bool canRead() const override { return device()->peek(8) == QByteArray(PNG_SIGNATURE, 8); }
  bool read(QImage* image) override {
    const AskingQt asking;
    *image = inner().read();
    return !image->isNull();
  }
  bool supportsOption(ImageOption option) const override { return option == Size; }
  QVariant option(ImageOption option) const override {
    if (option != Size) return {};
    const AskingQt asking;
    const QSize size = inner().size();
    return size.isValid() ? QVariant(size) : QVariant();
  }

 private:
  QImageReader& inner() const {
    if (!inner_) {
      inner_ = std::make_unique<QImageReader>(device(), "png");
      inner_->setAutoDetectImageFormat(false);
    }
    return *inner_;
  }
  mutable std::unique_ptr<QImageReader> inner_;
};

}  // namespace

// Claims, for reading by file name, the ".arrow" pictures and PNG files. Qt
// asks a plugin that claims a file's ending before all others; without one it
// loads every image-format plugin to ask each, even for a PNG, which it reads
// itself. So Qt's own pictures (the menu bar's, the styles') read at start
// load no plugin either.
class ArrowImagePlugin final : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "arrow_images.json")
 public:
  Capabilities capabilities(QIODevice*, const QByteArray& format) const override {
    if (format == ARROW_SUFFIX || (format == "png" && !asking_qt)) return CanRead;
    return {};
  }
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
    QImageIOHandler* reader = format == "png" ? static_cast<QImageIOHandler*>(new PngReader) : new ArrowReader;
    reader->setDevice(device);
    reader->setFormat(format);
    return reader;
  }
};

}  // namespace pivotta

// Made by moc for the plugin above.
extern const QStaticPlugin qt_static_plugin_ArrowImagePlugin();

namespace pivotta {

namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The hash by which Qt's resource folders find a name (the children of a
// folder are sorted by it).
std::uint32_t name_hash(const QString& name) {
  std::uint32_t h = 0;
  for (const QChar c : name) {
    h = (h << 4) + c.unicode();
    h ^= (h & 0xF0000000u) >> 23;
    h &= 0x0FFFFFFFu;
  }
  return h;
}

// The pictures held, by file name, and the resource bytes that serve them now.
struct Held {
  std::map<QString, QByteArray> files;
  std::unique_ptr<const std::string> served;  // registered with Qt, where Qt reads it
};

Held& held() {
  static Held h;
  return h;
}

}  // namespace

QByteArray arrow_bytes(const QImage& picture) {
  if (picture.isNull() || picture.width() > 0xFFFF || picture.height() > 0xFFFF) return {};
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  std::string head = MAGIC;
  put16(head, static_cast<std::uint32_t>(argb.width()));
  put16(head, static_cast<std::uint32_t>(argb.height()));
  QByteArray out(head.data(), static_cast<qsizetype>(head.size()));
  const qsizetype row = static_cast<qsizetype>(argb.width()) * 4;
  for (int y = 0; y < argb.height(); ++y) out.append(reinterpret_cast<const char*>(argb.constScanLine(y)), row);
  return out;
}

QImage arrow_picture(const QByteArray& bytes) {
  const QSize size = head_size(bytes);
  if (size.isEmpty()) return {};
  const qsizetype row = static_cast<qsizetype>(size.width()) * 4;
  if (bytes.size() != HEAD + row * size.height()) return {};
  QImage out(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) std::memcpy(out.scanLine(y), bytes.constData() + HEAD + y * row, row);
  return out;
}

std::string resource_folder(std::vector<std::pair<QString, QByteArray>> files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return name_hash(a.first) < name_hash(b.first); });
  std::string tree;
  std::string data;
  std::string names;
  // The folder: no name of its own, a folder's flag, its children from node 1.
  put32(tree, 0);
  put16(tree, 0x02);
  put32(tree, static_cast<std::uint32_t>(files.size()));
  put32(tree, 1);
  for (const auto& [name, contents] : files) {
    put32(tree, static_cast<std::uint32_t>(names.size()));
    put16(tree, 0);  // a file, stored as it is
    put16(tree, 0);  // any territory
    put16(tree, 1);  // the C locale's language: served whatever the locale
    put32(tree, static_cast<std::uint32_t>(data.size()));
    put16(names, static_cast<std::uint32_t>(name.size()));
    put32(names, name_hash(name));
    for (const QChar c : name) put16(names, c.unicode());
    put32(data, static_cast<std::uint32_t>(contents.size()));
    data.append(contents.constData(), static_cast<std::size_t>(contents.size()));
  }
  std::string out = "qres";
  put32(out, 1);  // format 1
  const std::uint32_t tree_at = 20;
  const auto data_at = static_cast<std::uint32_t>(tree_at + tree.size());
  const auto names_at = static_cast<std::uint32_t>(data_at + data.size());
  put32(out, tree_at);
  put32(out, data_at);
  put32(out, names_at);
  return out + tree + data + names;
}

void use_builtin_image_readers() {
  static const bool known = [] {
    qRegisterStaticPluginFunction(qt_static_plugin_ArrowImagePlugin());
    return true;
  }();
  (void)known;
}

void hold_arrow_pictures(const std::vector<std::pair<QString, QImage>>& pictures) {
  use_builtin_image_readers();
  Held& h = held();
  bool changed = false;
  for (const auto& [name, picture] : pictures) {
    QByteArray bytes = arrow_bytes(picture);
    QByteArray& slot = h.files[name];
    if (slot != bytes) {
      slot = std::move(bytes);
      changed = true;
    }
  }
  if (!changed && h.served) return;
  // Qt reads the registered bytes where they lie: the old ones go only after
  // the new ones are in place.
  auto next = std::make_unique<const std::string>(resource_folder({h.files.begin(), h.files.end()}));
  const QString root = QString::fromLatin1(ARROW_ROOT).mid(1);  // without the colon
  QResource::registerResource(reinterpret_cast<const uchar*>(next->data()), root);
  if (h.served) QResource::unregisterResource(reinterpret_cast<const uchar*>(h.served->data()), root);
  h.served = std::move(next);
}

}  // namespace pivotta

#include "arrow_images.moc"
