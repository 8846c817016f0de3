// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPhotos.h"
#include "PersonModel.h"
#include "PhotoView.h"
#include "Unit_main.h"
#include "kelGDI.h"
#include "kelViewSize.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace quadrel;

// Counts the paints of the photo view and the pixels they covered.
class TPaintCounter : public QObject {
public:
  int Paints = 0;
  long long Pixels = 0;

protected:
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint) {
      ++Paints;
      for (const QRect &R : static_cast<QPaintEvent *>(Event)->region()) {
        Pixels += static_cast<long long>(R.width()) * R.height();
      }
    }
    return false;
  }
};

// A main window over a folder of copies of one benchmark photo, shown offscreen.
struct TWindowRig {
  QTemporaryDir Folder;
  std::unique_ptr<TForm_main> Form;
  TPaintCounter Counter;

  TWindowRig(const QString &Photo, int Copies, int Zoom)
      : TWindowRig(QStringList(Copies, Photo), Zoom) {}

  TWindowRig(const QStringList &Photos, int Zoom) {
    for (int I = 0; I < Photos.size(); ++I) {
      const QString Copy = Folder.filePath(QStringLiteral("%1.jpg").arg(I));
      if (!QFile::link(Photos[I], Copy)) {
        QFile::copy(Photos[I], Copy);
      }
    }
    Form = std::make_unique<TForm_main>(TMainDialogs{}, Folder.path());
    Form->resize(936, 605);
    Form->show();
    Form->findChild<QSlider *>(QStringLiteral("TrackBar1"))->setValue(Zoom);
    Form->findChild<QWidget *>(QStringLiteral("Image1"))->installEventFilter(&Counter);
    Flush();
  }

  // Lets every pending repaint happen now.
  void Flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
};

void Report(benchmark::State &State, const TPaintCounter &Counter, int PaintsBefore,
            long long PixelsBefore) {
  const double Steps = static_cast<double>(State.iterations());
  State.counters["PaintsPerStep"] = (Counter.Paints - PaintsBefore) / Steps;
  State.counters["PaintedPixelsPerStep"] =
      static_cast<double>(Counter.Pixels - PixelsBefore) / Steps;
}

// One step of a frame drag: the mouse handler's work and the repaint it causes.
void BM_DragStep(benchmark::State &State) {
  const QString &Photo = State.range(0) == 12 ? BenchPhoto12() : BenchPhoto24();
  TWindowRig Rig(Photo, 1, static_cast<int>(State.range(1)));
  Rig.Form->Image1MouseDown(ssLeft, 20, 20);
  Rig.Flush();
  const int Paints = Rig.Counter.Paints;
  const long long Pixels = Rig.Counter.Pixels;
  int Step = 0;
  for (auto _ : State) {
    const int Offset = (++Step % 2) * 24;
    Rig.Form->Image1MouseMove(ssLeft, 20 + Offset, 20 + Offset);
    Rig.Flush();
  }
  Report(State, Rig.Counter, Paints, Pixels);
}
BENCHMARK(BM_DragStep)
    ->ArgsProduct({{12, 24}, {100, 25}})
    ->ArgNames({"MP", "zoom"})
    ->Unit(benchmark::kMicrosecond);

// ">" onto another 24 MP photo that was not drawn ahead (its view size differs from the shown
// one's): header read, scaled decode and repaint.
void BM_PhotoSwitch(benchmark::State &State) {
  TWindowRig Rig({BenchPhoto24(), BenchPhoto24Other()}, static_cast<int>(State.range(0)));
  for (auto _ : State) {
    Rig.Form->Button5Click();
    Rig.Flush();
  }
}
BENCHMARK(BM_PhotoSwitch)->Arg(25)->Arg(100)->ArgName("zoom")->Unit(benchmark::kMillisecond);

