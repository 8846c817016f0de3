// SPDX-License-Identifier: GPL-3.0-or-later
#include "PersonModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <opencv2/dnn.hpp>

namespace quadrel {

namespace {
constexpr int ModelWidth = QUADREL_MATTE_WIDTH;
constexpr int ModelHeight = QUADREL_MATTE_HEIGHT;
} // namespace

struct TPersonModel::TNet {
  std::mutex Busy; // a cv::dnn::Net runs one forward pass at a time
  cv::dnn::Net Net;
};

TPersonModel::TPersonModel(std::unique_ptr<TNet> Net) : FNet(std::move(Net)) {}
TPersonModel::~TPersonModel() = default;

QString TPersonModel::DefaultPath() {
  if (qEnvironmentVariableIsSet("QUADREL_MATTE_MODEL")) {
    return qEnvironmentVariable("QUADREL_MATTE_MODEL");
  }
  const QString Installed =
      QDir::cleanPath(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/../share/quadrel/models/person-matte.onnx"));
  if (QCoreApplication::instance() && QFileInfo::exists(Installed)) {
    return Installed;
  }
  return QString::fromUtf8(QUADREL_BUILD_MATTE_MODEL);
}

const TPersonModel *TPersonModel::Shared() {
  static const std::unique_ptr<TPersonModel> Model = Load(DefaultPath());
  return Model.get();
}

std::unique_ptr<TPersonModel> TPersonModel::Load(const QString &Path) {
  if (Path.isEmpty()) {
    return nullptr;
  }
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) {
    return nullptr;
  }
  const QByteArray Bytes = File.readAll();
  auto Net = std::make_unique<TNet>();
  try {
    Net->Net = cv::dnn::readNetFromONNX(Bytes.constData(), static_cast<size_t>(Bytes.size()));
    if (Net->Net.empty()) {
      return nullptr;
    }
    Net->Net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    // A first pass settles the layers' buffers and proves the file is of the expected size.
    const int Shape[] = {1, 3, ModelHeight, ModelWidth};
    cv::Mat Blob(4, Shape, CV_32F, cv::Scalar(0.5));
    Net->Net.setInput(Blob);
    const cv::Mat Out = Net->Net.forward();
    if (Out.total() != static_cast<size_t>(ModelWidth) * ModelHeight) {
      return nullptr;
    }
  } catch (const cv::Exception &) {
    return nullptr;
  }
  return std::unique_ptr<TPersonModel>(new TPersonModel(std::move(Net)));
}

QSize TPersonModel::InputSize() const {
  return {ModelWidth, ModelHeight};
}

std::vector<float> TPersonModel::Run(const QImage &Image) const {
  Q_ASSERT(Image.size() == InputSize() && Image.format() == QImage::Format_RGB32);
  const int Shape[] = {1, 3, ModelHeight, ModelWidth};
  cv::Mat Blob(4, Shape, CV_32F);
  const size_t Plane = static_cast<size_t>(ModelWidth) * ModelHeight;
  float *R = Blob.ptr<float>();
  float *G = R + Plane;
  float *B = G + Plane;
  for (int Y = 0; Y < ModelHeight; ++Y) {
    const auto *Row = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < ModelWidth; ++X, ++R, ++G, ++B) {
      *R = static_cast<float>(qRed(Row[X])) / 255.0f;
      *G = static_cast<float>(qGreen(Row[X])) / 255.0f;
      *B = static_cast<float>(qBlue(Row[X])) / 255.0f;
    }
  }
  cv::Mat Out;
  {
    std::lock_guard Lock(FNet->Busy);
    FNet->Net.setInput(Blob);
    Out = FNet->Net.forward().clone();
  }
  const float *Alpha = Out.ptr<float>();
  std::vector<float> Result(Alpha, Alpha + Plane);
  for (float &A : Result) {
    A = std::clamp(A, 0.0f, 1.0f);
  }
  return Result;
}

} // namespace quadrel
