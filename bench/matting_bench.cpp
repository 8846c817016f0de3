// SPDX-License-Identifier: GPL-3.0-or-later
// The background colour's matte and composite: for the window's view of a 12 and a 24 MP photo
// at the zoom that gives a 358 x 441 card, against the view's own render in the same run; the
// exact-matte scenes' errors at full size; and the batch's photos per second with and without a
// colour. The view's figures are for one core:
//   taskset -c 3 quadrel_bench --benchmark_filter=MatteForView --benchmark_repetitions=7
// the batch's for the cores there are: quadrel_bench --benchmark_filter=MatteBatch
#include "BatchRun.h"
#include "BenchPhotos.h"
#include "FaceRegion.h"
#include "MatteScenes.h"
#include "MatteSetup.h"
#include "PersonModel.h"
#include "kelOrientation.h"
#include "kelViewSize.h"
#include "kelimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <sched.h>
#include <vector>

namespace {

using namespace quadrel;
using namespace quadrel::test;

constexpr QSize Card(358, 441);

// An exact-matte scene of a grey backdrop lit from one side, written as a camera's JPEG, and
// where its face and ID crop lie.
struct TScenePhoto {
  QString Path;
  QSize Size;
  std::vector<QPointF> FacePoints;
  QRect CropArea;
};

const TScenePhoto &ScenePhoto(int Megapixels) {
  static std::map<int, TScenePhoto> Made;
  auto Found = Made.find(Megapixels);
  if (Found == Made.end()) {
    const QSize Size = Megapixels == 12 ? QSize(3000, 4000) : QSize(4000, 6000);
    const TMatteScene Scene = MakeScene(Size.width(), Size.height(), TBackdropKind::GreyGradient);
    TScenePhoto Photo{BenchFile(QStringLiteral("scene-%1mp.jpg").arg(Megapixels)), Size,
                      Scene.FacePoints, Scene.CropArea};
    TJPEGImage Jpeg;
    Jpeg.Assign(Scene.Photo);
    Jpeg.SetCompressionQuality(90);
    Jpeg.SaveToFile(Photo.Path);
    Found = Made.emplace(Megapixels, std::move(Photo)).first;
  }
  return Found->second;
}

// The whole zoom, as the window's slider gives it, at which the crop is a card's size.
int CardZoom(const TScenePhoto &Photo) {
  return static_cast<int>(std::lround(100.0 * Card.height() / Photo.CropArea.height()));
}

TMatteRequest ViewRequest(const TScenePhoto &Photo, QSize View, QRgb Colour) {
  const double SX = static_cast<double>(View.width()) / Photo.Size.width();
  const double SY = static_cast<double>(View.height()) / Photo.Size.height();
  TMatteRequest Request;
  Request.Colour = Colour;
  // With the network at hand, as the window has it: a plain backdrop must not need it.
  Request.Model = TPersonModel::Shared();
  Request.CropArea = QRectF(Photo.CropArea.x() * SX, Photo.CropArea.y() * SY,
                            Photo.CropArea.width() * SX, Photo.CropArea.height() * SY)
                         .toAlignedRect();
  for (const QPointF &P : Photo.FacePoints) {
    Request.FacePoints.emplace_back(P.x() * SX, P.y() * SY);
  }
  return Request;
}

double MsSince(const QElapsedTimer &Timer) {
  return static_cast<double>(Timer.nsecsElapsed()) / 1e6;
}

int CoresAllowed() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  return sched_getaffinity(0, sizeof(Set), &Set) == 0 ? CPU_COUNT(&Set) : 0;
}

