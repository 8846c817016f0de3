// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelAreaResample.h"

#include "kelBandWorkers.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quadrel {
namespace {

// Checks the area-averaging downscaler bit for bit against a slow reference, then checks that
// spreading the work over helper threads changes nothing. Noise() makes the input, TCanvas holds
// an output with a guard border, and a TAreaPlan built from the canvas's Target() tells the
// resampler where to write. The first test compares one TAreaResampler with AverageByDefinition();
// the second takes that resampler as the reference for TBandWorkers, also when the input stops
// early. A plan points into its canvas's bytes, so the canvas has to outlive it and must not be
// resized.
constexpr uchar Untouched = 0xA5;

struct TPicture {
  int Width;
  int Height;
  int Size;
  std::vector<uchar> Bytes;

  // Rows are packed without padding, so the stride is simply Width * Size bytes.
  const uchar *Row(int J) const {
    return Bytes.data() + static_cast<std::size_t>(J) * static_cast<std::size_t>(Width * Size);
  }
};

// mt19937 yields the same sequence for a seed on every platform, so a failing case can be
// repeated.
TPicture Noise(int Width, int Height, int Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  TPicture Picture{Width, Height, Size,
                   std::vector<uchar>(static_cast<std::size_t>(Width * Height * Size))};
  for (uchar &Byte : Picture.Bytes) {
    Byte = static_cast<uchar>(Random());
  }
  return Picture;
}

struct TCase {
  const char *Name;
  int InWidth;
  int InHeight;
  int OutWidth;
  int OutHeight;
  int Size;
  // The visible part of the destination; an empty range means all of it.
  int ColFrom = 0;
  int ColTo = 0;
  int RowFrom = 0;
  int RowTo = 0;
};

// The destination with a border of untouched bytes around it, so that a write outside shows.
struct TCanvas {
  static constexpr int Border = 3;
  int Width;
  int Height;
  int Size;
  std::vector<uchar> Bytes;

  // Width and Height include the border on both sides: the 17 by 13 case gets 23 by 19 pixels,
  // 1748 bytes at four each. Bytes is sized from them, so it has to stay declared last.
  TCanvas(const TCase &Case)
      : Width(Case.OutWidth + 2 * Border), Height(Case.OutHeight + 2 * Border), Size(Case.Size),
        Bytes(static_cast<std::size_t>(Width * Height * Size), Untouched) {}

