// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchCommandLine.h"

#include "BatchNames.h"
#include "CropCut.h"
#include "MatteSetup.h"
#include "SizePresets.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <optional>
#include <utility>

namespace quadrel {
namespace {

constexpr double MmPerInch = 25.4;
// A size in millimetres without --dpi: the density of the print presets.
constexpr int DefaultMillimetreDpi = 300;

bool TakesValue(const QString &Option) {
  static const QStringList Options = {
      QStringLiteral("--batch"),     QStringLiteral("--out"),     QStringLiteral("--size"),
      QStringLiteral("--preset"),    QStringLiteral("--quality"), QStringLiteral("--jobs"),
      QStringLiteral("--name"),      QStringLiteral("--check"),   QStringLiteral("--max-kb"),
      QStringLiteral("--min-kb"),    QStringLiteral("--dpi"),     QStringLiteral("--sheet"),
      QStringLiteral("--background")};
  return Options.contains(Option);
}

// QGuiApplication's and QApplication's options that take the next argument as their value.
bool QtTakesValue(const QString &Option) {
  static const QStringList Options = {
      QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
      QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
      QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
      QStringLiteral("-qwindowtitle"),    QStringLiteral("-session"),
      QStringLiteral("-display"),         QStringLiteral("-geometry"),
      QStringLiteral("-style"),           QStringLiteral("-stylesheet")};
  // Qt takes them with two dashes as well.
  return Options.contains(Option.startsWith(QStringLiteral("--")) ? Option.mid(1) : Option);
}

bool IsSwitch(const QString &Option) {
  return Option == u"--write-flagged" || Option == u"--overwrite" || Option == u"--as-shown" ||
         Option == u"--with-check" || Option == u"--sheet-mix";
}

QString PaperNames() {
  QStringList Names;
  for (const TPaper &Paper : Papers()) {
    Names.append(Paper.Name.toString());
  }
  return Names.join(u'|');
}

QString PresetNames() {
  QStringList Names;
  for (const TSizePreset &Preset : SizePresets()) {
    Names.append(Preset.Name.toString());
  }
  return Names.join(QStringLiteral("、"));
}

// The preset named Name, or the one preset whose name starts with it.
const TSizePreset *FindPreset(const QString &Name) {
  const TSizePreset *Found = nullptr;
  int Starting = 0;
  for (const TSizePreset &Preset : SizePresets()) {
    if (Preset.Name.compare(Name, Qt::CaseInsensitive) == 0) {
      return &Preset;
    }
    if (!Name.isEmpty() && Preset.Name.startsWith(Name, Qt::CaseInsensitive)) {
      Found = &Preset;
      ++Starting;
    }
  }
  return Starting == 1 ? Found : nullptr;
}

class TParser {
public:
  TParser() { ApplyPreset(FLine.Batch, SizePresets().front()); }

  TCommandLine Parse(const QStringList &Arguments);

private:
  void Fail(const QString &Message) {
    if (FError.isEmpty()) {
      FError = Message;
    }
  }
  void Take(const QString &Option, const QString &Value);
  std::optional<int> Integer(const QString &Option, const QString &Value, int Low, int High);
  void TakeSize(const QString &Value);
  // A size in millimetres, turned into pixels at the density once all options are read.
  void TakeMillimetres(double Width, double Height);
  void FinishSize();
  void FinishBatch();
  void FinishCheck();
  TCommandLine Finish();