// The matte and composite of the view against the view's render as the window draws it (white,
// then the photo over the whole bitmap), in turns. xRender is the median of the pairwise ratios.
// False when the backdrop was not replaced.
bool TimeAgainstRender(benchmark::State &State, const QString &Path, QSize Size,
                       const TMatteRequest &Request) {
  QImage Render(Size, QImage::Format_RGB32);
  Render.fill(Qt::white);
  DrawTurned(Path, Render, 0);
  const QImage View = Render.copy();
  std::vector<double> MatteMs, RenderMs, Ratios;
  for (auto _ : State) {
    QElapsedTimer Timer;
    Timer.start();
    const TMatte Matte = ReplaceBackground(View, Request);
    MatteMs.push_back(MsSince(Timer));
    if (Matte.Outcome != TMatteOutcome::Replaced) {
      State.SkipWithError("the backdrop was not replaced");
      return false;
    }
    Timer.restart();
    Render.fill(Qt::white);
    DrawTurned(Path, Render, 0);
    benchmark::DoNotOptimize(Render.constBits());
    RenderMs.push_back(MsSince(Timer));
    Ratios.push_back(MatteMs.back() / RenderMs.back());
    State.SetIterationTime(MatteMs.back() / 1000);
  }
  State.counters["MatteMs"] = Median(MatteMs);
  State.counters["RenderMs"] = Median(RenderMs);
  State.counters["xRender"] = Median(Ratios);
  State.counters["Cores"] = CoresAllowed();
  return true;
}

// The matte of a plain backdrop's view.
void BM_MatteForView(benchmark::State &State) {
  const TScenePhoto &Photo = ScenePhoto(static_cast<int>(State.range(0)));
  const int Zoom = CardZoom(Photo);
  const QSize Size(ZoomedSide(Photo.Size.width(), Zoom), ZoomedSide(Photo.Size.height(), Zoom));
  const TMatteRequest Request = ViewRequest(Photo, Size, BlueBackground);
  if (!TimeAgainstRender(State, Photo.Path, Size, Request)) {
    return;
  }
  const QRect Crop = Request.CropArea;
  State.SetLabel(QStringLiteral("%1 x %2 at %3 %, view %4 x %5, card %6 x %7")
                     .arg(Photo.Size.width())
                     .arg(Photo.Size.height())
                     .arg(Zoom)
                     .arg(Size.width())
                     .arg(Size.height())
                     .arg(Crop.width())
                     .arg(Crop.height())
                     .toStdString());
}
BENCHMARK(BM_MatteForView)
    ->Arg(12)
    ->Arg(24)
    ->ArgName("MP")
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

const std::shared_ptr<TFaceModels> &LoadedModels();