// ">" onto a 24 MP neighbour whose view was drawn ahead: timed from the handler's start to the
// view shown, once the neighbour is ready.
void BM_PhotoSwitchDrawnAhead(benchmark::State &State) {
  // The cache keeps no view of a file changed in the last two seconds.
  BenchPhoto24();
  QThread::msleep(2100);
  TWindowRig Rig(BenchPhoto24(), 2, static_cast<int>(State.range(0)));
  const QStringList &Files = TForm_main::FileList();
  for (auto _ : State) {
    State.PauseTiming();
    const QString Next = Files[(TForm_main::CurIndex() + 1) % Files.size()];
    const QImage &View = Rig.Form->findChild<TPhotoView *>(QStringLiteral("Image1"))->Bitmap();
    const TViewDescription Ahead{
        Next, static_cast<int>(State.range(0)), View.width(), View.height(), 0, {}};
    for (int Wait = 0; !Rig.Form->ViewCache().IsReady(Ahead); ++Wait) {
      if (Wait == 5000) {
        State.SkipWithError("the neighbour was never drawn ahead");
        return;
      }
      QThread::msleep(2);
    }
    State.ResumeTiming();
    Rig.Form->Button5Click();
    Rig.Flush();
  }
}
// A fixed count: the untimed wait for each neighbour would otherwise run for ever.
BENCHMARK(BM_PhotoSwitchDrawnAhead)
    ->Arg(25)
    ->Arg(100)
    ->ArgName("zoom")
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Twenty slider positions that arrive before the view is drawn, as a drag or a held key sends
// them while a render runs, then the view: against one position alone.
void ZoomTo(TWindowRig &Rig, benchmark::State &State, int From, int To, int Positions) {
  auto *TrackBar = Rig.Form->findChild<QSlider *>(QStringLiteral("TrackBar1"));
  for (auto _ : State) {
    State.PauseTiming();
    TrackBar->setValue(From);
    Rig.Flush();
    State.ResumeTiming();
    for (int I = 1; I <= Positions; ++I) {
      TrackBar->setValue(From + (To - From) * I / Positions);
    }
    Rig.Flush();
  }
}

void BM_ZoomDrag(benchmark::State &State) {
  TWindowRig Rig(BenchPhoto24(), 1, static_cast<int>(State.range(0)));
  ZoomTo(Rig, State, static_cast<int>(State.range(0)), static_cast<int>(State.range(1)), 20);
}
BENCHMARK(BM_ZoomDrag)
    ->Args({100, 80})
    ->Args({25, 45})
    ->ArgNames({"from", "to"})
    ->Unit(benchmark::kMillisecond);

void BM_ZoomOnce(benchmark::State &State) {
  TWindowRig Rig(BenchPhoto24(), 1, static_cast<int>(State.range(0)));
  ZoomTo(Rig, State, static_cast<int>(State.range(0)), static_cast<int>(State.range(1)), 1);
}
BENCHMARK(BM_ZoomOnce)
    ->Args({100, 80})
    ->Args({25, 45})
    ->ArgNames({"from", "to"})
    ->Unit(benchmark::kMillisecond);

// Calls Deliver(0 .. Count - 1), the I-th falling due EveryMs * I after Clock starts, as X
// delivers a held key's repeats or a drag's moves: those that fall due while the window is busy
// wait in its queue and are handled together once it is free. Gives the calls still waiting when
// the last one fell due.
int DeliverAtPace(QElapsedTimer &Clock, int Count, int EveryMs,
                  const std::function<void(int)> &Deliver) {
  QEventLoop Loop;
  QTimer Poll;
  Poll.setTimerType(Qt::PreciseTimer);
  Poll.setInterval(1);
  int Handled = 0;
  int LateAtLast = 0;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    const auto Due = std::min<qint64>(Count, Clock.elapsed() / EveryMs + 1); // fallen due so far
    if (Due == Count && LateAtLast == 0) {
      LateAtLast = Count - Handled;
    }
    for (; Handled < Due; ++Handled) {
      Deliver(Handled);
    }
    if (Handled == Count) {
      Poll.stop();
      Loop.quit();
    }
  });
  Clock.start();
  Poll.start();
  Loop.exec();
  return LateAtLast;
}