  TCommandLine FLine;
  QString FError;
  QStringList FBatchOptions; // given besides --batch, in order
  QStringList FUnknown;
  bool FHelp = false;
  bool FVersion = false;
  bool FBatch = false;
  bool FCheck = false;
  bool FSize = false;
  bool FPreset = false;
  QString FBackgroundWord;   // as given: a colour's name takes the preset's own shade of it
  std::optional<int> FMinKb; // given: over the preset's window, whatever the order
  std::optional<int> FMaxKb;
  std::optional<int> FDpi;
  std::optional<std::pair<double, double>> FMillimetres;
};

TCommandLine TParser::Parse(const QStringList &Arguments) {
  bool OptionsEnd = false;
  for (qsizetype I = 0; I < Arguments.size(); ++I) {
    const QString &Argument = Arguments[I];
    if (OptionsEnd || !Argument.startsWith(u'-') || Argument == u"-") {
      FLine.Positional.append(Argument);
    } else if (Argument == u"--") {
      OptionsEnd = true;
    } else if (Argument == u"--help" || Argument == u"-h") {
      FHelp = true;
    } else if (Argument == u"--version") {
      FVersion = true;
    } else if (Argument == u"--auto-capture") {
      FLine.AutoCapture = true;
    } else if (Argument == u"--camera" || Argument.startsWith(QStringLiteral("--camera="))) {
      // A launch description is one argument with blanks in it, so it is taken whole.
      if (Argument != u"--camera") {
        FLine.Camera = Argument.mid(9);
      } else if (I + 1 < Arguments.size()) {
        FLine.Camera = Arguments[++I];
      }
      if (FLine.Camera.trimmed().isEmpty()) {
        Fail(QStringLiteral("--camera 后面要写视频源，例如 /dev/video0"));
      }
    } else {
      const qsizetype Equals = Argument.indexOf(u'=');
      const QString Option = Equals < 0 ? Argument : Argument.left(Equals);
      if (IsSwitch(Option)) {
        if (Equals >= 0) {
          Fail(QStringLiteral("%1 后面不带值").arg(Option));
        }
        FBatchOptions.append(Option);
        Take(Option, QString());
      } else if (!TakesValue(Option)) {
        // Qt's own options are QApplication's, and no argument to open; a batch knows none.
        FUnknown.append(Argument);
        if (Equals < 0 && QtTakesValue(Option) && I + 1 < Arguments.size()) {
          FUnknown.append(Arguments[++I]);
        }
      } else if (Equals < 0 && I + 1 >= Arguments.size()) {
        Fail(QStringLiteral("%1 后面缺少值").arg(Option));
      } else {
        const QString Value = Equals >= 0 ? Argument.mid(Equals + 1) : Arguments[++I];
        if (Option == u"--batch") {
          FBatch = true;
        } else if (Option == u"--check") {
          FCheck = true;
        } else {
          FBatchOptions.append(Option);
        }
        Take(Option, Value);
      }
    }
  }
  return Finish();
}

std::optional<int> TParser::Integer(const QString &Option, const QString &Value, int Low,
                                    int High) {
  bool Ok = false;
  const int Number = Value.toInt(&Ok);
  if (!Ok || Number < Low || Number > High) {
    Fail(QStringLiteral("%1 必须是 %2 到 %3 之间的整数，不能是“%4”")
             .arg(Option)
             .arg(Low)
             .arg(High)
             .arg(Value));
    return std::nullopt;
  }
  return Number;
}

void TParser::TakeSize(const QString &Value) {
  static const QRegularExpression Size(QStringLiteral("^\\s*(\\d+)\\s*[xX×*]\\s*(\\d+)\\s*$"));
  static const QRegularExpression Millimetres(QStringLiteral(
      "^\\s*(\\d+(?:\\.\\d+)?)\\s*[xX×*]\\s*(\\d+(?:\\.\\d+)?)\\s*(?:mm|毫米)\\s*$"));
  if (const QRegularExpressionMatch Mm = Millimetres.match(Value); Mm.hasMatch()) {
    TakeMillimetres(Mm.captured(1).toDouble(), Mm.captured(2).toDouble());
    return;
  }
  const QRegularExpressionMatch Match = Size.match(Value);
  if (!Match.hasMatch()) {
    Fail(QStringLiteral("--size 要写成 宽x高（像素），例如 358x441，不能是“%1”").arg(Value));
    return;
  }
  bool WidthOk = false;
  bool HeightOk = false;
  const int Width = Match.captured(1).toInt(&WidthOk);
  const int Height = Match.captured(2).toInt(&HeightOk);
  if (!WidthOk || !HeightOk || Width < 1 || Width > MaxCropSide || Height < 1 ||
      Height > MaxCropSide) {
    Fail(QStringLiteral("--size 的宽和高必须在 1 到 %1 像素之间").arg(MaxCropSide));
    return;
  }
  // A size of one's own, placed and printed as the window's 自定义 places and prints it.
  ApplyPreset(FLine.Batch, SizePresets().back());
  FLine.Batch.Width = Width;
  FLine.Batch.Height = Height;
  FMillimetres.reset();
  FSize = true;
}

void TParser::TakeMillimetres(double Width, double Height) {
  ApplyPreset(FLine.Batch, SizePresets().back());
  FMillimetres = std::pair{Width, Height};
  FSize = true;
}

void TParser::FinishSize() {
  if (FDpi) {
    FLine.Batch.Dpi = *FDpi;
  }
  if (FMillimetres) {
    const int Dpi = FDpi.value_or(DefaultMillimetreDpi);
    FLine.Batch.Dpi = Dpi;
    const double Width = std::round(FMillimetres->first / MmPerInch * Dpi);
    const double Height = std::round(FMillimetres->second / MmPerInch * Dpi);
    if (Width < 1 || Width > MaxCropSide || Height < 1 || Height > MaxCropSide) {
      Fail(QStringLiteral("--size 的宽和高必须在 1 到 %1 像素之间").arg(MaxCropSide));
      return;
    }
    FLine.Batch.Width = static_cast<int>(Width);
    FLine.Batch.Height = static_cast<int>(Height);
  }
  if (FLine.Batch.SheetMix && FLine.Batch.SheetPaper == nullptr) {
    FLine.Batch.SheetPaper = &Papers().front();
  }
  if (FMinKb) {
    FLine.Batch.Limit.MinKb = *FMinKb;
  }
  if (FMaxKb) {
    FLine.Batch.Limit.MaxKb = *FMaxKb;
  }
  const TSizeLimit &Limit = FLine.Batch.Limit;
  if (Limit.MinKb > 0 && Limit.MaxKb > 0 && Limit.MinKb > Limit.MaxKb) {
    Fail(QStringLiteral("--min-kb 不能大于 --max-kb（%1 > %2）").arg(Limit.MinKb).arg(Limit.MaxKb));
  }
}

void TParser::Take(const QString &Option, const QString &Value) {
  TBatchSettings &Batch = FLine.Batch;
  if (Option == u"--batch" || Option == u"--out") {
    if (Value.isEmpty()) {
      Fail(QStringLiteral("%1 后面要写一个文件夹").arg(Option));
    }
    (Option == u"--batch" ? Batch.InputFolder : Batch.OutputFolder) = Value;
  } else if (Option == u"--check") {
    if (Value.isEmpty()) {
      Fail(QStringLiteral("--check 后面要写一个文件夹"));
    }
    FLine.CheckFolder = Value;
  } else if (Option == u"--size") {
    TakeSize(Value);
  } else if (Option == u"--preset") {
    if (const TSizePreset *Preset = FindPreset(Value)) {
      ApplyPreset(Batch, *Preset);
      FPreset = true;
    } else {
      Fail(QStringLiteral("没有“%1”这个规格；可用的规格：%2").arg(Value, PresetNames()));
    }
  } else if (Option == u"--quality") {
    Batch.Quality = Integer(Option, Value, 1, 100).value_or(Batch.Quality);
  } else if (Option == u"--max-kb" || Option == u"--min-kb") {
    (Option == u"--max-kb" ? FMaxKb : FMinKb) = Integer(Option, Value, 1, MaxLimitKb);
  } else if (Option == u"--sheet") {
    Batch.SheetPaper = FindPaper(Value);
    if (Batch.SheetPaper == nullptr) {
      Fail(QStringLiteral("没有“%1”这种相纸；可用的：%2").arg(Value, PaperNames()));
    }
  } else if (Option == u"--sheet-mix") {
    Batch.SheetMix = true;
  } else if (Option == u"--dpi") {
    FDpi = Integer(Option, Value, 1, 65535);
  } else if (Option == u"--jobs") {
    Batch.Jobs = Integer(Option, Value, 1, MaxBatchJobs).value_or(Batch.Jobs);
  } else if (Option == u"--name") {
    const QString Problem = NamePatternProblem(Value);
    if (!Problem.isEmpty()) {
      Fail(Problem);
    }
    Batch.NamePattern = Value;
  } else if (Option == u"--background") {
    FBackgroundWord = Value;
    if (!ParseBackground(Value, Batch.Background)) {
      Fail(
          QStringLiteral(
              "--background 只能是 keep、white、blue、red、白色、蓝色、红色 或 #RRGGBB，不能是“%1”")
              .arg(Value));
    }
  } else if (Option == u"--write-flagged") {
    Batch.WriteFlagged = true;
  } else if (Option == u"--overwrite") {
    Batch.OverwriteOriginals = true;
  } else if (Option == u"--as-shown") {
    Batch.AsShown = true;
  } else if (Option == u"--with-check") {
    Batch.Check = true;
  }
}

void TParser::FinishBatch() {
  if (FLine.Batch.Background && FLine.Batch.Preset != nullptr) {
    static const std::pair<QLatin1StringView, QStringView> Words[] = {
        {QLatin1StringView("white"), u"白色"},
        {QLatin1StringView("blue"), u"蓝色"},
        {QLatin1StringView("red"), u"红色"}};
    for (const auto &[English, Chinese] : Words) {
      if (FBackgroundWord == English || FBackgroundWord == Chinese) {
        if (const std::optional<unsigned> Shade = PresetShade(*FLine.Batch.Preset, Chinese)) {
          FLine.Batch.Background = *Shade;
        }
      }
    }
  }
  if (!FUnknown.isEmpty()) {
    Fail(QStringLiteral("不认识的选项：%1").arg(FUnknown.front()));
  } else if (!FLine.Positional.isEmpty()) {
    Fail(QStringLiteral("多余的参数：%1").arg(FLine.Positional.front()));
  }
  if (FSize && FPreset) {
    Fail(QStringLiteral("--size 和 --preset 只能给一个"));
  }
  if (FLine.Batch.OverwriteOriginals && (FBatchOptions.contains(QStringLiteral("--out")) ||
                                         FBatchOptions.contains(QStringLiteral("--name")))) {
    Fail(QStringLiteral("--overwrite 把每张照片写回原处，不能和 --out 或 --name 一起用"));
  }
  if (!FLine.Batch.InputFolder.isEmpty() && !QFileInfo(FLine.Batch.InputFolder).isDir()) {
    Fail(QStringLiteral("照片文件夹不存在：%1").arg(FLine.Batch.InputFolder));
  }
}

void TParser::FinishCheck() {
  if (FBatch) {
    Fail(QStringLiteral("--batch 和 --check 只能给一个"));
  }
  if (!FUnknown.isEmpty()) {
    Fail(QStringLiteral("不认识的选项：%1").arg(FUnknown.front()));
  } else if (!FLine.Positional.isEmpty()) {
    Fail(QStringLiteral("多余的参数：%1").arg(FLine.Positional.front()));
  }
  for (const QString &Option : std::as_const(FBatchOptions)) {
    if (Option != u"--preset" && Option != u"--size" && Option != u"--jobs") {
      Fail(QStringLiteral("%1 不能和 --check 一起用").arg(Option));
    }
  }
  if (FSize && FPreset) {
    Fail(QStringLiteral("--size 和 --preset 只能给一个"));
  }
  if (!FLine.CheckFolder.isEmpty() && !QFileInfo(FLine.CheckFolder).isDir()) {
    Fail(QStringLiteral("照片文件夹不存在：%1").arg(FLine.CheckFolder));
  }
}

TCommandLine TParser::Finish() {
  if (FHelp || FVersion) {
    FLine.Mode = FHelp ? TLaunchMode::Help : TLaunchMode::Version;
    return FLine;
  }
  if (FCheck || FBatch) {
    FinishSize();
  }
  if ((FCheck || FBatch) && (!FLine.Camera.isEmpty() || FLine.AutoCapture)) {
    Fail(QStringLiteral("%1 只能在打开窗口时用")
             .arg(FLine.Camera.isEmpty() ? QStringLiteral("--auto-capture")
                                         : QStringLiteral("--camera")));
  }
  FLine.StandardGiven = FPreset || FSize;
  if (FCheck) {
    FinishCheck();
  } else if (FBatch) {
    FinishBatch();
  } else if (!FBatchOptions.isEmpty()) {
    Fail(QStringLiteral("%1 只能和 --batch 一起用").arg(FBatchOptions.front()));
  }
  if (!FError.isEmpty()) {
    FLine.Mode = TLaunchMode::Error;
    FLine.Error = FError;
  } else {
    FLine.Mode = FCheck ? TLaunchMode::Check : FBatch ? TLaunchMode::Batch : TLaunchMode::Window;
  }
  return FLine;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList &Arguments) {
  return TParser().Parse(Arguments);
}

QStringList ArgumentsOf(int Argc, const char *const *Argv) {
  QStringList Arguments;
  for (int I = 1; I < Argc; ++I) {
    Arguments.append(QString::fromLocal8Bit(Argv[I]));
  }
  return Arguments;
}

QString UsageText() {
  return QStringLiteral(
             "用法：Quadrel [文件夹或照片]\n"
             "      Quadrel --batch 照片文件夹 [选项]\n"
             "      Quadrel --check 证件照文件夹 [--preset 规格 | --size 宽x高] [--jobs 数目]\n"
             "      Quadrel [文件夹] --camera 视频源 [--auto-capture]\n"
             "\n"
             "不带 --batch 时打开窗口。带 --batch 时不开窗口（也不需要显示器），把文件夹里的每张\n"
             ".jpg 照片自动定位、裁成证件照，写出报告 报告.csv。\n"
             "\n"
             "  --batch 文件夹      要处理的照片文件夹（子文件夹不处理）\n"
             "  --out 文件夹        证件照写到这里；默认是照片文件夹里新建的“证件照”\n"
             "  --preset 规格       %1；\n"
             "                      可以只写开头，如 护照；默认 居民身份证\n"
             "  --size 宽x高        自己的尺寸（像素），如 358x441，按“自定义”规格定位；\n"
             "                      也可以写毫米，如 35x45mm，按 --dpi 换成像素\n"
             "  --dpi 分辨率        写进文件的打印分辨率（每英寸点数）；毫米尺寸默认 300\n"
             "  --quality 质量      JPEG 保存质量 1 到 100，默认 90\n"
             "  --max-kb 大小       文件不大于这么多 KB（1 KB = 1024 字节）：从 --quality 往下\n"
             "                      找放得下的最高质量；质量 1 也放不下时不写出\n"
             "  --min-kb 大小       文件不小于这么多 KB；达不到时照样写出，标记“文件小于下限”\n"
             "  --sheet 相纸        在输出文件夹的 排版/ 里为每张证件照写一张排版图\n"
             "                      {name}-排版.jpg：%2，\n"
             "                      300 dpi，照片按实际尺寸，2 毫米间隔，有裁切线\n"
             "  --sheet-mix         排版图上放不同的照片（按文件名顺序），写成 排版-1.jpg 等；\n"
             "                      不写 --sheet 时用 6寸\n"
             "  --jobs 数目         同时处理几张照片，默认每个处理器核心一张\n"
             "  --name 格式         文件名：{name} 是原文件名，{n} 是序号；默认 {name}\n"
             "  --background 颜色   底色：keep（默认，保持原样）、white、blue、red 或 #RRGGBB，\n"
             "                      也可以写 白色、蓝色、红色；\n"
             "                      换不了的（多个人、无人脸；没有抠图模型时背景不是纯色）\n"
             "                      标记“背景未换”，不换\n"
             "  --write-flagged     有标记的照片（分辨率太低、多张人脸等）也写出，不只列出\n"
             "  --as-shown          手机照片按拍摄方向（EXIF）转正后再定位和裁剪\n"
             "  --overwrite         覆盖原照片；原照片先放入回收站\n"
             "  --with-check        写出的每张证件照都按规格检查，报告里加“检查”一列\n"
             "  --check 文件夹      "
             "不裁剪，只按规格检查文件夹里已有的证件照（哪个程序做的都行），\n"
             "                      逐项写进 检查报告.csv\n"
             "  --camera 视频源     打开窗口和摄像头窗口：/dev/videoN，或 GStreamer 的视频源，\n"
             "                      如 \"multifilesrc location=frame-%d.jpg ! jpegdec\"\n"
             "  --auto-capture      摄像头窗口勾选“自动拍照”\n"
             "  -h, --help          显示这段说明\n"
             "  --version           显示版本\n"
             "\n"
             "退出状态：0 每张照片都已写出；1 有照片待检查、失败或没有处理（取消）；\n"
             "2 参数错误，或无法开始（例如输出文件夹不能创建）。--with-check 时有照片不通过\n"
             "检查也是 1。--check：0 每张都通过；1 有照片不通过或读不出；2 "
             "参数错误或报告写不出。\n")
      .arg(PresetNames(), PaperNames());
}

QString VersionText() {
  return QStringLiteral("Quadrel " QUADREL_VERSION);
}

} // namespace quadrel