// Grace Hopper before her flag, enlarged to 12 MP (3200 x 3750): a backdrop only the network takes
// her off.
const QString &GracePhoto() {
  static const QString Path = [] {
    const QString Made = BenchFile(QStringLiteral("grace-12mp.jpg"));
    QImageReader Reader(QStringLiteral(QUADREL_GRACE));
    TJPEGImage Jpeg;
    Jpeg.Assign(Reader.read().scaled(3200, 3750, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    Jpeg.SetCompressionQuality(90);
    Jpeg.SaveToFile(Made);
    return Made;
  }();
  return Path;
}

// The same as BM_MatteForView on a backdrop that is not plain: the network's matte of the view
// at the zoom where the placed 358 x 441 frame is a card, against the view's render.
void BM_MatteForViewAnyBackdrop(benchmark::State &State) {
  if (TPersonModel::Shared() == nullptr) {
    State.SkipWithError("this build has no matting model");
    return;
  }
  const QString &Path = GracePhoto();
  TAutoFramer Framer(LoadedModels());
  const TFrameResult Placed = Framer.Place(Path, Card.width(), Card.height(), TPlacementRule::Head);
  if (!Placed.Placed) {
    State.SkipWithError("no face");
    return;
  }
  const QSize Photo(3200, 3750);
  const QSize Size(ZoomedSide(Photo.width(), Placed.Zoom), ZoomedSide(Photo.height(), Placed.Zoom));
  if (!TimeAgainstRender(State, Path, Size,
                         RequestForView(Placed, Photo, Size, Card, BlueBackground))) {
    return;
  }
  State.SetLabel(QStringLiteral("Grace Hopper 3200 x 3750 at %1 %, view %2 x %3")
                     .arg(Placed.Zoom)
                     .arg(Size.width())
                     .arg(Size.height())
                     .toStdString());
}
BENCHMARK(BM_MatteForViewAnyBackdrop)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// The exact-matte scenes at full size, matted whole: their errors as counters, the face hull's
// changed pixels, and whether the backdrop was replaced (the flag and the bookcase must not be).
struct TExactCase {
  TBackdropKind Kind;
  QRgb Colour;
  const char *Name;
};
constexpr TExactCase ExactCases[] = {
    {TBackdropKind::White, BlueBackground, "white sheet to blue"},
    {TBackdropKind::GreyGradient, WhiteBackground, "grey gradient to white"},
    {TBackdropKind::BlueVignette, RedBackground, "blue vignette to red"},
    {TBackdropKind::Flag, BlueBackground, "flag"},
    {TBackdropKind::Bookcase, BlueBackground, "bookcase"},
};

long FaceChanged(const TMatteScene &Scene, const TMatte &Matte) {
  const std::vector<unsigned char> Face = TFaceRegion(Scene.FacePoints).Inside(Scene.Photo.size());
  long Changed = 0;
  for (int Y = 0; Y < Scene.Photo.height(); ++Y) {
    const auto *Was = reinterpret_cast<const QRgb *>(Scene.Photo.constScanLine(Y));
    const auto *Now = reinterpret_cast<const QRgb *>(Matte.Composite.constScanLine(Y));
    for (int X = 0; X < Scene.Photo.width(); ++X) {
      Changed += Face[static_cast<std::size_t>(Y) * Scene.Photo.width() + X] && Was[X] != Now[X];
    }
  }
  return Changed;
}

void BM_MatteExactScene(benchmark::State &State) {
  const TExactCase &Case = ExactCases[State.range(1)];
  const QSize Size = State.range(0) == 12 ? QSize(3000, 4000) : QSize(1224, 1632);
  const TMatteScene Scene = MakeScene(Size.width(), Size.height(), Case.Kind);
  TMatte Matte;
  for (auto _ : State) {
    Matte = ReplaceBackground(Scene.Photo, {Scene.CropArea, Scene.FacePoints, Case.Colour});
  }
  const bool Replaced = Matte.Outcome == TMatteOutcome::Replaced;
  State.counters["Replaced"] = Replaced;
  if (Replaced) {
    const TMatteScore Score = quadrel::test::Score(Scene, Matte, Case.Colour);
    State.counters["PhotoError"] = Score.PhotoError;
    State.counters["CropError"] = Score.CropError;
    State.counters["BandError"] = Score.BandError;
    State.counters["CompositeError"] = Score.CompositeError;
    State.counters["StrayPixels"] = static_cast<double>(Score.StrayPixels);
    State.counters["FaceChanged"] = static_cast<double>(FaceChanged(Scene, Matte));
  }
  State.SetLabel(Case.Name);
}
BENCHMARK(BM_MatteExactScene)
    ->ArgsProduct({{2, 12}, {0, 1, 2, 3, 4}})
    ->ArgNames({"MP", "scene"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

constexpr int BatchPhotos = 12;

// The astronaut without the flag and the model beside her, enlarged to 3000 x 4000: her mottled
// studio backdrop is plain around a 一寸 crop (a camera's grain on top would not be). Made once
// per run.
// Grace Hopper's 12 MP copies, for a batch whose backdrops only the network replaces.
const QString &GraceFolder() {
  static const QString Folder = [] {
    const QString Made = BenchFile(QStringLiteral("matte-batch-grace"));
    QDir().mkpath(Made);
    for (int I = 1; I <= BatchPhotos; ++I) {
      QFile::copy(GracePhoto(), Made + QStringLiteral("/photo-%1.jpg").arg(I, 2, 10, QChar(u'0')));
    }
    return Made;
  }();
  return Folder;
}

const QString &AstronautFolder() {
  static const QString Folder = [] {
    const QString Made = BenchFile(QStringLiteral("matte-batch-in"));
    QDir().mkpath(Made);
    QImageReader Reader(QStringLiteral(QUADREL_ASTRONAUT));
    const QImage Cut = Reader.read().copy(76, 16, 360, 480);
    const QString First = Made + QStringLiteral("/photo-01.jpg");
    TJPEGImage Jpeg;
    Jpeg.Assign(Cut.scaled(3000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    Jpeg.SetCompressionQuality(90);
    Jpeg.SaveToFile(First);
    for (int I = 2; I <= BatchPhotos; ++I) {
      QFile::copy(First, Made + QStringLiteral("/photo-%1.jpg").arg(I, 2, 10, QChar(u'0')));
    }
    return Made;
  }();
  return Folder;
}

const std::shared_ptr<TFaceModels> &LoadedModels() {
  static const std::shared_ptr<TFaceModels> Loaded = [] {
    auto Made = std::make_shared<TFaceModels>();
    Made->Load();
    return Made;
  }();
  return Loaded;
}

// Seconds for the whole batch, or a negative value when a photo was not written as asked.
double BatchSeconds(TBatchSettings Settings, const QString &Out) {
  Settings.OutputFolder = Out;
  const auto Start = std::chrono::steady_clock::now();
  const TBatchReport Report = TBatchRun(Settings, LoadedModels()).Run();
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  QDir(Out).removeRecursively();
  for (const TPhotoResult &Photo : Report.Photos) {
    if (Photo.Outcome != TPhotoOutcome::Written || Photo.BackgroundRefused) {
      return -1;
    }
  }
  return Report.Photos.size() == BatchPhotos ? Seconds : -1;
}

// The batch of 一寸 crops on Jobs workers, kept as they are and put on blue, in turns.
// xKeep is the median of the pairwise ratios of the time with the colour to the time without.
void BM_MatteBatch(benchmark::State &State) {
  TBatchSettings Settings;
  const bool Grace = State.range(1) == 1;
  Settings.InputFolder = Grace ? GraceFolder() : AstronautFolder();
  for (const TSizePreset &Preset : SizePresets()) {
    if (Preset.Name == u"一寸") {
      ApplyPreset(Settings, Preset);
    }
  }
  // Her hair nearly touches the photo's top: the frame is held inside it and flagged for that.
  Settings.WriteFlagged = true;
  Settings.Jobs = static_cast<int>(State.range(0));
  TBatchSettings Blue = Settings;
  Blue.Background = BlueBackground;
  std::vector<double> Keep, OnBlue, Ratios;
  int Run = 0;
  for (auto _ : State) {
    ++Run;
    Keep.push_back(BatchSeconds(Settings, BenchFile(QStringLiteral("matte-keep-%1").arg(Run))));
    OnBlue.push_back(BatchSeconds(Blue, BenchFile(QStringLiteral("matte-blue-%1").arg(Run))));
    if (Keep.back() < 0 || OnBlue.back() < 0) {
      State.SkipWithError("a photo was not written on its colour");
      return;
    }
    Ratios.push_back(OnBlue.back() / Keep.back());
    State.SetIterationTime(OnBlue.back());
  }
  State.counters["PhotosPerSecKeep"] = BatchPhotos / Median(Keep);
  State.counters["PhotosPerSecBlue"] = BatchPhotos / Median(OnBlue);
  State.counters["xKeep"] = Median(Ratios);
  State.SetLabel(QStringLiteral("%1 x 12 MP, 一寸, %2")
                     .arg(BatchPhotos)
                     .arg(Grace ? QStringLiteral("a flag behind the head")
                                : QStringLiteral("a plain backdrop"))
                     .toStdString());
}
BENCHMARK(BM_MatteBatch)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"jobs", "grace"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