// ">" held at the key repeat's pace (a step every 33 ms) over 24 MP photos at zoom 25, delivered as
// X delivers a held key: repeats that fall due while the window is busy wait in its queue and are
// handled together once it is free. Timed from the last repeat falling due to its photo in view;
// LagVsDecode compares that with one render of the photo, StepsLate counts the repeats still
// waiting when the last one fell due.
void BM_HeldKey(benchmark::State &State) {
  BenchPhoto24();
  QThread::msleep(2100); // the cache keeps no view of a file changed in the last two seconds
  TWindowRig Rig(BenchPhoto24(), 8, 25);
  auto *View = Rig.Form->findChild<TPhotoView *>(QStringLiteral("Image1"));
  constexpr int Steps = 30;
  constexpr int RepeatMs = 33;
  std::vector<double> Lags;
  std::vector<double> Late;
  for (auto _ : State) {
    QElapsedTimer Clock;
    const int LateAtLast =
        DeliverAtPace(Clock, Steps, RepeatMs, [&](int) { Rig.Form->Button5Click(); });
    const QString Last = TForm_main::FileList()[TForm_main::CurIndex()];
    while (!View->Holds({Last, 25, View->Bitmap().width(), View->Bitmap().height(), 0, {}})) {
      Rig.Flush();
    }
    Rig.Flush();
    const double Lag = static_cast<double>(Clock.nsecsElapsed()) / 1e6 - (Steps - 1) * RepeatMs;
    QElapsedTimer Render;
    Render.start();
    QImage Direct(View->Bitmap().size(), QImage::Format_RGB32);
    Direct.fill(Qt::white);
    DrawImageFile(Last, Direct, {0, 0}, {Direct.width(), 0}, {0, Direct.height()});
    Lags.push_back(Lag / (static_cast<double>(Render.nsecsElapsed()) / 1e6));
    Late.push_back(LateAtLast);
    State.SetIterationTime(Lag / 1000);
  }
  State.counters["LagVsDecode"] = Median(Lags);
  State.counters["StepsLate"] = Median(Late);
}
BENCHMARK(BM_HeldKey)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Zoom positions from From to To, one every EveryMs, delivered as DeliverAtPace does; Move sets
// one position. Timed from the last position falling
// due to its view shown; xRender compares that with one render of that view.
void PacedZoom(benchmark::State &State, int From, int To, int EveryMs,
               const std::function<void(TWindowRig &, int Zoom)> &Move) {
  BenchPhoto24();
  QThread::msleep(2100); // the cache keeps no view of a file changed in the last two seconds
  TWindowRig Rig(BenchPhoto24(), 1, From);
  auto *TrackBar = Rig.Form->findChild<QSlider *>(QStringLiteral("TrackBar1"));
  auto *View = Rig.Form->findChild<TPhotoView *>(QStringLiteral("Image1"));
  const QString Photo = TForm_main::FileList()[0];
  const auto Shows = [&](int Zoom) {
    return View->Holds({Photo,
                        Zoom,
                        ZoomedSide(TForm_main::PhotoWidth(), Zoom),
                        ZoomedSide(TForm_main::PhotoHeight(), Zoom),
                        0,
                        {}});
  };
  const int Positions = std::abs(To - From);
  // Keys go to the active window only.
  if (!QTest::qWaitForWindowActive(Rig.Form.get())) {
    State.SkipWithError("the window never became active");
    return;
  }
  std::vector<double> Ratios;
  for (auto _ : State) {
    TrackBar->setValue(From);
    while (!Shows(From)) {
      Rig.Flush();
    }
    QElapsedTimer Clock;
    DeliverAtPace(Clock, Positions, EveryMs,
                  [&](int I) { Move(Rig, From + (To - From) * (I + 1) / Positions); });
    if (TrackBar->value() != To) {
      State.SkipWithError("the zoom did not end where it was taken");
      return;
    }
    while (!Shows(To)) {
      Rig.Flush();
    }
    const double Lag = static_cast<double>(Clock.nsecsElapsed()) / 1e6 - (Positions - 1) * EveryMs;
    QImage Direct(View->Bitmap().size(), QImage::Format_RGB32);
    QElapsedTimer Render;
    Render.start();
    Direct.fill(Qt::white);
    DrawImageFile(Photo, Direct, {0, 0}, {Direct.width(), 0}, {0, Direct.height()});
    Ratios.push_back(Lag / (static_cast<double>(Render.nsecsElapsed()) / 1e6));
    State.SetIterationTime(Lag / 1000);
  }
  State.counters["xRender"] = Median(Ratios);
}

