// SPDX-License-Identifier: GPL-3.0-or-later
#include "PersonModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <opencv2/dnn.hpp>

namespace quadrel {

namespace {
constexpr int ModelWidth = QUADREL_MATTE_WIDTH;
constexpr int ModelHeight = QUADREL_MATTE_HEIGHT;

// One caller's photo, waiting for the network or done.
struct TPhotoPass {
  std::vector<float> Planes; // R, G, B, each row by row
  std::vector<float> Alpha;
  std::exception_ptr Error;
  bool Done = false;
};
} // namespace

struct TPersonModel::TNet {
  cv::dnn::Net Net; // runs one forward pass at a time
  std::mutex Lock;
  std::condition_variable Passed;
  bool Running = false;
  std::size_t LastPass = 0; // photos
  // A file converted for one photo at a time fails on several; it is then given one at a time.
  bool Batches = true;
  std::deque<TPhotoPass *> Waiting;
};

namespace {

constexpr std::size_t PlaneSize = static_cast<std::size_t>(ModelWidth) * ModelHeight;
// A pass holds this many photos at most: each costs about 15 MB of the network's buffers, and
// passes of eight were hardly faster than of four.
constexpr std::size_t MostPhotos = 4;

// OpenCV's own memory, which only the network uses here. A pass for another number of photos
// lays out the network's buffers anew: fresh pages from the system cost more than the pass's
// arithmetic, so freed large blocks are kept for the next layout, within a bound.
class TReusedBlocks final : public cv::MatAllocator {
public:
  cv::UMatData *allocate(int Dims, const int *Sizes, int Type, void *Given, size_t *Step,
                         cv::AccessFlag, cv::UMatUsageFlags) const override {
    size_t Total = CV_ELEM_SIZE(Type);
    for (int I = Dims - 1; I >= 0; --I) {
      if (Step != nullptr) {
        if (Given != nullptr && Step[I] != cv::Mat::AUTO_STEP) {
          Total = Step[I];
        } else {
          Step[I] = Total;
        }
      }
      Total *= static_cast<size_t>(Sizes[I]);
    }
    auto *Data = static_cast<uchar *>(Given != nullptr ? Given : Take(Total));
    auto *Block = new cv::UMatData(this);
    Block->data = Block->origdata = Data;
    Block->size = Total;
    if (Given != nullptr) {
      Block->flags |= cv::UMatData::USER_ALLOCATED;
    }
    return Block;
  }

  bool allocate(cv::UMatData *Block, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return Block != nullptr;
  }

  void deallocate(cv::UMatData *Block) const override {
    if (Block == nullptr) {
      return;
    }
    if (!(Block->flags & cv::UMatData::USER_ALLOCATED)) {
      Give(Block->origdata);
      Block->origdata = nullptr;
    }
    delete Block;
  }

  // Hands the free blocks back to the system.
  void Release() const {
    const std::lock_guard Hold(FLock);
    for (const auto &[Capacity, Data] : FFree) {
      FCapacity.erase(Data);
      cv::fastFree(Data);
    }
    FFree.clear();
    FKept = 0;
  }

private:
  static constexpr size_t Large = size_t{1} << 20;
  static constexpr size_t MostKept = size_t{128} << 20;

  void *Take(size_t Size) const {
    if (Size >= Large) {
      const std::lock_guard Hold(FLock);
      // The smallest free block that fits, unless it would waste half of itself.
      const auto Found = FFree.lower_bound(Size);
      if (Found != FFree.end() && Found->first / 2 <= Size) {
        void *Data = Found->second;
        FKept -= Found->first;
        FFree.erase(Found);
        return Data;
      }
    }
    void *Data = cv::fastMalloc(Size);
    if (Size >= Large) {
      const std::lock_guard Hold(FLock);
      FCapacity[Data] = Size;
    }
    return Data;
  }

  void Give(void *Data) const {
    {
      const std::lock_guard Hold(FLock);
      const auto Found = FCapacity.find(Data);
      if (Found != FCapacity.end()) {
        if (FKept + Found->second <= MostKept) {
          FKept += Found->second;
          FFree.emplace(Found->second, Data);
          return;
        }
        FCapacity.erase(Found);
      }
    }
    cv::fastFree(Data);
  }

