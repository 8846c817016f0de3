// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelViewCache.h"

#include "jpegfixtures.h"
#include "kelOrientation.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace quadrel {
namespace {

using test::TJpegKind;

constexpr int WaitMs = 10000;

// The tests write their photos moments before the cache sees them; the settle rule has a test
// of its own.
constexpr TViewCacheLimits Unsettled{.SettleMs = 0};
constexpr TViewCacheLimits OneWorker{.MaxThreads = 1, .SettleMs = 0};

TCachedView Direct(const QString &FileName, int Width, int Height) {
  TCachedView View{QImage(Width, Height, QImage::Format_RGB32), TDrawOutcome::Nothing};
  View.Bitmap.fill(Qt::white);
  View.Outcome = DrawImageFileChecked(FileName, View.Bitmap, {0, 0}, {Width, 0}, {0, Height});
  return View;
}

// The views of a photo as stored, at the full zoom.
TViewDescription ViewOf(const QString &FileName, int Width, int Height) {
  return {FileName, 100, Width, Height, 0, {}};
}

std::vector<TViewDescription> ViewsOf(const QStringList &FileNames, int Width, int Height) {
  std::vector<TViewDescription> Views;
  for (const QString &FileName : FileNames) {
    Views.push_back(ViewOf(FileName, Width, Height));
  }
  return Views;
}

::testing::AssertionResult SameView(const TCachedView &Expected,
                                    const std::optional<TCachedView> &Actual) {
  if (!Actual) {
    return ::testing::AssertionFailure() << "no view";
  }
  if (Actual->Outcome != Expected.Outcome) {
    return ::testing::AssertionFailure() << "outcome " << static_cast<int>(Actual->Outcome)
                                         << " instead of " << static_cast<int>(Expected.Outcome);
  }
  const QImage &A = Actual->Bitmap;
  const QImage &E = Expected.Bitmap;
  if (A.size() != E.size() || A.format() != E.format()) {
    return ::testing::AssertionFailure()
           << A.width() << "x" << A.height() << " format " << A.format() << " instead of "
           << E.width() << "x" << E.height() << " format " << E.format();
  }
  for (int Y = 0; Y < E.height(); ++Y) {
    for (int X = 0; X < E.width(); ++X) {
      if (A.pixel(X, Y) != E.pixel(X, Y)) {
        return ::testing::AssertionFailure() << "pixel " << X << ", " << Y << " is " << std::hex
                                             << A.pixel(X, Y) << " instead of " << E.pixel(X, Y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

bool ReadySoon(const TViewCache &Cache, const QString &FileName, int Width, int Height) {
  return QTest::qWaitFor([&] { return Cache.IsReady(ViewOf(FileName, Width, Height)); }, WaitMs);
}

long long CoarseNowNs() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &Now);
  return static_cast<long long>(Now.tv_sec) * 1'000'000'000LL + Now.tv_nsec;
}

// Draws as the view does, and records each draw; while held, a draw waits to be released, so
// that a test can keep it in flight.
class TDrawGate {
public:
  TViewCache::TViewDrawer Drawer() {
    return [this](const TViewDescription &Described, QImage &View, const std::atomic<bool> &Stop) {
      const QString &FileName = Described.FileName;
      {
        std::unique_lock Lock(FMutex);
        FDrawn.push_back(FileName);
        ++FInFlight;
        FMostInFlight = std::max(FMostInFlight, FInFlight);
        FChanged.notify_all();
        FChanged.wait(Lock, [this] { return !FHeld; });
      }
      if (FPause.count() > 0) {
        std::this_thread::sleep_for(FPause);
      }
      const TDrawOutcome Outcome = DrawImageFileChecked(FileName, View, {0, 0}, {View.width(), 0},
                                                        {0, View.height()}, &Stop);
      if (FAfter) {
        FAfter(FileName);
      }
      std::lock_guard Lock(FMutex);
      --FInFlight;
      ++FFinished;
      if (Stop) {
        FStopped.push_back(FileName);
      }
      return Outcome;
    };
  }

  void Hold() {
    std::lock_guard Lock(FMutex);
    FHeld = true;
  }
  void Release() {
    std::lock_guard Lock(FMutex);
    FHeld = false;
    FChanged.notify_all();
  }
  // A draw that takes at least this long.
  void SetPause(std::chrono::milliseconds Pause) { FPause = Pause; }
  // Runs on the worker after each draw.
  void SetAfter(std::function<void(const QString &)> After) { FAfter = std::move(After); }

  bool WaitForDraws(int Count) {
    std::unique_lock Lock(FMutex);
    return FChanged.wait_for(Lock, std::chrono::milliseconds(WaitMs),
                             [&] { return FDrawn.size() >= Count; });
  }
  QStringList Drawn() {
    std::lock_guard Lock(FMutex);
    return FDrawn;
  }
  int Finished() {
    std::lock_guard Lock(FMutex);
    return FFinished;
  }
  // The draws told to stop.
  QStringList Stopped() {
    std::lock_guard Lock(FMutex);
    return FStopped;
  }
  int MostInFlight() {
    std::lock_guard Lock(FMutex);
    return FMostInFlight;
  }

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FHeld = false;
  QStringList FDrawn;
  QStringList FStopped;
  int FInFlight = 0;
  int FMostInFlight = 0;
  int FFinished = 0;
  std::chrono::milliseconds FPause{0};
  std::function<void(const QString &)> FAfter;
};

class ViewCacheTest : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Data) {
    const QString Path = Folder.filePath(Name);
    EXPECT_TRUE(test::WriteFile(Path, Data));
    Settle(Path);
    return Path;
  }
  QString WritePhoto(const QString &Name, QColor Tint = Qt::white) {
    QImage Picture = test::Quadrants(64, 48);
    // A corner of its own, so that no two photos have the same pixels.
    for (int Y = 0; Y < 8; ++Y) {
      for (int X = 0; X < 8; ++X) {
        Picture.setPixelColor(X, Y, Tint);
      }
    }
    return Write(Name, test::EncodeJpeg(Picture, TJpegKind::Baseline));
  }
  // Until the coarse clock has moved past the file's last change, a rewrite could look alike.
  static void Settle(const QString &Path) {
    struct stat Info {};
    ASSERT_EQ(::stat(QFile::encodeName(Path).constData(), &Info), 0);
    const long long Changed =
        static_cast<long long>(Info.st_ctim.tv_sec) * 1'000'000'000LL + Info.st_ctim.tv_nsec;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CoarseNowNs() > Changed; }, WaitMs));
  }

  QTemporaryDir Folder;
};

TEST_F(ViewCacheTest, ViewsMatchTheDirectRenderPixelForPixel) {
  QImage Noisy = test::Quadrants(64, 64);
  for (int Y = 0; Y < 64; ++Y) {
    for (int X = 0; X < 64; ++X) {
      if ((X * 7 + Y * 13) % 5 == 0) {
        Noisy.setPixel(X, Y, qRgb(X * 4, Y * 4, 128));
      }
    }
  }
  const QByteArray Whole = test::EncodeJpeg(Noisy, TJpegKind::Baseline, 100);
  const qsizetype Scan = Whole.indexOf("\xFF\xDA");
  QByteArray Png;
  {
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    test::Quadrants(64, 48).save(&Buffer, "PNG");
  }
  const struct {
    const char *Name;
    QByteArray Data;
    TDrawOutcome Outcome; // at the photo's own size
  } Cases[] = {
      {"baseline.jpg", test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline),
       TDrawOutcome::Complete},
      {"progressive.jpg", test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Progressive),
       TDrawOutcome::Complete},
      {"grayscale.jpg", test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Grayscale),
       TDrawOutcome::Complete},
      {"photo.png", Png, TDrawOutcome::Complete},
      {"truncated-in-scan.jpg", Whole.left(Scan + (Whole.size() - Scan) / 2),
       TDrawOutcome::Partial},
      {"text.jpg", "not a picture at all", TDrawOutcome::Nothing},
  };
  // Same size, an exact DCT scale, area-averaged, enlarged, and a single pixel.
  const QSize Sizes[] = {{64, 48}, {16, 12}, {23, 17}, {130, 97}, {1, 1}};
  for (const auto &Case : Cases) {
    const QString Path = Write(QString::fromLatin1(Case.Name), Case.Data);
    EXPECT_EQ(Direct(Path, 64, 48).Outcome, Case.Outcome) << Case.Name;
    for (const QSize Size : Sizes) {
      SCOPED_TRACE(testing::Message() << Case.Name << " " << Size.width() << "x" << Size.height());
      const int W = Size.width();
      const int H = Size.height();
      const TCachedView Expected = Direct(Path, W, H);
      TViewCache Cache(Unsettled);
      Cache.Prefetch(ViewsOf({Path}, W, H), W, H);
      ASSERT_TRUE(ReadySoon(Cache, Path, W, H));
      std::optional<TCachedView> First = Cache.Take(ViewOf(Path, W, H));
      EXPECT_TRUE(SameView(Expected, First));
      ASSERT_TRUE(First);
      // Handed back as the window would after showing another photo over it.
      First->Bitmap.fill(Qt::magenta);
      const uchar *Bits = First->Bitmap.constBits();
      Cache.Recycle(std::move(First->Bitmap));
      Cache.Prefetch(ViewsOf({Path}, W, H), W, H);
      ASSERT_TRUE(ReadySoon(Cache, Path, W, H));
      const std::optional<TCachedView> Second = Cache.Take(ViewOf(Path, W, H));
      EXPECT_TRUE(SameView(Expected, Second)) << "in a reused buffer";
      ASSERT_TRUE(Second);
      EXPECT_EQ(Second->Bitmap.constBits(), Bits) << "the buffer is reused, not copied";
    }
  }
}