// Where the mouse holds the slider's handle with the slider at Value, in the slider's
// coordinates, from the style as QSlider itself asks it.
QPoint HandleAt(QSlider &Slider, int Value) {
  struct TOption : QSlider {
    using QSlider::initStyleOption;
  };
  QStyleOptionSlider Option;
  (Slider.*&TOption::initStyleOption)(&Option);
  const QRect Groove =
      Slider.style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderGroove, &Slider);
  const QRect Handle =
      Slider.style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderHandle, &Slider);
  const int Span = Groove.width() - Handle.width();
  const int X = Groove.x() + Handle.width() / 2 +
                QStyle::sliderPositionFromValue(Slider.minimum(), Slider.maximum(), Value, Span,
                                                Option.upsideDown);
  return {X, Handle.center().y()};
}

void SendMouse(QWidget &To, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
  QMouseEvent Event(Type, QPointF(At), To.mapToGlobal(QPointF(At)),
                    Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&To, &Event);
}

// The slider's thumb dragged with the mouse from 100 to 60 on a 24 MP photo, a move every 16 ms,
// and let go at 60.
void BM_ZoomDragPaced(benchmark::State &State) {
  PacedZoom(State, 100, 60, 16, [](TWindowRig &Rig, int Zoom) {
    auto &Slider = *Rig.Form->findChild<QSlider *>(QStringLiteral("TrackBar1"));
    if (!Slider.isSliderDown()) {
      SendMouse(Slider, QEvent::MouseButtonPress, HandleAt(Slider, Slider.value()), Qt::LeftButton);
    }
    SendMouse(Slider, QEvent::MouseMove, HandleAt(Slider, Zoom), Qt::LeftButton);
    if (Zoom == 60) {
      SendMouse(Slider, QEvent::MouseButtonRelease, HandleAt(Slider, Zoom), Qt::NoButton);
    }
  });
}
BENCHMARK(BM_ZoomDragPaced)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Ctrl+Plus held over the photo from 60 to 75, a repeat every 33 ms.
void BM_ZoomKeyHeld(benchmark::State &State) {
  PacedZoom(State, 60, 75, 33, [](TWindowRig &Rig, int) {
    auto *View = Rig.Form->findChild<TPhotoView *>(QStringLiteral("Image1"));
    View->setFocus();
    QTest::keyClick(View, Qt::Key_Plus, Qt::ControlModifier);
  });
}
BENCHMARK(BM_ZoomKeyHeld)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Ten 24 MP photos stepped through at zoom 100 with their neighbours drawn ahead: the process's
// peak resident memory, which the cache's byte cap bounds.
void BM_StepTenAtZoom100(benchmark::State &State) {
  TWindowRig Rig(BenchPhoto24(), 10, 100);
  rusage Before{};
  getrusage(RUSAGE_SELF, &Before);
  for (auto _ : State) {
    for (int Step = 0; Step < 10; ++Step) {
      Rig.Form->Button5Click();
      Rig.Flush();
      QThread::msleep(150);
    }
  }
  rusage After{};
  getrusage(RUSAGE_SELF, &After);
  State.counters["PeakRssMB"] = static_cast<double>(After.ru_maxrss) / 1024;
  State.counters["PeakRssGrowthMB"] =
      static_cast<double>(After.ru_maxrss - Before.ru_maxrss) / 1024;
}
BENCHMARK(BM_StepTenAtZoom100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Seven rounds over a folder of 24 MP photos, each a zoom round trip 100 -> 20 -> 100 by fives
// and a run of steps (100 in all), every position and photo drawn before the next: the peak
// resident memory of each round against the first, and of the whole run against the figure after
// start-up plus the cache's cap and one view at zoom 100.
void BM_ZoomSoak(benchmark::State &State) {
  constexpr int Rounds = 7;
  constexpr int StepsPerRound[Rounds] = {15, 15, 14, 14, 14, 14, 14};
  BenchPhoto24();
  QThread::msleep(2100); // the cache keeps no view of a file changed in the last two seconds
  TPeakMemory Memory;
  TWindowRig Rig(BenchPhoto24(), 12, 100);
  auto *TrackBar = Rig.Form->findChild<QSlider *>(QStringLiteral("TrackBar1"));
  auto *View = Rig.Form->findChild<TPhotoView *>(QStringLiteral("Image1"));
  const auto Drawn = [&] {
    const QString Shown = TForm_main::FileList()[TForm_main::CurIndex()];
    const int Zoom = TrackBar->value();
    while (!View->Holds({Shown,
                         Zoom,
                         ZoomedSide(TForm_main::PhotoWidth(), Zoom),
                         ZoomedSide(TForm_main::PhotoHeight(), Zoom),
                         0,
                         {}})) {
      Rig.Flush();
    }
  };
  // Start-up: the first photo and a few steps at zoom 100.
  for (int Step = 0; Step < 3; ++Step) {
    Rig.Form->Button5Click();
    Drawn();
  }
  const double StartMb = Memory.Peak();
  std::vector<double> Peaks;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      Memory.Restart();
      for (int Zoom = 95; Zoom >= 20; Zoom -= 5) {
        TrackBar->setValue(Zoom);
        Drawn();
      }
      for (int Step = 0; Step < StepsPerRound[Round]; ++Step) {
        Rig.Form->Button5Click();
        Drawn();
      }
      for (int Zoom = 25; Zoom <= 100; Zoom += 5) {
        TrackBar->setValue(Zoom);
        Drawn();
      }
      Peaks.push_back(Memory.Peak());
      State.counters["Round" + std::to_string(Round + 1) + "MB"] = Peaks.back();
    }
  }
  const double ViewMb = 4.0 * TForm_main::PhotoWidth() * TForm_main::PhotoHeight() / 1e6;
  const double CapMb = 256.0 * 1024 * 1024 / 1e6;
  const double Highest = *std::max_element(Peaks.begin(), Peaks.end());
  State.counters["StartMB"] = StartMb;
  State.counters["PeakMB"] = Highest;
  State.counters["xFirstRound"] = Peaks.back() / Peaks.front();
  State.counters["xStartCapView"] = Highest / (StartMb + CapMb + ViewMb);
}
BENCHMARK(BM_ZoomSoak)->Iterations(1)->Unit(benchmark::kSecond);