  mutable std::mutex FLock;
  mutable std::multimap<size_t, void *> FFree; // by capacity
  mutable std::map<void *, size_t> FCapacity;  // every large block, free or in use
  mutable size_t FKept = 0;                    // of the free ones
};

const TReusedBlocks &ReusedBlocks() {
  // Never freed: OpenCV's own statics may hand memory back while the program exits.
  static const TReusedBlocks *const Blocks = [] {
    auto *Made = new TReusedBlocks;
    cv::Mat::setDefaultAllocator(Made);
    return Made;
  }();
  return *Blocks;
}

// Photos through the network together, each photo's alpha given back or the failure to all.
void Forward(cv::dnn::Net &Net, const std::vector<TPhotoPass *> &Photos) {
  const int Shape[] = {static_cast<int>(Photos.size()), 3, ModelHeight, ModelWidth};
  cv::Mat Blob(4, Shape, CV_32F);
  for (std::size_t I = 0; I < Photos.size(); ++I) {
    std::copy(Photos[I]->Planes.begin(), Photos[I]->Planes.end(),
              Blob.ptr<float>() + I * 3 * PlaneSize);
  }
  Net.setInput(Blob);
  const cv::Mat Out = Net.forward();
  if (Out.total() != Photos.size() * PlaneSize || !Out.isContinuous()) {
    throw cv::Exception(cv::Error::StsUnmatchedSizes, "not one alpha a photo", __func__, __FILE__,
                        __LINE__);
  }
  for (std::size_t I = 0; I < Photos.size(); ++I) {
    const float *Alpha = Out.ptr<float>() + I * PlaneSize;
    Photos[I]->Alpha.resize(PlaneSize);
    std::transform(Alpha, Alpha + PlaneSize, Photos[I]->Alpha.begin(),
                   [](float A) { return std::clamp(A, 0.0f, 1.0f); });
  }
}

} // namespace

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
  ReusedBlocks();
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
  TPhotoPass Mine;
  Mine.Planes.resize(3 * PlaneSize);
  float *R = Mine.Planes.data();
  float *G = R + PlaneSize;
  float *B = G + PlaneSize;
  for (int Y = 0; Y < ModelHeight; ++Y) {
    const auto *Row = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < ModelWidth; ++X, ++R, ++G, ++B) {
      *R = static_cast<float>(qRed(Row[X])) / 255.0f;
      *G = static_cast<float>(qGreen(Row[X])) / 255.0f;
      *B = static_cast<float>(qBlue(Row[X])) / 255.0f;
    }
  }
  TNet &Net = *FNet;
  std::unique_lock Lock(Net.Lock);
  Net.Waiting.push_back(&Mine);
  while (!Mine.Done) {
    if (Net.Running) {
      Net.Passed.wait(Lock);
      continue;
    }
    // Whoever finds the network free runs it for the first ones waiting, not always itself.
    std::vector<TPhotoPass *> Photos;
    const std::size_t Most = Net.Batches ? MostPhotos : 1;
    while (!Net.Waiting.empty() && Photos.size() < Most) {
      Photos.push_back(Net.Waiting.front());
      Net.Waiting.pop_front();
    }
    // One photo after another, as the window gives them: a batch's layouts are not coming back.
    const bool OneByOne = Photos.size() == 1 && Net.LastPass == 1;
    Net.Running = true;
    Lock.unlock();
    bool Single = false;
    try {
      Forward(Net.Net, Photos);
    } catch (const cv::Exception &) {
      Single = Photos.size() > 1;
      if (!Single) {
        Photos.front()->Error = std::current_exception();
      }
    } catch (...) {
      for (TPhotoPass *Photo : Photos) {
        Photo->Error = std::current_exception();
      }
    }
    if (Single) {
      for (TPhotoPass *Photo : Photos) {
        try {
          Forward(Net.Net, {Photo});
        } catch (...) {
          Photo->Error = std::current_exception();
        }
      }
    }
    if (OneByOne) {
      ReusedBlocks().Release();
    }
    Lock.lock();
    Net.LastPass = Photos.size();
    Net.Batches = Net.Batches && !Single;
    Net.Running = false;
    for (TPhotoPass *Photo : Photos) {
      Photo->Done = true;
    }
    Net.Passed.notify_all();
  }
  if (Mine.Error) {
    std::rethrow_exception(Mine.Error);
  }
  return std::move(Mine.Alpha);
}

} // namespace quadrel