// The turn is part of what a view is: a view drawn upside down is never handed out for the photo
// as stored, whatever the window did to the cache when the turn was switched.
TEST_F(ViewCacheTest, AViewIsHandedOutOnlyForTheTurnAndBackdropItWasDrawnWith) {
  const QString A = Write(
      QStringLiteral("a.jpg"),
      test::WithOrientation(test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline), 3));
  TViewDescription Turned = ViewOf(A, 32, 24);
  Turned.Orientation = 3;
  TViewDescription OnBlue = Turned;
  OnBlue.Backdrop.Colour = qRgb(0, 0, 255);
  ASSERT_FALSE(Turned == ViewOf(A, 32, 24));
  ASSERT_FALSE(Turned == OnBlue);
  TViewCache Cache(Unsettled);
  Cache.Prefetch({Turned}, 32, 24);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Cache.IsReady(Turned); }, WaitMs));
  EXPECT_FALSE(Cache.IsReady(ViewOf(A, 32, 24)));
  EXPECT_FALSE(Cache.IsReady(OnBlue));
  EXPECT_FALSE(Cache.Take(ViewOf(A, 32, 24))) << "as stored";
  TCachedView Expected{QImage(32, 24, QImage::Format_RGB32), TDrawOutcome::Nothing};
  Expected.Bitmap.fill(Qt::white);
  Expected.Outcome = DrawTurned(A, Expected.Bitmap, 3);
  EXPECT_TRUE(SameView(Expected, Cache.Take(Turned)));
}