// The same with 底色 蓝色 on 12 MP photos of Grace Hopper before her flag, which only the matting
// network takes her off: every view is matted before the next step. The peak resident memory of
// each round against the first, and the first round's against the figure before the colour.
void BM_ColourSoak(benchmark::State &State) {
  if (TPersonModel::Shared() == nullptr) {
    State.SkipWithError("this build has no matting model");
    return;
  }
  constexpr int Rounds = 7;
  const QString Portrait = BenchFile(QStringLiteral("soak-grace.jpg"));
  WritePortrait(Portrait, 116, 3000, 4000);
  QThread::msleep(2100); // the cache keeps no view of a file changed in the last two seconds
  TPeakMemory Memory;
  TWindowRig Rig(Portrait, 8, 25);
  auto *TrackBar = Rig.Form->findChild<QSlider *>(QStringLiteral("TrackBar1"));
  auto *Colours = Rig.Form->findChild<QComboBox *>(QStringLiteral("ComboBox2"));
  auto *Status = Rig.Form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
  int Refused = 0;
  const auto Matted = [&] {
    Rig.Flush();
    while (Status->currentMessage().startsWith(QStringLiteral("正在"))) {
      QTest::qWait(5);
    }
    Refused += !Status->currentMessage().startsWith(QStringLiteral("已换为"));
  };
  Rig.Flush();
  const double StartMb = Memory.Peak();
  Colours->setCurrentIndex(2);
  Q_EMIT Colours->activated(2);
  Matted();
  std::vector<double> Peaks;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      Memory.Restart();
      for (int Step = 0; Step < 8; ++Step) {
        TrackBar->setValue(Step % 2 == 0 ? 20 : 30);
        Matted();
        Rig.Form->Button5Click();
        Matted();
      }
      Peaks.push_back(Memory.Peak());
      State.counters["Round" + std::to_string(Round + 1) + "MB"] = Peaks.back();
    }
  }
  State.counters["StartMB"] = StartMb;
  State.counters["PeakMB"] = *std::max_element(Peaks.begin(), Peaks.end());
  State.counters["xFirstRound"] = Peaks.back() / Peaks.front();
  State.counters["Refused"] = Refused;
}
BENCHMARK(BM_ColourSoak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
