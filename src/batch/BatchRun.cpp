// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRun.h"

#include "BatchBackground.h"
#include "BatchCheck.h"
#include "BatchDecode.h"
#include "BatchNames.h"
#include "BatchSheets.h"
#include "CropEngine.h"
#include "kelFileIdentity.h"
#include "kelFindFile.h"
#include "kelOrientation.h"
#include "kelThreadBudget.h"
#include "kelTrash.h"
#include "kelerror.h"
#include "kelgrayjpeg.h"
#include "kelstr.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace quadrel {
namespace {

using TClock = std::chrono::steady_clock;

// What every worker reads and nobody changes while they run.
struct TShared {
  const TBatchSettings &Settings;
  const std::set<TFileNode> &Inputs;
  const TTrash &Trash;
  const std::atomic<bool> &Cancelled;
  const TCheckRules &CheckRules; // when Settings.Check
};

double FaceWidthInCrop(const TFrameResult &Placement, QSize Photo) {
  if (Photo.width() < 1) {
    return 0;
  }
  return Placement.Face.FaceWidth * ZoomedSide(Photo.width(), Placement.Zoom) / Photo.width();
}

// The photo's size as the placement saw it.
QSize PhotoSizeOf(const TDecodedPhoto &Photo, bool AsShown) {
  return TPhotoHeader{QSize(Photo.PhotoWidth, Photo.PhotoHeight), Photo.Orientation}.Shown(AsShown);
}

// As a save writes it, or under the file-size window at the quality the search finds.
void SaveWithin(const TShared &Shared, TPhotoResult &Result, const QImage &Crop,
                const QString &FileName, const TTrash *KeepOriginalIn, TLinks Links) {
  const TBatchSettings &S = Shared.Settings;
  if (!S.Limit.IsSet()) {
    SaveCrop(Crop, S.Quality, S.Dpi, FileName, KeepOriginalIn, Links);
    return;
  }
  TFittedCrop Fitted = FitCrop(Crop, S.Quality, S.Dpi, S.Limit);
  Fitted.Jpeg.SaveToFile(FileName, KeepOriginalIn, Links);
  Result.Quality = Fitted.Quality;
  Result.Bytes = Fitted.Bytes;
  Result.BelowMinimum = Fitted.BelowMinimum;
}

void WriteOver(const TShared &Shared, TPhotoResult &Result, const QImage &Crop) {
  const QString &Photo = Result.FileName;
  // Copied, not linked: a link would make the photo look hard-linked and be written in place,
  // through the very file the trash keeps.
  QString WhyNot;
  const std::optional<TTrashEntry> Kept = Shared.Trash.Keep(Photo, TTrash::TKeep::Copy, &WhyNot);
  if (!Kept) {
    throw EKelError(QStringLiteral("%1，不能保留原照片，所以没有覆盖").arg(WhyNot));
  }
  try {
    SaveWithin(Shared, Result, Crop, Photo, nullptr, TLinks::Follow);
  } catch (...) {
    TTrash::Remove(*Kept);
    throw;
  }
}

void WriteCrop(const TShared &Shared, TPhotoResult &Result, const QImage &Crop) {
  if (Shared.Settings.OverwriteOriginals) {
    WriteOver(Shared, Result, Crop);
    return;
  }
  const std::optional<TFileIdentity> Target = FileIdentityOf(Result.OutputFile);
  if (Target && Shared.Inputs.count(Target->Node) != 0) {
    throw EKelError(QStringLiteral("%1 是要处理的照片，不覆盖；要覆盖原照片请选择“覆盖原照片”")
                        .arg(Result.OutputFile));
  }
  // The output folder may hold links someone else put there: they are refused, not followed.
  SaveWithin(Shared, Result, Crop, Result.OutputFile, &Shared.Trash, TLinks::Refuse);
}

// The crop written, or null.
QImage Process(const TShared &Shared, TAutoFramer &Framer, TPhotoChecker *Checker,
               TPhotoResult &Result) {
  const TBatchSettings &S = Shared.Settings;
  TFrameResult &P = Result.Placement;
  // One decode for the crop and for the face search, which gets the window's own grey copy from
  // it: a copy a grey level off moves the landmarks, and with them the frame.
  TDecodedPhoto Photo;
  TGrayPicture Gray;
  if (!DecodePhotoAndGray(
          Result.FileName, [&S](const TPhotoHeader &Header) { return SharedEighths(Header, S); },
          MinDetectSide, MaxDetectSide, Photo, Gray, P.Error)) {
    Result.Outcome = TPhotoOutcome::Failed;
    Result.Error = P.Error;
    return {};
  }
  P = Framer.Place(std::move(Gray), S.Width, S.Height, S.Rule, S.AsShown);
  if (!P.Error.isEmpty()) {
    Result.Outcome = TPhotoOutcome::Failed;
    Result.Error = P.Error;
    return {};
  }
  if (!P.Placed || (P.Flags != 0 && !S.WriteFlagged)) {
    if (!P.Placed && S.Background) {
      Result.Background = BackgroundNote(TMatteOutcome::NoFace, *S.Background);
    }
    if (P.Placed) {
      Result.FaceWidth = FaceWidthInCrop(P, PhotoSizeOf(Photo, S.AsShown));
    }
    Result.Outcome = TPhotoOutcome::Flagged;
    return {};
  }
  const TCropRequest Request{
      Result.FileName,
      P.Zoom,
      {P.FrameLeft, P.FrameTop, P.FrameLeft + S.Width, P.FrameTop + S.Height},
      S.Width,
      S.Height,
      S.AsShown};
  TRenderedCrop Rendered;
  if (S.Background) {
    const TBackgroundCrop OnColour =
        RenderCropOnColour(Request, P, PhotoSizeOf(Photo, S.AsShown), *S.Background, &Photo);
    Rendered = OnColour.Rendered;
    Result.Background = BackgroundNote(OnColour.Outcome, *S.Background);
    Result.BackgroundRefused = OnColour.Outcome != TMatteOutcome::Replaced;
    if (Result.BackgroundRefused && !S.WriteFlagged) {
      Result.FaceWidth = FaceWidthInCrop(P, Rendered.PhotoSize);
      Result.Outcome = TPhotoOutcome::Flagged;
      return {};
    }
  } else {
    Rendered = RenderCrop(Request, &Photo);
  }
  Result.FaceWidth = FaceWidthInCrop(P, Rendered.PhotoSize);
  if (Rendered.Outcome != TDrawOutcome::Complete) {
    throw EKelError(QStringLiteral("照片已损坏，只能读出一部分：%1").arg(Result.FileName));
  }
  if (!Rendered.Crop.AnyPhotoPixel) {
    throw EKelError(QStringLiteral("取景框不在照片上，没有可保存的内容"));
  }
  // The last moment a cancel can keep a photo from being written.
  if (Shared.Cancelled) {
    return {};
  }
  WriteCrop(Shared, Result, Rendered.Crop.Picture);
  Result.Outcome = TPhotoOutcome::Written;
  if (Checker != nullptr) {
    const TFaceMeasure Face =
        FaceInCrop(P.Face, Rendered.PhotoSize, P.Zoom, {P.FrameLeft, P.FrameTop});
    Result.Check = Checker->Check(Result.OutputFile, Shared.CheckRules, Rendered.Crop.Inside,
                                  (P.Flags & afApproximate) != 0 ? nullptr : &Face);
  }
  return Rendered.Crop.Picture;
}

QImage ProcessOrFail(const TShared &Shared, TAutoFramer &Framer, TPhotoChecker *Checker,
                     TPhotoResult &Result) noexcept {
  try {
    return Process(Shared, Framer, Checker, Result);
  } catch (const EKelError &Error) {
    Result.Error = Error.Message();
  } catch (const std::bad_alloc &) {
    Result.Error = QStringLiteral("内存不足，不能处理这张照片");
  } catch (const std::exception &Error) {
    Result.Error = QString::fromUtf8(Error.what());
  } catch (...) {
    Result.Error = QStringLiteral("未知错误");
  }
  Result.Outcome = TPhotoOutcome::Failed;
  return {};
}

// 报告.csv, or, when that name is a link someone put there, the first free 报告-N.csv, so that
// the report is never written through a link.
void WriteReport(TBatchReport &Report, const TTrash &Trash) {
  const QByteArray Csv = ReportCsv(Report);
  QString Name = Report.OutputFolder + u'/' + ReportFileName;
  try {
    ReplaceFile(Name, Csv, &Trash, TLinks::Refuse);
    Report.CsvFile = Name;
    return;
  } catch (const EKelError &Error) {
    if (!QFileInfo(Name).isSymLink()) {
      Report.CsvError = Error.Message();
      return;
    }
    Report.CsvRefused = Error.Message();
  }
  const QString Stem = QFileInfo(ReportFileName).completeBaseName();
  for (int N = 2;; ++N) {
    Name = Report.OutputFolder + QStringLiteral("/%1-%2.csv").arg(Stem).arg(N);
    if (!QFileInfo(Name).exists() && !QFileInfo(Name).isSymLink()) {
      break;
    }
  }
  try {
    ReplaceFile(Name, Csv, nullptr, TLinks::Refuse);
    Report.CsvFile = Name;
  } catch (const EKelError &Error) {
    Report.CsvError = Error.Message();
  }
}

int WorkerCount(int Jobs, int Photos) {
  const int Wanted = Jobs > 0 ? Jobs : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(std::min(Wanted, Photos), 1, MaxBatchJobs);
}

void LoadModels(TFaceModels &Models, std::atomic<bool> &OutOfMemory) {
  try {
    Models.Load();
  } catch (const std::bad_alloc &) {
    OutOfMemory = true;
  } catch (const std::exception &) {
    // The workers' detections try again and report it.
  }
}

} // namespace