TEST_F(ViewCacheTest, AViewIsNeverHandedOutForAChangedFile) {
  const auto Rename = [](const QString &From, const QString &To) {
    return ::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
  };
  const struct {
    const char *Name;
    std::function<void(const QString &A, const QString &B)> Change;
    bool BStillShown;
  } Cases[] = {
      {"rewritten",
       [&](const QString &A, const QString &) {
         ASSERT_TRUE(
             test::WriteFile(A, test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Progressive)));
       },
       true},
      {"rewritten in place with its size and modification time restored",
       [&](const QString &A, const QString &) {
         struct stat Before {};
         ASSERT_EQ(::stat(QFile::encodeName(A).constData(), &Before), 0);
         QFile File(A);
         ASSERT_TRUE(File.open(QIODevice::ReadWrite));
         QByteArray Data = File.readAll();
         const qsizetype At = Data.indexOf("\xFF\xDA") + 20;
         Data[At] = static_cast<char>(Data[At] ^ 0x55);
         ASSERT_TRUE(File.seek(0));
         ASSERT_EQ(File.write(Data), Data.size());
         File.close();
         const timespec Times[2] = {Before.st_atim, Before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(A).constData(), Times, 0), 0);
       },
       true},
      {"swapped with the other",
       [&](const QString &A, const QString &B) {
         const QString Aside = A + QStringLiteral(".aside");
         ASSERT_TRUE(Rename(A, Aside));
         ASSERT_TRUE(Rename(B, A));
         ASSERT_TRUE(Rename(Aside, B));
       },
       false},
      {"deleted", [](const QString &A, const QString &) { ASSERT_TRUE(QFile::remove(A)); }, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QString A = WritePhoto(QStringLiteral("a.jpg"), Qt::black);
    const QString B = WritePhoto(QStringLiteral("b.jpg"), Qt::yellow);
    TViewCache Cache(Unsettled);
    Cache.Prefetch(ViewsOf({A, B}, 32, 24), 32, 24);
    ASSERT_TRUE(ReadySoon(Cache, A, 32, 24));
    ASSERT_TRUE(ReadySoon(Cache, B, 32, 24));
    Case.Change(A, B);
    EXPECT_FALSE(Cache.Take(ViewOf(A, 32, 24)));
    const std::optional<TCachedView> ViewOfB = Cache.Take(ViewOf(B, 32, 24));
    EXPECT_EQ(ViewOfB.has_value(), Case.BStillShown);
    if (ViewOfB) {
      EXPECT_TRUE(SameView(Direct(B, 32, 24), ViewOfB));
    }
  }
  TViewCache Cache(Unsettled);
  const QString Missing = Folder.filePath(QStringLiteral("missing.jpg"));
  Cache.Prefetch(ViewsOf({Missing}, 32, 24), 32, 24);
  EXPECT_FALSE(Cache.Take(ViewOf(Missing, 32, 24)));
}

