// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelGDI.h"
#include "kelerror.h"
#include "kelgrayjpeg.h"
#include "kelimage.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

struct TWorkspace {
  int Argc = 1;
  char Name[16] = "fuzz_readers";
  char *Argv[2] = {Name, nullptr};
  QGuiApplication App{Argc, Argv};
  QTemporaryDir Folder;
  QString File = Folder.filePath(QStringLiteral("input.jpg"));
};

TWorkspace *Workspace = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Workspace = new TWorkspace;
  return 0;
}

// The bytes become a photo file, read the two ways the photo view reads one and the way a batch
// reads one, its grey copy taken from the same decode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  {
    QFile File(Workspace->File);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      return 0;
    }
    File.write(reinterpret_cast<const char *>(Data), static_cast<qint64>(Size));
  }
  try {
    quadrel::TJPEGImage Jpeg;
    Jpeg.LoadFromFile(Workspace->File);
  } catch (const quadrel::EKelError &) {
  }
  QImage Target(37, 23, QImage::Format_RGB32);
  Target.fill(Qt::black);
  quadrel::DrawImageFile(Workspace->File, Target, {0, 0}, {37, 0}, {0, 23});
  QImage Turned(16, 16, QImage::Format_RGB888);
  Turned.fill(Qt::black);
  quadrel::DrawImageFile(Workspace->File, Turned, {8, 0}, {16, 8}, {0, 8});
  quadrel::TDecodedPhoto Photo;
  quadrel::TGrayPicture Gray;
  QString Error;
  quadrel::DecodePhotoAndGray(
      Workspace->File, [](const quadrel::TPhotoHeader &) { return 2; }, 480, 640, Photo, Gray,
      Error);
  return 0;
}
