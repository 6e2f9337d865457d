#include "platform/toolkit/skin_images.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QMutex>
#include <memory>

// This reader is built into the program; Qt learns of it from the skin.
extern const QStaticPlugin qt_static_plugin_SkinImagePlugin();

namespace platform {
namespace {

// The files the loaded skin names. Images are read on whatever thread reads
// them, so the set is asked under its lock.
struct SkinImageFiles {
  QMutex mutex;
  QSet<QString> files;
};

SkinImageFiles& Files() {
  static SkinImageFiles files;
  return files;
}

bool IsSkinImage(const QIODevice* device) {
  const auto* file = qobject_cast<const QFile*>(device);
  if (!file) return false;
  SkinImageFiles& files = Files();
  const QMutexLocker lock(&files.mutex);
  return files.files.contains(file->fileName());
}

const QByteArray& PngSignature() {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  return signature;
}

// Hands a skin image's bytes to Qt's own PNG reader. Asked for PNG with
// format detection off, Qt asks no plug-in but the one that claims PNG, this
// one, which claims no buffer; its own reader then reads it.
class SkinImageHandler : public QImageIOHandler {
 public:
  bool canRead() const override { return device() && device()->peek(PngSignature().size()) == PngSignature(); }

  bool read(QImage* image) override {
    // One image a file, as Qt's PNG reader has it.
    if (read_ || !device()) return false;
    read_ = true;
    QBuffer bytes;
    bytes.setData(device()->readAll());
    bytes.open(QIODevice::ReadOnly);
    QImageReader reader(&bytes, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read(image);
  }

 private:
  bool read_ = false;
};

}  // namespace

class SkinImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "skin_images.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
    return format == "png" && IsSkinImage(device) ? Capabilities(CanRead) : Capabilities();
  }

  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
    // The reader that asked owns the handler.
    auto handler = std::make_unique<SkinImageHandler>();
    handler->setDevice(device);
    handler->setFormat(format);
    return handler.release();
  }
};

QSet<QString> SheetImages(const QString& sheet) {
  // One plain pass over the sheet, past its comments: a regular expression
  // would cost more to compile than the pass takes.
  const QStringView text(sheet);
  QSet<QString> files;
  for (qsizetype at = 0; at < text.size(); ++at) {
    const QChar c = text[at];
    if (c == u'/' && text.mid(at, 2) == u"/*") {
      const qsizetype end = text.indexOf(u"*/", at + 2);
      if (end < 0) break;  // the rest is a comment
      at = end + 1;
    } else if (c == u'u' && text.mid(at, 4) == u"url(") {
      const qsizetype end = text.indexOf(u')', at + 4);
      if (end < 0) break;
      QStringView file = text.mid(at + 4, end - at - 4).trimmed();
      if (file.size() >= 2 && (file.front() == u'"' || file.front() == u'\'') && file.back() == file.front()) {
        file = file.mid(1, file.size() - 2);
      }
      if (!file.isEmpty()) files.insert(file.toString());
      at = end;
    }
  }
  return files;
}

void ReadAsSkinImages(QSet<QString> files) {
  static const bool registered = [] {
    qRegisterStaticPluginFunction(qt_static_plugin_SkinImagePlugin());
    return true;
  }();
  (void)registered;
  SkinImageFiles& record = Files();
  const QMutexLocker lock(&record.mutex);
  record.files = std::move(files);
}

}  // namespace platform

#include "skin_images.moc"