TEST_F(ViewCacheTest, AFileChangedDuringOrJustBeforeItsDrawIsNotKept) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"));
  {
    TDrawGate Gate;
    const QByteArray Other = test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Progressive);
    Gate.SetAfter([&](const QString &FileName) { test::WriteFile(FileName, Other); });
    TViewCache Cache(Unsettled, Gate.Drawer());
    Cache.Prefetch(ViewsOf({A}, 32, 24), 32, 24);
    ASSERT_TRUE(Gate.WaitForDraws(1));
    EXPECT_FALSE(Cache.Take(ViewOf(A, 32, 24))) << "rewritten while drawn";
    EXPECT_FALSE(Cache.IsReady(ViewOf(A, 32, 24)));
  }
  {
    // Written moments ago: a second write within the same timestamp could go unseen.
    TDrawGate Gate;
    TViewCache Cache({}, Gate.Drawer());
    ASSERT_TRUE(test::WriteFile(A, test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline)));
    Cache.Prefetch(ViewsOf({A}, 32, 24), 32, 24);
    ASSERT_TRUE(Gate.WaitForDraws(1));
    EXPECT_FALSE(Cache.Take(ViewOf(A, 32, 24))) << "written moments ago";
    EXPECT_EQ(Gate.Drawn().size(), 1);
  }
}

TEST_F(ViewCacheTest, TakeWaitsForTheDrawInFlightInsteadOfStartingAnother) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"));
  TDrawGate Gate;
  Gate.Hold();
  TViewCache Cache(Unsettled, Gate.Drawer());
  Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  // Named again while drawn, as after a step back and forth.
  Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
  std::thread Opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Gate.Release();
  });
  const std::optional<TCachedView> View = Cache.Take(ViewOf(A, 40, 30));
  Opener.join();
  EXPECT_TRUE(SameView(Direct(A, 40, 30), View));
  EXPECT_EQ(Gate.Drawn(), QStringList{A});
}

TEST_F(ViewCacheTest, ADrawInFlightIsHandedOverAfterItsFinishedNotice) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"));
  const QString B = WritePhoto(QStringLiteral("b.jpg"));
  TDrawGate Gate;
  Gate.Hold();
  TViewCache Cache(OneWorker, Gate.Drawer());
  const auto Open = qScopeGuard([&] { Gate.Release(); });
  std::atomic<int> Notices{0};
  Cache.SetFinishedNotice([&] { ++Notices; });
  Cache.Prefetch(ViewsOf({A, B}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  EXPECT_TRUE(Cache.DrawingForTake(ViewOf(A, 40, 30)));
  EXPECT_FALSE(Cache.DrawingForTake(ViewOf(A, 20, 15))) << "another size";
  EXPECT_FALSE(Cache.DrawingForTake(ViewOf(B, 40, 30))) << "only queued";
  EXPECT_FALSE(Cache.IsReady(ViewOf(A, 40, 30)));
  Gate.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Notices == 2; }, WaitMs));
  EXPECT_FALSE(Cache.DrawingForTake(ViewOf(A, 40, 30)));
  EXPECT_TRUE(SameView(Direct(A, 40, 30), Cache.Take(ViewOf(A, 40, 30))));
  EXPECT_TRUE(Cache.IsReady(ViewOf(B, 40, 30)));
  EXPECT_TRUE(Gate.Stopped().isEmpty());
}

