// SPDX-License-Identifier: GPL-3.0-or-later
#include "PdfPage.h"

#include <QMap>
#include <QRegularExpression>
#include <QTransform>
#include <algorithm>
#include <zlib.h>

namespace quadrel {
namespace {

struct TPdfObject {
  QString Dictionary;
  QByteArray Stream; // as stored
};

// Every "N 0 obj << … >> [stream … endstream]" of the file, by number.
QMap<int, TPdfObject> Objects(const QByteArray &Pdf) {
  QMap<int, TPdfObject> Found;
  static const QRegularExpression Start(QStringLiteral(R"((\d+) 0 obj\s*<<)"));
  const QString Text = QString::fromLatin1(Pdf);
  for (QRegularExpressionMatchIterator It = Start.globalMatch(Text); It.hasNext();) {
    const QRegularExpressionMatch Match = It.next();
    const qsizetype End = Text.indexOf(QStringLiteral("endobj"), Match.capturedEnd());
    const QString Body = Text.mid(Match.capturedEnd(), End - Match.capturedEnd());
    TPdfObject Object;
    const qsizetype Stream = Body.indexOf(QStringLiteral("stream"));
    Object.Dictionary = Stream < 0 ? Body : Body.left(Stream);
    if (Stream >= 0) {
      qsizetype From = Match.capturedEnd() + Stream + 6;
      From += Pdf[From] == '\r' ? 2 : 1;
      Object.Stream = Pdf.mid(From, Pdf.indexOf("endstream", From) - From);
    }
    Found.insert(Match.captured(1).toInt(), Object);
  }
  return Found;
}

QByteArray Inflate(const QByteArray &Data) {
  for (uLongf Room = 1 << 16; Room < (1UL << 30); Room *= 4) {
    QByteArray Out(static_cast<qsizetype>(Room), '\0');
    uLongf Size = Room;
    const int Result = uncompress(reinterpret_cast<Bytef *>(Out.data()), &Size,
                                  reinterpret_cast<const Bytef *>(Data.constData()),
                                  static_cast<uLong>(Data.size()));
    if (Result == Z_OK) {
      Out.truncate(static_cast<qsizetype>(Size));
      return Out;
    }
    if (Result != Z_BUF_ERROR) {
      break;
    }
  }
  return {};
}

int Reference(const QString &Dictionary, const QString &Key) {
  const QRegularExpression Pattern(QStringLiteral(R"(/%1\s+(\d+) 0 R)").arg(Key));
  return Pattern.match(Dictionary).captured(1).toInt();
}

double Number(const QString &Dictionary, const QString &Key) {
  const QRegularExpression Pattern(QStringLiteral(R"(/%1\s+([-\d.]+))").arg(Key));
  return Pattern.match(Dictionary).captured(1).toDouble();
}

} // namespace

TPdfPage ReadPdfPage(const QByteArray &Pdf) {
  TPdfPage Page;
  const QMap<int, TPdfObject> All = Objects(Pdf);
  const auto PageObject = std::find_if(All.begin(), All.end(), [](const TPdfObject &Object) {
    return Object.Dictionary.contains(QStringLiteral("/Type /Page\n"));
  });
  if (PageObject == All.end()) {
    Page.Error = QStringLiteral("no page");
    return Page;
  }
  static const QRegularExpression Box(
      QStringLiteral(R"(/MediaBox \[([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)\])"));
  const QRegularExpressionMatch Media = Box.match(PageObject->Dictionary);
  Page.MediaBox = QRectF(QPointF(Media.captured(1).toDouble(), Media.captured(2).toDouble()),
                         QPointF(Media.captured(3).toDouble(), Media.captured(4).toDouble()));
  // The images by the names the content stream draws them under.
  const QString Resources =
      All.value(Reference(PageObject->Dictionary, QStringLiteral("Resources"))).Dictionary;
  static const QRegularExpression XObject(QStringLiteral(R"(/(Im\d+)\s+(\d+) 0 R)"));
  QMap<QString, QSize> Images;
  for (QRegularExpressionMatchIterator It = XObject.globalMatch(Resources); It.hasNext();) {
    const QRegularExpressionMatch Match = It.next();
    const QString Image = All.value(Match.captured(2).toInt()).Dictionary;
    Images.insert(Match.captured(1),
                  QSize(static_cast<int>(Number(Image, QStringLiteral("Width"))),
                        static_cast<int>(Number(Image, QStringLiteral("Height")))));
  }
  const TPdfObject Contents =
      All.value(Reference(PageObject->Dictionary, QStringLiteral("Contents")));
  const QByteArray Stream = Contents.Dictionary.contains(QStringLiteral("/FlateDecode"))
                                ? Inflate(Contents.Stream)
                                : Contents.Stream;
  if (Stream.isEmpty()) {
    Page.Error = QStringLiteral("no content stream");
    return Page;
  }
  // The operators that move things: q and Q keep and restore, cm multiplies, Do draws.
  std::vector<QTransform> Saved;
  QTransform Current;
  std::vector<double> Operands;
  QString Name; // the last name operand
  static const QRegularExpression Space(QStringLiteral(R"(\s+)"));
  for (const QString &Token : QString::fromLatin1(Stream).split(Space, Qt::SkipEmptyParts)) {
    bool IsNumber = false;
    const double Value = Token.toDouble(&IsNumber);
    if (IsNumber) {
      Operands.push_back(Value);
      continue;
    }
    if (Token.startsWith(u'/')) {
      Name = Token.mid(1);
      continue;
    }
    if (Token == u"q") {
      Saved.push_back(Current);
    } else if (Token == u"Q" && !Saved.empty()) {
      Current = Saved.back();
      Saved.pop_back();
    } else if (Token == u"cm" && Operands.size() >= 6) {
      const double *M = &Operands[Operands.size() - 6];
      Current = QTransform(M[0], M[1], M[2], M[3], M[4], M[5]) * Current;
    } else if (Token == u"Do" && Images.contains(Name)) {
      // The image fills the unit square of the space it is drawn in.
      const QRectF Placed = Current.mapRect(QRectF(0, 0, 1, 1));
      Page.Images.push_back({Images.value(Name), QRectF(Placed.left() - Page.MediaBox.left(),
                                                        Page.MediaBox.bottom() - Placed.bottom(),
                                                        Placed.width(), Placed.height())});
    }
    Operands.clear();
    Name.clear();
  }
  return Page;
}

} // namespace quadrel