  TRowTarget Target(const TCase &Case) {
    // ColTo alone decides, so a case that limits only the rows would still show everything; a
    // window has to give all four limits.
    const bool Whole = Case.ColTo == 0;
    return {Bytes.data(),
            std::int64_t{Width} * Size,
            Border,
            Border,
            Case.OutWidth,
            Case.OutHeight,
            Whole ? 0 : Case.ColFrom,
            Whole ? Case.OutWidth : Case.ColTo,
            Whole ? 0 : Case.RowFrom,
            Whole ? Case.OutHeight : Case.RowTo};
  }
  // Takes coordinates of the output picture, not of the buffer: on that 23-pixel-wide canvas (0,
  // 0) is byte (3 * 23 + 3) * 4 = 288.
  uchar *Pixel(std::int64_t X, std::int64_t Y) {
    return Bytes.data() + ((Y + Border) * Width + X + Border) * Size;
  }
};

TPixelBytes LayoutOf(int Size) {
  return Size == 4 ? TPixelBytes{4, 2, 1, 0, 3} : TPixelBytes{3, 0, 1, 2, -1};
}

// Area averaging by its definition, one output pixel at a time, in single precision with the
// sums taken in the order the weights come: across each input row first, then down.
void AverageByDefinition(const TPicture &In, const TRowTarget &Target, TCanvas &Canvas,
                         std::int64_t RowsDone) {
  const auto Weight = [](int InSize, int OutSize, int I, int J) {
    const std::int64_t Low = std::int64_t{I} * InSize;
    const std::int64_t High = Low + InSize;
    const std::int64_t Overlap =
        std::min(High, std::int64_t{J + 1} * OutSize) - std::max(Low, std::int64_t{J} * OutSize);
    return Overlap > 0 ? static_cast<float>(Overlap) / static_cast<float>(InSize) : 0.0F;
  };
  const auto OutW = static_cast<int>(Target.Width);
  const auto OutH = static_cast<int>(Target.Height);
  for (std::int64_t Y = Target.RowFrom; Y < std::min(RowsDone, Target.RowTo); ++Y) {
    for (std::int64_t X = Target.ColFrom; X < Target.ColTo; ++X) {
      uchar *Out = Canvas.Pixel(X, Y);
      for (int B = 0; B < In.Size; ++B) {
        float Sum = 0.0F;
        for (int J = 0; J < In.Height; ++J) {
          const float Down = Weight(In.Height, OutH, static_cast<int>(Y), J);
          if (Down == 0.0F) {
            continue;
          }
          float Across = 0.0F;
          for (int I = 0; I < In.Width; ++I) {
            const float W = Weight(In.Width, OutW, static_cast<int>(X), I);
            if (W != 0.0F) {
              Across += W * static_cast<float>(In.Row(J)[I * In.Size + B]);
            }
          }
          Sum += Down * Across;
        }
        // Adding a half before the cast rounds to nearest, 127.5 to 128. The limit keeps the value
        // within what uchar can hold.
        Out[B] = static_cast<uchar>(std::min(Sum + 0.5F, 255.0F));
      }
      // The input's fourth byte is noise as well; the output has to be opaque whatever it held.
      if (In.Size == 4) {
        Out[3] = 255;
      }
    }
  }
}

// No case enlarges. The last four numbers of a window are columns from and to, then rows from and
// to, with the end excluded: 79, 80, 0, 1 shows just the top-right pixel of an 80 by 60 output.
const TCase Cases[] = {
    {"same size", 17, 13, 17, 13, 4},
    {"just under, two inputs per output", 100, 80, 99, 79, 4},
    {"just over half", 100, 80, 51, 41, 4},
    {"a twentieth, long runs of weights", 640, 480, 37, 29, 4},
    {"one pixel", 1, 1, 1, 1, 4},
    {"a column shrunk to two pixels", 7, 300, 1, 2, 4},
    {"three-byte pixels", 90, 70, 61, 33, 3},
    {"only a window visible", 120, 90, 80, 60, 4, 5, 30, 7, 20},
    {"window of three-byte pixels", 120, 90, 80, 60, 3, 79, 80, 0, 1},
};

class AreaResampleTest : public ::testing::TestWithParam<TCase> {};

TEST_P(AreaResampleTest, OneResamplerGivesTheDefinitionToTheBit) {
  const TCase &Case = GetParam();
  const TPicture In = Noise(Case.InWidth, Case.InHeight, Case.Size, 7);
  TCanvas Fast(Case);
  TCanvas Plain(Case);
  const TAreaPlan Plan(Case.InWidth, Case.InHeight, Fast.Target(Case), LayoutOf(Case.Size));
  TAreaResampler Resampler(Plan);
  Resampler.Begin(Plan.Target().RowFrom, Plan.Target().RowTo);
  int J = 0;
  // Stops as soon as AddRow() wants no more. Showing output rows up to 20 of 60 from 90 input rows
  // needs only the first 20 * 90 / 60 = 30.
  while (J < In.Height && Resampler.AddRow(J, In.Row(J))) {
    ++J;
  }
  EXPECT_EQ(Resampler.NextRow(), Plan.Target().RowTo);
  AverageByDefinition(In, Plain.Target(Case), Plain, Plan.Target().RowTo);
  // Compares the whole buffers, so a byte written in the border or outside the visible window
  // fails the test as well.
  EXPECT_EQ(Fast.Bytes, Plain.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AreaResampleTest, ::testing::ValuesIn(Cases), [](const auto &Info) {
  std::string Name = Info.param.Name;
  // Test names may hold only letters, digits and underscores and must be unique, so two cases may
  // not differ in punctuation alone.
  std::replace_if(
      Name.begin(), Name.end(), [](char C) { return !std::isalnum(C); }, '_');
  return Name;
});

// Rows fed through the helper threads, up to Cut of them, as a decode that stops there would.
std::int64_t FeedWorkers(const TPicture &In, const TAreaPlan &Plan, int Helpers, int Cut,
                         TThreadBudget &Budget) {
  TBandWorkers Workers(Plan, Helpers, Budget);
  for (int J = 0; J < Cut; ++J) {
    // A row is copied into the slot the workers provide and then announced with Filled(); once
    // announced it must not be written again. A false answer means no further rows are needed.
    std::copy_n(In.Row(J), In.Width * In.Size, Workers.Slot(J));
    if (!Workers.Filled(J)) {
      break;
    }
  }
  return Workers.Finish();
}

TEST(BandWorkersTest, BandsOnHelpersGiveTheSamePixelsAsOneResampler) {
  // Helpers that all come, one thread for three helpers, and none at all: the caller then
  // averages the bands itself.
  TThreadBudget OneThread(1);
  TThreadBudget NoThread(0);
  const struct {
    TThreadBudget *Budget;
    int Helpers;
  } Budgets[] = {{&TThreadBudget::Shared(), 1},
                 {&TThreadBudget::Shared(), 3},
                 {&OneThread, 3},
                 {&NoThread, 3}};
  const TCase Shapes[] = {
      {"shrunk a little", 1500, 700, 1485, 693, 4},
      {"halved, three-byte pixels", 1201, 801, 600, 400, 3},
      {"a window", 1000, 1000, 900, 900, 4, 100, 700, 333, 501},
      {"a tenth", 1000, 1000, 100, 100, 4},
  };
  for (const TCase &Case : Shapes) {
    const TPicture In = Noise(Case.InWidth, Case.InHeight, Case.Size, 11);
    // The whole input, a stop partway and a single row. For 700 rows the middle cut is 353, three
    // past the half.
    for (const int Cut : {Case.InHeight, Case.InHeight / 2 + 3, 1}) {
      TCanvas One(Case);
      const TAreaPlan OnePlan(Case.InWidth, Case.InHeight, One.Target(Case), LayoutOf(Case.Size));
      TAreaResampler Resampler(OnePlan);
      Resampler.Begin(OnePlan.Target().RowFrom, OnePlan.Target().RowTo);
      for (int J = 0; J < Cut && Resampler.AddRow(J, In.Row(J)); ++J) {
      }
      for (const auto &[Budget, Helpers] : Budgets) {
        // Each run needs its own canvas and plan, or pixels left by the previous run would hide a
        // band that was not written.
        TCanvas Banded(Case);
        const TAreaPlan Plan(Case.InWidth, Case.InHeight, Banded.Target(Case), LayoutOf(Case.Size));
        const std::string Where = std::string(Case.Name) + ", cut at " + std::to_string(Cut) +
                                  ", " + std::to_string(Helpers) + " helpers on " +
                                  std::to_string(Budget->Threads()) + " threads";
        // Finish() has to report the same first unfinished output row as the single resampler,
        // since a caller relies on it to know how much of a cut-off picture is there.
        EXPECT_EQ(FeedWorkers(In, Plan, Helpers, Cut, *Budget), Resampler.NextRow()) << Where;
        // This covers the rows after the cut too: they must be as untouched here as in the
        // reference.
        EXPECT_TRUE(Banded.Bytes == One.Bytes) << Where;
      }
    }
  }
}

} // namespace
} // namespace quadrel