// An owner clears the notice before it goes; a worker that took the notice just before must not
// call into the owner after that.
TEST_F(ViewCacheTest, ClearingTheNoticeWaitsForTheOneAWorkerRuns) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"));
  const QString B = WritePhoto(QStringLiteral("b.jpg"));
  TViewCache Cache(OneWorker);
  std::promise<void> Entered;
  std::promise<void> Leave;
  std::atomic<int> Notices{0};
  std::atomic<bool> Inside{false};
  Cache.SetFinishedNotice([&, Until = Leave.get_future().share()] {
    if (++Notices == 1) {
      Inside = true;
      Entered.set_value();
      Until.wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Inside = false;
    }
  });
  Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
  Entered.get_future().wait();
  std::jthread Opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Leave.set_value();
  });
  Cache.SetFinishedNotice(nullptr);
  EXPECT_FALSE(Inside) << "the notice still ran after it was cleared";
  Cache.Prefetch(ViewsOf({A, B}, 40, 30), 40, 30);
  ASSERT_TRUE(ReadySoon(Cache, B, 40, 30));
  EXPECT_EQ(Notices, 1);
}

TEST_F(ViewCacheTest, WorkAskedForWhileADrawIsBeingAnnouncedIsStillDrawn) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"));
  const QString B = WritePhoto(QStringLiteral("b.jpg"));
  std::atomic<int> Notices{0};
  TViewCache Cache(OneWorker);
  // The window answers a notice with the next step's neighbours, maybe before the worker that
  // sent it is back under the cache's lock.
  Cache.SetFinishedNotice([&] {
    if (++Notices == 1) {
      Cache.Prefetch(ViewsOf({B}, 40, 30), 40, 30);
    }
  });
  Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
  EXPECT_TRUE(ReadySoon(Cache, B, 40, 30));
  EXPECT_TRUE(SameView(Direct(B, 40, 30), Cache.Take(ViewOf(B, 40, 30))));
}

TEST_F(ViewCacheTest, AZoomIsDrawnFirstAndStopsTheDrawOfTheSizeLeft) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"));
  const QString B = WritePhoto(QStringLiteral("b.jpg"));
  TDrawGate Gate;
  Gate.Hold();
  TViewCache Cache(OneWorker, Gate.Drawer());
  const auto Open = qScopeGuard([&] { Gate.Release(); });
  std::atomic<int> Notices{0};
  std::atomic<bool> NextUnderWay{false};
  Cache.SetFinishedNotice([&] {
    if (++Notices == 1) {
      NextUnderWay = Cache.DrawingForTake(ViewOf(A, 20, 15));
    }
  });
  Cache.Prefetch(ViewsOf({B, A}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  Cache.DrawFirst(ViewOf(A, 20, 15));
  Gate.Release();
  ASSERT_TRUE(ReadySoon(Cache, A, 20, 15));
  EXPECT_EQ(Gate.Stopped(), QStringList{B}) << "the size left";
  EXPECT_EQ(Gate.Drawn(), (QStringList{B, A})) << "nothing of the old size after it";
  EXPECT_TRUE(NextUnderWay) << "the window, told of the stopped draw, finds the new one drawn";
  EXPECT_TRUE(SameView(Direct(A, 20, 15), Cache.Take(ViewOf(A, 20, 15))));
}

TEST_F(ViewCacheTest, ADrawOfAFileWrittenMomentsAgoIsLeftToTheCaller) {
  TDrawGate Gate;
  Gate.Hold();
  TViewCache Cache({}, Gate.Drawer());
  const auto Open = qScopeGuard([&] { Gate.Release(); });
  const QString A = Folder.filePath(QStringLiteral("a.jpg"));
  ASSERT_TRUE(test::WriteFile(A, test::EncodeJpeg(test::Quadrants(64, 48), TJpegKind::Baseline)));
  Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  EXPECT_FALSE(Cache.DrawingForTake(ViewOf(A, 40, 30))) << "its view would not be kept";
  Gate.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Gate.Finished() == 1; }, WaitMs));
  EXPECT_EQ(Gate.Stopped(), QStringList{A}) << "so its draw was stopped";
  EXPECT_FALSE(Cache.Take(ViewOf(A, 40, 30)));
}