QStringList BatchPhotos(const QString &Folder) {
  QStringList Photos;
  FindFiles(Folder, QStringLiteral("*.jpg"), [&Photos](const QString &FileName, int Flag, bool &) {
    if (Flag == 0) {
      Photos.append(FileName);
    }
  });
  std::sort(Photos.begin(), Photos.end(), NaturalLess);
  return Photos;
}

TBatchRun::TBatchRun(TBatchSettings Settings, std::shared_ptr<TFaceModels> Models)
    : FSettings(std::move(Settings)), FModels(std::move(Models)) {}

TBatchReport TBatchRun::Run(const TProgressFn &Progress) {
  CheckSettings(FSettings);
  TBatchReport Report;
  Report.InputFolder = FSettings.InputFolder;
  Report.OutputFolder = OutputFolderOf(FSettings);
  Report.SizeLimited = FSettings.Limit.IsSet();
  Report.BackgroundAsked = FSettings.Background.has_value();
  const QStringList Photos = BatchPhotos(FSettings.InputFolder);
  Report.UnlistedNames = CountNonUtf8Names(FSettings.InputFolder, QStringLiteral("*.jpg"));
  if (Photos.isEmpty()) {
    if (IsUnreadableFolder(FSettings.InputFolder)) {
      throw EKelError(QStringLiteral("不能读取文件夹 %1").arg(FSettings.InputFolder));
    }
    return Report;
  }
  if (!QDir().mkpath(Report.OutputFolder)) {
    throw EKelError(QStringLiteral("不能创建输出文件夹：%1").arg(Report.OutputFolder));
  }
  const int Total = static_cast<int>(Photos.size());
  std::set<TFileNode> Inputs;
  Report.Photos.resize(Photos.size());
  for (int I = 0; I < Total; ++I) {
    TPhotoResult &Result = Report.Photos[static_cast<std::size_t>(I)];
    Result.FileName = Photos[I];
    Result.OutputFile =
        FSettings.OverwriteOriginals
            ? Photos[I]
            : Report.OutputFolder + u'/' +
                  OutputName(FSettings.NamePattern, QFileInfo(Photos[I]).fileName(), I + 1, Total);
    if (const std::optional<TFileIdentity> Id = FileIdentityOf(Photos[I])) {
      Inputs.insert(Id->Node);
    }
  }
  if (!FModels) {
    FModels = std::make_shared<TFaceModels>();
  }
  std::atomic<bool> OutOfMemory = false;

  const TTrash Trash = TTrash::ForUser();
  const TCheckRules CheckRules = BatchCheckRules(FSettings);
  const TShared Shared{FSettings, Inputs, Trash, FCancelled, CheckRules};
  Report.Checked = FSettings.Check;
  std::optional<TBatchSheets> Sheets;
  if (FSettings.SheetPaper != nullptr) {
    Sheets.emplace(FSettings, Report.OutputFolder, Total, Trash, [&Inputs](const QString &Path) {
      const std::optional<TFileIdentity> Id = FileIdentityOf(Path);
      return Id && Inputs.count(Id->Node) != 0;
    });
  }
  const TClock::time_point Start = TClock::now();
  std::atomic<int> Next = 0;
  std::mutex ProgressLock;
  int Done = 0;
  const auto Tell = [&](const QString &Current, bool Finished) {
    const std::lock_guard Lock(ProgressLock);
    Done += Finished ? 1 : 0;
    if (Progress && Report.ProgressError.isEmpty()) {
      try {
        Progress(
            {Done, Total, Current, std::chrono::duration<double>(TClock::now() - Start).count()});
      } catch (...) {
        Report.ProgressError = CurrentErrorMessage();
      }
    }
  };
  // Runs on the program's threads too, where nothing may escape: a worker that cannot set up
  // leaves its photos to the others, and one no worker came to is reported as not done.
  const auto Work = [&]() noexcept {
    std::optional<TAutoFramer> Framer;
    std::optional<TPhotoChecker> Checker;
    try {
      Framer.emplace(FModels);
      if (FSettings.Check) {
        Checker.emplace(FModels);
      }
    } catch (...) {
      return;
    }
    for (int I = Next++; I < Total && !FCancelled && !OutOfMemory; I = Next++) {
      TPhotoResult &Result = Report.Photos[static_cast<std::size_t>(I)];
      Tell(Result.FileName, false);
      const QImage Crop = ProcessOrFail(Shared, *Framer, Checker ? &*Checker : nullptr, Result);
      if (Sheets) {
        try {
          const QString Problem = Sheets->PhotoDone(I, Result.OutputFile, Crop);
          if (!Problem.isEmpty()) {
            Result.Error = Problem;
          }
        } catch (...) {
          Result.Error = CurrentErrorMessage();
        }
      }
      Tell(Result.FileName, true);
    }
  };
  {
    // This thread is one of the workers; the others come from the program's threads as they
    // are free. The photos are handed out one at a time, so a worker that starts late, or
    // never, only leaves more of them to the rest.
    TTaskGroup Workers;
    try {
      // First, so that the models load beside the first photos' decodes; each worker's first
      // detection waits for them, or loads them itself should this never start.
      Workers.Post([&] { LoadModels(*FModels, OutOfMemory); });
      for (int I = 1; I < WorkerCount(FSettings.Jobs, Total); ++I) {
        Workers.Post(Work);
      }
    } catch (const std::bad_alloc &) {
      // Fewer workers than asked for still do every photo.
    }
    Work();
    Workers.Close();
  }
  if (OutOfMemory) {
    throw EKelError(QStringLiteral("内存不足，不能载入人脸模型"));
  }
  Report.Cancelled = FCancelled && Report.Count(TPhotoOutcome::NotDone) > 0;
  if (Sheets) {
    Sheets->Finish();
    Report.Sheets = Sheets->Written();
    Report.SheetErrors = Sheets->Errors();
  }
  WriteReport(Report, Trash);
  return Report;
}

} // namespace quadrel
