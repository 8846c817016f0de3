// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPhotos.h"
#include "kelGDI.h"
#include "kelimage.h"

#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUADREL_HEAP_COUNTER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUADREL_HEAP_COUNTER 0
#endif
#endif
#ifndef QUADREL_HEAP_COUNTER
#define QUADREL_HEAP_COUNTER 1
#endif

#if QUADREL_HEAP_COUNTER
#include <malloc.h>

// Every heap byte of the process (libjpeg's and Qt's mallocs as well as operator new) passes
// through these, so the peak of one draw can be read off as a counter.
namespace {
std::atomic<std::int64_t> HeapInUse{0};
std::atomic<std::int64_t> HeapPeak{0};

void *Counted(void *Block) {
  if (Block != nullptr) {
    const auto Now = HeapInUse += static_cast<std::int64_t>(malloc_usable_size(Block));
    std::int64_t Peak = HeapPeak.load(std::memory_order_relaxed);
    while (Now > Peak && !HeapPeak.compare_exchange_weak(Peak, Now)) {
    }
  }
  return Block;
}

void Uncount(void *Block) {
  if (Block != nullptr) {
    HeapInUse -= static_cast<std::int64_t>(malloc_usable_size(Block));
  }
}
} // namespace

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t Size) {
  return Counted(__libc_malloc(Size));
}
void *calloc(std::size_t Count, std::size_t Size) {
  return Counted(__libc_calloc(Count, Size));
}
void *realloc(void *Block, std::size_t Size) {
  Uncount(Block);
  void *Moved = __libc_realloc(Block, Size);
  if (Moved == nullptr && Size != 0) {
    Counted(Block);
  }
  return Counted(Moved);
}
void *memalign(std::size_t Alignment, std::size_t Size) {
  return Counted(__libc_memalign(Alignment, Size));
}
void *aligned_alloc(std::size_t Alignment, std::size_t Size) {
  return Counted(__libc_memalign(Alignment, Size));
}
int posix_memalign(void **Block, std::size_t Alignment, std::size_t Size) {
  *Block = Counted(__libc_memalign(Alignment, Size));
  return *Block == nullptr ? 12 : 0;
}
void free(void *Block) {
  Uncount(Block);
  __libc_free(Block);
}
}
#endif

namespace {

using namespace quadrel;

const QString &PhotoOf(const benchmark::State &State) {
  return State.range(0) == 12 ? BenchPhoto12() : BenchPhoto24();
}

// Photo in megapixels, target in per cent of it. 37 % needs area averaging after the 4/8
// decode; the others are exact DCT scales.
void PhotoArgs(benchmark::internal::Benchmark *Benchmark) {
  Benchmark->ArgsProduct({{12, 24}, {25, 37, 50, 100}})->Unit(benchmark::kMillisecond);
}

QSize PhotoSize(const benchmark::State &State) {
  return State.range(0) == 12 ? QSize(4000, 3000) : QSize(6000, 4000);
}

QSize TargetSize(const benchmark::State &State) {
  return PhotoSize(State) * static_cast<double>(State.range(1)) / 100.0;
}

// Heap bytes above what was in use before, at the highest point of one more run of Action.
template <typename TAction> void CountPeakHeap(benchmark::State &State, TAction Action) {
#if QUADREL_HEAP_COUNTER
  const std::int64_t Before = HeapInUse;
  HeapPeak = Before;
  Action();
  State.counters["PeakHeapMB"] = static_cast<double>(HeapPeak - Before) / (1024.0 * 1024.0);
#else
  (void)State;
  (void)Action;
#endif
}

void Megapixels(benchmark::State &State) {
  State.SetLabel(
      QStringLiteral("%1 MP at %2 %").arg(State.range(0)).arg(State.range(1)).toStdString());
}

void BM_DrawImageFile(benchmark::State &State) {
  const QString &Photo = PhotoOf(State);
  const QSize Size = TargetSize(State);
  QImage Target(Size, QImage::Format_RGB32);
  const TPoint P0{0, 0};
  const TPoint P1{Size.width(), 0};
  const TPoint P2{0, Size.height()};
  for (auto _ : State) {
    DrawImageFile(Photo, Target, P0, P1, P2);
    benchmark::DoNotOptimize(Target.constBits());
  }
  CountPeakHeap(State, [&] { DrawImageFile(Photo, Target, P0, P1, P2); });
  Megapixels(State);
}

// The floor: the same DCT scale the drawing picks (the smallest of 1, 2, 4, 8 eighths that
// still covers the target), without resampling.
void BM_PlainLibjpegDecode(benchmark::State &State) {
  const QString &Photo = PhotoOf(State);
  int Eighths = 1;
  while (Eighths < 8 && Eighths * 100 < State.range(1) * 8) {
    Eighths *= 2;
  }
  for (auto _ : State) {
    PlainDecode(Photo, Eighths, false);
  }
  Megapixels(State);
}
BENCHMARK(BM_PlainLibjpegDecode)->Apply(PhotoArgs);

// What one writes with Qt alone: let the reader scale, then paint the result.
void BM_QtReaderScaled(benchmark::State &State) {
  const QString &Photo = PhotoOf(State);
  const QSize Size = TargetSize(State);
  QImage Target(Size, QImage::Format_RGB32);
  const auto Draw = [&] {
    QImageReader Reader(Photo);
    Reader.setAutoTransform(false);
    Reader.setScaledSize(Size);
    const QImage Picture = Reader.read();
    QPainter Painter(&Target);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRect(QPoint(0, 0), Size), Picture);
  };
  for (auto _ : State) {
    Draw();
  }
  CountPeakHeap(State, Draw);
  Megapixels(State);
}

BENCHMARK(BM_DrawImageFile)->Apply(PhotoArgs);
BENCHMARK(BM_QtReaderScaled)->Apply(PhotoArgs);

// Why the drawing keeps to scales 1, 2, 4 and 8 of 8.
void BM_LibjpegScale(benchmark::State &State) {
  for (auto _ : State) {
    PlainDecode(BenchPhoto24(), static_cast<int>(State.range(0)), false);
  }
  State.SetLabel(std::to_string(State.range(0)) + "/8 of 24 MP");
}
BENCHMARK(BM_LibjpegScale)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

void BM_ReadJpegSize(benchmark::State &State) {
  const QString &Photo = BenchPhoto24();
  for (auto _ : State) {
    TJPEGImage Jpeg;
    Jpeg.LoadFromFile(Photo);
    benchmark::DoNotOptimize(Jpeg.Width() + Jpeg.Height());
  }
}
BENCHMARK(BM_ReadJpegSize)->Unit(benchmark::kMicrosecond);

// Assign, quality and save, as the crop export does: encoding plus the synced atomic write.
void BM_SaveCrop(benchmark::State &State) {
  const QImage Picture =
      MakePhoto(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
  const QString Path = BenchFile(QStringLiteral("crop.jpg"));
  for (auto _ : State) {
    TJPEGImage Jpeg;
    Jpeg.Assign(Picture);
    Jpeg.SetCompressionQuality(100);
    Jpeg.SaveToFile(Path);
  }
}
BENCHMARK(BM_SaveCrop)->Args({160, 200})->Args({358, 441})->Unit(benchmark::kMicrosecond);

void BM_BmpFileToJpeg(benchmark::State &State) {
  const QString Path = BenchFile(QStringLiteral("frame.jpg"));
  for (auto _ : State) {
    benchmark::DoNotOptimize(BmpFileToJpeg(BenchBmp(), Path));
  }
}
BENCHMARK(BM_BmpFileToJpeg)->Unit(benchmark::kMicrosecond);

} // namespace