TEST_F(ViewCacheTest, WorkForPhotosLeftBehindIsCancelledOrDropped) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"), Qt::black);
  const QString B = WritePhoto(QStringLiteral("b.jpg"), Qt::yellow);
  const QString C = WritePhoto(QStringLiteral("c.jpg"), Qt::cyan);
  const QString D = WritePhoto(QStringLiteral("d.jpg"), Qt::gray);
  TDrawGate Gate;
  TViewCacheLimits Limits = Unsettled;
  Limits.MaxThreads = 1;
  TViewCache Cache(Limits, Gate.Drawer());

  // The user moved on from the photo beside B and C: their queued draws go.
  Gate.Hold();
  Cache.Prefetch(ViewsOf({A, B, C}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  Cache.Prefetch(ViewsOf({A, D}, 40, 30), 40, 30);
  Gate.Release();
  ASSERT_TRUE(ReadySoon(Cache, D, 40, 30));
  EXPECT_EQ(Gate.Drawn(), (QStringList{A, D}));
  EXPECT_TRUE(Cache.IsReady(ViewOf(A, 40, 30)));

  // A photo taken while still queued is drawn by the window, so the cache does not draw it.
  Gate.Hold();
  Cache.Prefetch(ViewsOf({B, C}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(3));
  EXPECT_FALSE(Cache.Take(ViewOf(C, 40, 30)));
  Gate.Release();
  ASSERT_TRUE(ReadySoon(Cache, B, 40, 30));
  EXPECT_FALSE(Cache.Take(ViewOf(C, 40, 30))) << "neither queued nor drawn after B";

  // One the user left while it was drawn is not kept, so naming it again draws it again.
  Gate.Hold();
  Cache.Prefetch(ViewsOf({C}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(4));
  Cache.Prefetch(ViewsOf({D}, 40, 30), 40, 30);
  Gate.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Gate.Finished() == 4; }, WaitMs));
  EXPECT_EQ(Gate.Stopped(), QStringList{C}) << "told to stop, as nobody wants it now";
  Cache.Prefetch(ViewsOf({C}, 40, 30), 40, 30);
  ASSERT_TRUE(ReadySoon(Cache, C, 40, 30));
  EXPECT_EQ(Gate.Drawn(), (QStringList{A, D, B, C, C}));
  EXPECT_TRUE(SameView(Direct(C, 40, 30), Cache.Take(ViewOf(C, 40, 30))));
  EXPECT_TRUE(SameView(Direct(D, 40, 30), Cache.Take(ViewOf(D, 40, 30))));
}

TEST_F(ViewCacheTest, MemoryIsBoundedAndTheLeastRecentlyUsedViewGoes) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"), Qt::black);
  const QString B = WritePhoto(QStringLiteral("b.jpg"), Qt::yellow);
  const QString C = WritePhoto(QStringLiteral("c.jpg"), Qt::cyan);
  const qint64 View = 40 * 30 * 4;
  const struct {
    const char *Name;
    int MaxViews;
    qint64 MaxBytes;
  } Cases[] = {
      {"byte cap", 100, 2 * View + View / 2},
      {"view count", 2, 1LL << 30},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewCacheLimits Limits = Unsettled;
    Limits.MaxViews = Case.MaxViews;
    Limits.MaxBytes = Case.MaxBytes;
    TViewCache Cache(Limits);
    Cache.Prefetch(ViewsOf({A, B}, 40, 30), 40, 30);
    ASSERT_TRUE(ReadySoon(Cache, A, 40, 30));
    ASSERT_TRUE(ReadySoon(Cache, B, 40, 30));
    // A was stored first, but named again since.
    Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
    Cache.Prefetch(ViewsOf({C}, 40, 30), 40, 30);
    ASSERT_TRUE(ReadySoon(Cache, C, 40, 30));
    EXPECT_TRUE(Cache.IsReady(ViewOf(A, 40, 30)));
    EXPECT_FALSE(Cache.IsReady(ViewOf(B, 40, 30)));
    // A spare buffer must fit beside the views, never push one out.
    Cache.Recycle(QImage(40, 30, QImage::Format_RGB32));
    EXPECT_TRUE(Cache.IsReady(ViewOf(A, 40, 30)));
    EXPECT_TRUE(Cache.IsReady(ViewOf(C, 40, 30)));
  }
}

