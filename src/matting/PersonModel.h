// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The person-matting network (Robust Video Matting, MobileNetV3, converted to ONNX by the build):
// a person's alpha from the photo alone, whatever the backdrop. OpenCV's DNN module runs it; it
// stays in PersonModel.cpp.

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

namespace quadrel {

class TPersonModel {
public:
  ~TPersonModel();
  TPersonModel(const TPersonModel &) = delete;
  TPersonModel &operator=(const TPersonModel &) = delete;

  // The file from $QUADREL_MATTE_MODEL when set, else the installed one beside the program
  // (../share/quadrel/models), else the one this build converted.
  static QString DefaultPath();
  // The process's one model, loaded from DefaultPath() on first use; null without a usable file.
  static const TPersonModel *Shared();
  // Null when Path is missing or not a model of the expected size.
  static std::unique_ptr<TPersonModel> Load(const QString &Path);

  // What Run takes.
  QSize InputSize() const;
  // The person's alpha over Image (RGB32 at InputSize()), row by row, each in [0, 1]. Any thread:
  // the photos of callers that arrive while the network is busy go through it together next.
  std::vector<float> Run(const QImage &Image) const;

private:
  struct TNet;
  explicit TPersonModel(std::unique_ptr<TNet> Net);
  std::unique_ptr<TNet> FNet;
};

} // namespace quadrel
