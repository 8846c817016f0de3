// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet printed as 打印… prints it, through real CUPS queues of cups-pdf: only the two modal
// boxes are answered by the test. The PDF that CUPS writes is rendered and every copy measured.

#include "CupsServer.h"
#include "SheetDialog.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

// Failures show the texts, not their bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Text, std::ostream *Out) {
  *Out << '"' << Text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quadrel {
namespace {

constexpr double PtPerMm = 72 / 25.4;
constexpr double MmPerRenderedPixel = 25.4 / 300;

// Black copies of 295 x 413 pixels at 300 dpi, 一寸: 24.98 x 34.97 mm on paper.
QImage Crop() {
  QImage Picture(295, 413, QImage::Format_RGB888);
  Picture.fill(Qt::black);
  return Picture;
}
const QSizeF CopyMm(295 * 25.4 / 300, 413 * 25.4 / 300);

// A printer that cannot reach 1/4 inch at its sides and 1/2 inch at top and bottom, on every
// paper, its own sizes too.
QByteArray WithHardwareMargins(const QByteArray &Ppd) {
  QString Text = QString::fromLatin1(Ppd);
  Text.replace(QStringLiteral("*HWMargins: 0 0 0 0"), QStringLiteral("*HWMargins: 18 36 18 36"));
  static const QRegularExpression Area(
      QStringLiteral(R"re((\*ImageableArea [^:]+: )"0 0 ([\d.]+) ([\d.]+)")re"));
  QString Out;
  qsizetype From = 0;
  for (QRegularExpressionMatchIterator It = Area.globalMatch(Text); It.hasNext();) {
    const QRegularExpressionMatch Match = It.next();
    Out += Text.mid(From, Match.capturedStart() - From);
    Out += QStringLiteral("%1\"18 36 %2 %3\"")
               .arg(Match.captured(1))
               .arg(Match.captured(2).toDouble() - 18)
               .arg(Match.captured(3).toDouble() - 36);
    From = Match.capturedEnd();
  }
  return (Out + Text.mid(From)).toLatin1();
}

// A printer with its list of papers only, none of one's own size.
QByteArray WithoutCustomSizes(const QByteArray &Ppd) {
  QByteArrayList Kept;
  bool Skipping = false;
  for (const QByteArray &Line : Ppd.split('\n')) {
    Skipping = Skipping || Line.startsWith("*VariablePaperSize");
    if (!Skipping) {
      Kept.append(Line);
    }
    Skipping = Skipping && !Line.startsWith("*ParamCustomPageSize HeightOffset");
  }
  return Kept.join('\n');
}

// Photo paper of 4 × 6 in, the lab's 4R, where the printer has no sizes of one's own.
QByteArray WithPhotoPaper(const QByteArray &Ppd) {
  QByteArrayList Lines;
  for (const QByteArray &Line : WithoutCustomSizes(Ppd).split('\n')) {
    Lines.append(Line);
    if (Line.startsWith("*PageSize A4/") || Line.startsWith("*PageRegion A4/")) {
      Lines.append(Line.left(Line.indexOf(' ') + 1) +
                   "4x6/4 x 6 in: \"<</PageSize[288 432]/ImagingBBox null>>setpagedevice\"");
    } else if (Line.startsWith("*ImageableArea A4/")) {
      Lines.append("*ImageableArea 4x6/4 x 6 in: \"0 0 288 432\"");
    } else if (Line.startsWith("*PaperDimension A4/")) {
      Lines.append("*PaperDimension 4x6/4 x 6 in: \"288 432\"");
    }
  }
  return Lines.join('\n');
}

struct TPrinted {
  QSizeF PageMm;
  std::vector<QRectF> CopiesMm; // row by row, from the page's top left corner
  QString Error;
};

// The page's size as pdfinfo reads it, and the black rectangles of its render at 300 dpi.
TPrinted ReadPrinted(const QString &Pdf) {
  TPrinted Printed;
  QString Info;
  Printed.Error = test::RunTool(QStringLiteral("/usr/bin/pdfinfo"), {Pdf}, &Info);
  static const QRegularExpression Size(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"));
  const QRegularExpressionMatch Match = Size.match(Info);
  if (!Printed.Error.isEmpty() || !Match.hasMatch()) {
    Printed.Error += Info;
    return Printed;
  }
  Printed.PageMm = QSizeF(Match.captured(1).toDouble(), Match.captured(2).toDouble()) / PtPerMm;
  const QString Base = Pdf + QStringLiteral("-page");
  Printed.Error =
      test::RunTool(QStringLiteral("/usr/bin/pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                     QStringLiteral("-singlefile"), Pdf, Base});
  const QImage Page =
      QImage(Base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
  QFile::remove(Base + QStringLiteral(".pgm"));
  if (!Printed.Error.isEmpty() || Page.isNull()) {
    Printed.Error += QStringLiteral("no render");
    return Printed;
  }
  // Dark under the half-way grey: an edge pixel counts when the copy covers most of it. The cut
  // lines are lighter.
  const auto Dark = [&Page](int X, int Y) { return Page.constScanLine(Y)[X] < 128; };
  std::vector<unsigned char> Seen(static_cast<std::size_t>(Page.width()) * Page.height(), 0);
  std::vector<QPoint> Stack;
  for (int Y = 0; Y < Page.height(); ++Y) {
    for (int X = 0; X < Page.width(); ++X) {
      unsigned char &Here = Seen[static_cast<std::size_t>(Y) * Page.width() + X];
      if (Here != 0 || !Dark(X, Y)) {
        continue;
      }
      Here = 1;
      QRect Box(X, Y, 1, 1);
      Stack.assign(1, QPoint(X, Y));
      while (!Stack.empty()) {
        const QPoint At = Stack.back();
        Stack.pop_back();
        Box |= QRect(At, QSize(1, 1));
        for (const QPoint Step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
          const QPoint Next = At + Step;
          if (Next.x() < 0 || Next.y() < 0 || Next.x() >= Page.width() ||
              Next.y() >= Page.height()) {
            continue;
          }
          unsigned char &There = Seen[static_cast<std::size_t>(Next.y()) * Page.width() + Next.x()];
          if (There == 0 && Dark(Next.x(), Next.y())) {
            There = 1;
            Stack.push_back(Next);
          }
        }
      }
      Printed.CopiesMm.emplace_back(Box.left() * MmPerRenderedPixel, Box.top() * MmPerRenderedPixel,
                                    Box.width() * MmPerRenderedPixel,
                                    Box.height() * MmPerRenderedPixel);
    }
  }
  std::sort(Printed.CopiesMm.begin(), Printed.CopiesMm.end(), [](const QRectF &A, const QRectF &B) {
    return std::abs(A.top() - B.top()) > 1 ? A.top() < B.top() : A.left() < B.left();
  });
  return Printed;
}

class SheetOnCups : public testing::Test {
protected:
  void SetUp() override {
    const QString Why = Server.Start();
    if (!Why.isEmpty()) {
      // CI sets this: there the print must be tested, not skipped.
      if (qEnvironmentVariableIsSet("QUADREL_REQUIRE_CUPS")) {
        FAIL() << "no CUPS to print through: " << Why.toStdString();
      }
      GTEST_SKIP() << "no CUPS to print through: " << Why.toStdString();
    }
  }

  test::TCupsServer Server;
};

TEST_F(SheetOnCups, SheetsPrintOnTheirPaperWithEveryCopyAtItsTrueSize) {
  const QByteArray Stock = test::TCupsServer::CupsPdfPpd();
  struct TCase {
    const char *Queue;
    QByteArray Ppd;
    QSizeF SheetMm; // 6寸, 5寸, A4, else a paper of one's own
    QSizeF PageMm;
    QString Note; // asked before the job goes; empty: nothing to ask
    std::size_t Copies;
    bool AsLaidOut;          // each copy where the dialog's layout puts it, from the corner
    QMarginsF UnprintableMm; // what every copy keeps off
  };
  const TCase Cases[] = {
      {"Quadrel-PDF", Stock, {102, 152}, {102, 152}, {}, 12, true, {}},
      {"Quadrel-PDF", Stock, {89, 127}, {89, 127}, {}, 9, true, {}},
      {"Quadrel-PDF", Stock, {210, 297}, {210, 297}, {}, 49, true, {}},
      {"Quadrel-PDF", Stock, {150, 100}, {150, 100}, {}, 10, true, {}},
      {"Quadrel-Margins",
       WithHardwareMargins(Stock),
       {102, 152},
       {102, 152},
       QStringLiteral(
           "打印机的纸边不能打印（左 6.35、上 12.7、右 6.35、下 12.7 mm），照片排在能打印的"
           "范围内，共 9 张"),
       9,
       false,
       {6.35, 12.7, 6.35, 12.7}},
      {"Quadrel-Photo", WithPhotoPaper(Stock), {102, 152}, {101.6, 152.4}, {}, 12, true, {}},
      {"Quadrel-Papers",
       WithoutCustomSizes(Stock),
       {102, 152},
       {210, 297},
       QStringLiteral("打印机不支持 6寸 纸张，将在 A4 上按原尺寸打印"),
       12,
       true,
       {}},
  };
  QStringList Queues;
  for (const TCase &Case : Cases) {
    if (!Queues.contains(QLatin1String(Case.Queue))) {
      Queues.append(QLatin1String(Case.Queue));
      ASSERT_EQ(Server.AddQueue(Queues.back(), Case.Ppd), QString()) << Case.Queue;
    }
  }
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Queue) + ", " + std::to_string(Case.SheetMm.width()) + " x " +
                 std::to_string(Case.SheetMm.height()) + " mm");
    const QString Queue = QString::fromLatin1(Case.Queue);
    QStringList Asked;
    bool Print = false; // the first answer is 取消
    QStringList Said;
    TSheetDialogHooks Hooks;
    Hooks.ChoosePrinter = [&Queue](QPrinter &Printer) {
      Printer.setPrinterName(Queue);
      // As Qt's page setup does when the dialog opens: the printer's default paper.
      Printer.setPageSize(QPageSize(QPageSize::A4));
      return true;
    };
    Hooks.ConfirmPrint = [&Asked, &Print](const QString &Text) {
      Asked.append(Text);
      return Print;
    };
    Hooks.Status = [&Said](const QString &Text) { Said.append(Text); };
    TSheetDialog Dialog(nullptr, {Crop(), 300, 95}, QDir::tempPath(), Hooks);
    auto *PaperBox = Dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    const auto Known = std::find_if(Papers().begin(), Papers().end(), [&Case](const TPaper &Paper) {
      return QSizeF(Paper.WidthMm, Paper.HeightMm) == Case.SheetMm;
    });
    PaperBox->setCurrentIndex(static_cast<int>(Known - Papers().begin()));
    if (Known == Papers().end()) {
      Dialog.findChild<QDoubleSpinBox *>(QStringLiteral("SpinEdit1"))
          ->setValue(Case.SheetMm.width());
      Dialog.findChild<QDoubleSpinBox *>(QStringLiteral("SpinEdit2"))
          ->setValue(Case.SheetMm.height());
    }
    ASSERT_TRUE(QTest::qWaitFor([&Dialog] { return !Dialog.PreviewBehind(); }, 10000));
    ASSERT_EQ(Dialog.Layout().Paper, (Case.SheetMm * 300 / 25.4).toSize());
    if (Case.AsLaidOut) {
      ASSERT_EQ(Dialog.Layout().Cells.size(), Case.Copies);
    }
    QPushButton *PrintButton = Dialog.findChild<QPushButton *>(QStringLiteral("Button2"));
    if (!Case.Note.isEmpty()) {
      PrintButton->click();
      EXPECT_EQ(Asked, QStringList{Case.Note});
      EXPECT_TRUE(Said.isEmpty()) << "取消 prints nothing and says nothing";
      QString Error;
      EXPECT_TRUE(Server.TakePdf(2000, Error).isEmpty()) << "no job went";
      Asked.clear();
    }
    Print = true;
    PrintButton->click();

    EXPECT_EQ(Asked, Case.Note.isEmpty() ? QStringList() : QStringList{Case.Note});
    ASSERT_EQ(Said.size(), 1);
    EXPECT_EQ(Said.front(),
              QStringLiteral("排版图已送往打印机 %1").arg(Queue) +
                  (Case.Note.isEmpty() ? QString() : QStringLiteral("；") + Case.Note));
    QString Error;
    const QString Pdf = Server.TakePdf(60000, Error);
    ASSERT_FALSE(Pdf.isEmpty()) << Error.toStdString();
    const TPrinted Printed = ReadPrinted(Pdf);
    ASSERT_TRUE(Printed.Error.isEmpty()) << Printed.Error.toStdString();

    // CUPS asks for the page in whole points.
    EXPECT_NEAR(Printed.PageMm.width(), Case.PageMm.width(), 1 / PtPerMm);
    EXPECT_NEAR(Printed.PageMm.height(), Case.PageMm.height(), 1 / PtPerMm);
    ASSERT_EQ(Printed.CopiesMm.size(), Case.Copies);
    const QRectF Printable = QRectF(QPointF(), Printed.PageMm).marginsRemoved(Case.UnprintableMm);
    for (std::size_t I = 0; I < Printed.CopiesMm.size(); ++I) {
      const QRectF &Copy = Printed.CopiesMm[I];
      EXPECT_NEAR(Copy.width(), CopyMm.width(), 0.2) << I;
      EXPECT_NEAR(Copy.height(), CopyMm.height(), 0.2) << I;
      EXPECT_TRUE(Printable.contains(Copy)) << I << " at " << Copy.left() << ", " << Copy.top();
      if (Case.AsLaidOut) {
        // Within half a millimetre: CUPS centres Qt's page, of whole points too, on its own.
        const QRect Cell = Dialog.Layout().Cells[I];
        EXPECT_NEAR(Copy.left(), Cell.left() * 25.4 / 300, 0.5) << I;
        EXPECT_NEAR(Copy.top(), Cell.top() * 25.4 / 300, 0.5) << I;
      }
    }
  }
}

} // namespace
} // namespace quadrel