TEST_F(ViewCacheTest, AMoreWantedViewIsNeverEvictedForALessWantedOne) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"), Qt::black);
  const QString B = WritePhoto(QStringLiteral("b.jpg"), Qt::yellow);
  TDrawGate Gate;
  TViewCacheLimits Limits = Unsettled;
  Limits.MaxThreads = 1;
  // One view of 40 x 30 fits, two do not.
  Limits.MaxBytes = 40 * 30 * 4 + 100;
  TViewCache Cache(Limits, Gate.Drawer());
  Gate.Hold();
  Cache.Prefetch(ViewsOf({A, B}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  Gate.Release();
  ASSERT_TRUE(ReadySoon(Cache, A, 40, 30));
  // B was given up in the same step that kept A, so it is neither queued nor being drawn.
  EXPECT_FALSE(Cache.Take(ViewOf(B, 40, 30)));
  EXPECT_EQ(Gate.Drawn(), QStringList{A});
  // Once A is no longer wanted, it makes room.
  Cache.Prefetch(ViewsOf({B}, 40, 30), 40, 30);
  ASSERT_TRUE(ReadySoon(Cache, B, 40, 30));
  EXPECT_FALSE(Cache.IsReady(ViewOf(A, 40, 30)));
  EXPECT_EQ(Gate.Drawn(), (QStringList{A, B}));
}

TEST_F(ViewCacheTest, DropsForgetTheViewsThatNoLongerFit) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"), Qt::black);
  const QString B = WritePhoto(QStringLiteral("b.jpg"), Qt::yellow);
  const struct {
    const char *Name;
    std::function<void(TViewCache &)> Drop;
    bool KeepsA40, KeepsB40, KeepsA20;
  } Cases[] = {
      {"zoom change", [](TViewCache &Cache) { Cache.DropOtherSizes(20, 15); }, false, false, true},
      {"save", [&](TViewCache &Cache) { Cache.DropFile(A); }, false, true, false},
      {"folder change", [](TViewCache &Cache) { Cache.DropAll(); }, false, false, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewCache Cache(Unsettled);
    Cache.Prefetch(ViewsOf({A, B}, 40, 30), 40, 30);
    ASSERT_TRUE(ReadySoon(Cache, A, 40, 30));
    ASSERT_TRUE(ReadySoon(Cache, B, 40, 30));
    Cache.Prefetch(ViewsOf({A}, 20, 15), 20, 15);
    ASSERT_TRUE(ReadySoon(Cache, A, 20, 15));
    Case.Drop(Cache);
    EXPECT_EQ(Cache.Take(ViewOf(A, 40, 30)).has_value(), Case.KeepsA40);
    EXPECT_EQ(Cache.Take(ViewOf(B, 40, 30)).has_value(), Case.KeepsB40);
    EXPECT_EQ(Cache.Take(ViewOf(A, 20, 15)).has_value(), Case.KeepsA20);
  }
}

TEST_F(ViewCacheTest, ASaveDuringTheDrawIsDrawnAgain) {
  const QString A = WritePhoto(QStringLiteral("a.jpg"), Qt::black);
  TDrawGate Gate;
  TViewCacheLimits Limits = Unsettled;
  Limits.MaxThreads = 1;
  TViewCache Cache(Limits, Gate.Drawer());
  Gate.Hold();
  Cache.Prefetch(ViewsOf({A}, 40, 30), 40, 30);
  ASSERT_TRUE(Gate.WaitForDraws(1));
  const QString Saved = WritePhoto(QStringLiteral("a.jpg"), Qt::yellow);
  Cache.DropFile(Saved);
  Cache.Prefetch(ViewsOf({Saved}, 40, 30), 40, 30);
  Gate.Release();
  ASSERT_TRUE(Gate.WaitForDraws(2));
  EXPECT_TRUE(SameView(Direct(Saved, 40, 30), Cache.Take(ViewOf(Saved, 40, 30))));
}

TEST_F(ViewCacheTest, DestructionWaitsForTheDrawsInFlight) {
  std::vector<QString> Photos;
  for (int I = 0; I < 8; ++I) {
    Photos.push_back(Write(QStringLiteral("%1.jpg").arg(I),
                           test::EncodeJpeg(test::Quadrants(400, 300), TJpegKind::Progressive)));
  }
  {
    TDrawGate Gate;
    Gate.Hold();
    auto Cache = std::make_unique<TViewCache>(Unsettled, Gate.Drawer());
    Cache->Prefetch(ViewsOf({Photos[0], Photos[1]}, 200, 150), 200, 150);
    ASSERT_TRUE(Gate.WaitForDraws(1));
    std::thread Opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Gate.Release();
    });
    Cache.reset();
    Opener.join();
    EXPECT_EQ(Gate.Finished(), 1) << "the draw in flight ended, the queued one never began";
  }
  // Many lists, takes and drops in quick succession, then gone with work under way.
  for (int Round = 0; Round < 20; ++Round) {
    TViewCache Cache(Unsettled);
    for (int Step = 0; Step < 8; ++Step) {
      const QString Shown = Photos[static_cast<std::size_t>(Step)];
      std::optional<TCachedView> View = Cache.Take(ViewOf(Shown, 200, 150));
      if (View) {
        Cache.Recycle(std::move(View->Bitmap));
      }
      QStringList Next;
      for (const int At : NeighbourOrder(Step, 8, 1, 2)) {
        Next.push_back(Photos[static_cast<std::size_t>(At)]);
      }
      Cache.Prefetch(ViewsOf(Next, 200, 150), 200, 150);
      if (Step == Round % 8) {
        Cache.DropFile(Next.front());
      }
    }
  }
}

TEST_F(ViewCacheTest, ThePoolGrowsWhenTheUserStepsFasterThanADrawTakes) {
  std::vector<QString> Photos;
  for (int I = 0; I < 7; ++I) {
    Photos.push_back(WritePhoto(QStringLiteral("%1.jpg").arg(I)));
  }
  TDrawGate Gate;
  Gate.SetPause(std::chrono::milliseconds(50));
  TViewCacheLimits Limits = Unsettled;
  Limits.MaxViews = 10;
  TViewCache Cache(Limits, Gate.Drawer());
  EXPECT_EQ(Cache.LookAhead(), 1) << "nothing measured yet";
  Cache.Prefetch(ViewsOf({Photos[0]}, 40, 30), 40, 30);
  ASSERT_TRUE(ReadySoon(Cache, Photos[0], 40, 30));
  const QStringList Rest{Photos[1], Photos[2], Photos[3], Photos[4], Photos[5], Photos[6]};
  // Steps far quicker than a 50 ms draw.
  for (int Step = 0; Step < 4; ++Step) {
    Cache.Prefetch(ViewsOf(Rest, 40, 30), 40, 30);
  }
  EXPECT_EQ(Cache.LookAhead(), 2);
  for (const QString &Photo : Rest) {
    ASSERT_TRUE(ReadySoon(Cache, Photo, 40, 30));
  }
  const int Most = std::max(1, QThread::idealThreadCount() - 1);
  EXPECT_LE(Gate.MostInFlight(), Most);
  EXPECT_GE(Gate.MostInFlight(), std::min(2, Most));
}

TEST(ViewWorkerCount, FollowsDecodeTimeOverStepTimeWithinTheCores) {
  const struct {
    double DecodeMs;
    double StepMs;
    int Cores;
    int Workers;
  } Cases[] = {
      {130, 300, 16, 1},         // a click every 300 ms at 24 MP and zoom 25
      {130, 1000 / 30.0, 16, 6}, // key repeat
      {130, 1000 / 30.0, 4, 3},  // one core stays for the window
      {130, 1000 / 30.0, 2, 1},  {130, 1000 / 30.0, 1, 1},
      {130, 1000 / 30.0, 0, 1},                   // cores unknown
      {100, 150, 16, 1},                          // exactly in time
      {100, 149, 16, 2},         {130, 0, 16, 1}, // nothing measured yet
      {0, 300, 16, 1},           {130, 1e-9, 16, 15},
      {1e300, 1e-300, 16, 15},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(ViewWorkerCount(Case.DecodeMs, Case.StepMs, Case.Cores), Case.Workers)
        << Case.DecodeMs << " ms per view, a step every " << Case.StepMs << " ms, " << Case.Cores
        << " cores";
  }
}

TEST(NeighbourOrder, AheadInTheStepDirectionThenBehindAroundTheList) {
  const struct {
    int Shown, Count, Step, Ahead;
    std::vector<int> Order;
  } Cases[] = {
      {5, 10, 1, 1, {6, 4}},
      {5, 10, -1, 1, {4, 6}},
      {5, 10, 1, 2, {6, 7, 4}},
      {5, 10, -1, 2, {4, 3, 6}},
      {9, 10, 1, 2, {0, 1, 8}}, // the window wraps from the last to the
                                // first
      {0, 10, -1, 2, {9, 8, 1}},
      {0, 3, 1, 2, {1, 2}}, // the one behind is already ahead
      {1, 2, 1, 2, {0}},
      {0, 1, 1, 2, {}},
      {0, 0, 1, 1, {}},
      {4, 3, 1, 1, {}}, // out of the list
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(NeighbourOrder(Case.Shown, Case.Count, Case.Step, Case.Ahead), Case.Order)
        << "photo " << Case.Shown << " of " << Case.Count << ", step " << Case.Step << ", "
        << Case.Ahead << " ahead";
  }
}

} // namespace
} // namespace quadrel
