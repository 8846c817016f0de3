// SPDX-License-Identifier: GPL-3.0-or-later
#include "PersonModel.h"

#include "ChildProcess.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace quadrel::test {
namespace {

// Checks a matting network loaded from a model file in three ways: its alpha against a reference
// computed by a Node script, its alpha when many threads call Run at once against the same photos
// run one by one, and its refusal to load files that are not the model. The first two need the
// model path compiled into the build and skip when it is empty. Both scale photos to InputSize and
// convert them to RGB32 before Run. Scaling a photo that failed to load yields a null image, which
// callers have to check for.
QImage PortraitAtModelSize(QSize Size) {
  const QImage Photo(QStringLiteral(QUADREL_TEST_DATA "/portraits/grace_hopper.jpg"));
  return Photo.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// The converted file against the original graph on TF.js's own CPU backend, on a real portrait.
TEST(PersonModel, ConvertedModelMatchesTheOriginalGraph) {
  if (QStringLiteral(QUADREL_BUILD_MATTE_MODEL).isEmpty()) {
    GTEST_SKIP() << "this build has no matting model";
  }
  const auto Model = TPersonModel::Load(QStringLiteral(QUADREL_BUILD_MATTE_MODEL));
  ASSERT_TRUE(Model);
  const QSize Size = Model->InputSize();
  const QImage Image = PortraitAtModelSize(Size);
  ASSERT_FALSE(Image.isNull());

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  std::vector<float> Pixels;
  Pixels.reserve(static_cast<size_t>(Size.width()) * Size.height() * 3);
  for (int Y = 0; Y < Size.height(); ++Y) {
    // The cast to QRgb holds because Format_RGB32 stores each pixel in 32 bits.
    const auto *Row = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
    for (int X = 0; X < Size.width(); ++X) {
      // The script gets the same pixels as Run, as interleaved red, green and blue floats from 0
      // to 1, row by row: a byte of 51 becomes 0.2.
      Pixels.push_back(static_cast<float>(qRed(Row[X])) / 255.0f);
      Pixels.push_back(static_cast<float>(qGreen(Row[X])) / 255.0f);
      Pixels.push_back(static_cast<float>(qBlue(Row[X])) / 255.0f);
    }
  }
  QFile Input(Dir.filePath(QStringLiteral("in.f32")));
  ASSERT_TRUE(Input.open(QIODevice::WriteOnly));
  Input.write(reinterpret_cast<const char *>(Pixels.data()),
              static_cast<qint64>(Pixels.size() * sizeof(float)));
  // Closing flushes the buffered floats, so the child process reads a complete file.
  Input.close();

  QProcess Node;
  DieWithParent(Node);
  auto Env = QProcessEnvironment::systemEnvironment();
  // Node also searches NODE_PATH for modules, so the script need not sit beside node_modules.
  Env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(QUADREL_TFJS_DIR "/node_modules"));
  Node.setProcessEnvironment(Env);
  Node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Height goes before width in the arguments.
  Node.start(QStringLiteral(QUADREL_NODE),
             {QStringLiteral(QUADREL_REFERENCE_SCRIPT), QStringLiteral(QUADREL_MATTE_GRAPH),
              Input.fileName(), Dir.filePath(QStringLiteral("out.f32")),
              QString::number(Size.height()), QString::number(Size.width()),
              QStringLiteral("0.5")});
  if (!Node.waitForFinished(180000)) {
    Node.kill();
    Node.waitForFinished(5000);
    FAIL() << "TF.js did not finish within 3 minutes";
  }
  // An exit code means something only after a normal exit, so the status is checked first.
  ASSERT_EQ(Node.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(Node.exitCode(), 0);
  QFile Output(Dir.filePath(QStringLiteral("out.f32")));
  ASSERT_TRUE(Output.open(QIODevice::ReadOnly));
  const QByteArray Reference = Output.readAll();
  const std::vector<float> Alpha = Model->Run(Image);
  // Reference counts bytes and Alpha counts floats. Equal sizes also keep the loop below from
  // reading past the end of Expected.
  ASSERT_EQ(static_cast<size_t>(Reference.size()), Alpha.size() * sizeof(float));
  const auto *Expected = reinterpret_cast<const float *>(Reference.constData());
  double Worst = 0.0;
  double Person = 0.0;
  for (size_t I = 0; I < Alpha.size(); ++I) {
    Worst = std::max(Worst, static_cast<double>(std::abs(Alpha[I] - Expected[I])));
    Person += Alpha[I];
  }
  EXPECT_LE(Worst, 1e-3);
  // Not a blank matte that would agree with a blank reference.
  EXPECT_GT(Person / static_cast<double>(Alpha.size()), 0.2);
  // A matte that called everything a person would average 1.0 and fail here.
  EXPECT_LT(Person / static_cast<double>(Alpha.size()), 0.9);
}

// Callers that meet at the network share its passes: each must get its own photo's alpha, as
// it would alone, however many arrive at once and whoever runs the pass.
TEST(PersonModel, PhotosThatShareAPassEachGetTheirOwnAlpha) {
  if (QStringLiteral(QUADREL_BUILD_MATTE_MODEL).isEmpty()) {
    GTEST_SKIP() << "this build has no matting model";
  }
  const auto Model = TPersonModel::Load(QStringLiteral(QUADREL_BUILD_MATTE_MODEL));
  ASSERT_TRUE(Model);
  const QSize Size = Model->InputSize();
  std::vector<QImage> Photos;
  for (const char *Name : {"grace_hopper.jpg", "chelsea.jpg"}) {
    const QImage Photo(QStringLiteral(QUADREL_TEST_DATA "/portraits/") + QLatin1String(Name));
    ASSERT_FALSE(Photo.isNull()) << Name;
    const QImage Whole = Photo.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The top left three quarters of each side, stretched to the full input size: a 400 x 400
    // photo gives its first 300 x 300 pixels.
    const QImage Part = Photo.copy(0, 0, Photo.width() * 3 / 4, Photo.height() * 3 / 4)
                            .scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QImage &Image : {Whole, Whole.mirrored(true, false), Whole.mirrored(false, true),
                                Whole.mirrored(true, true), Part}) {
      Photos.push_back(Image.convertToFormat(QImage::Format_RGB32));
    }
  }
  std::vector<std::vector<float>> Alone;
  for (const QImage &Photo : Photos) {
    Alone.push_back(Model->Run(Photo));
  }
  // Photos that a mix-up would not show.
  for (std::size_t I = 1; I < Alone.size(); ++I) {
    ASSERT_NE(Alone[I], Alone[0]) << "photo " << I;
  }
  for (int Round = 0; Round < 3; ++Round) {
    // Sized before the threads start, so each one assigns its own element without a lock and
    // nothing reallocates under them.
    std::vector<std::vector<float>> Together(Photos.size());
    // The count must equal the number of threads, or they would wait forever. A latch cannot be
    // reset, so each round makes its own.
    std::latch Start(static_cast<std::ptrdiff_t>(Photos.size()));
    std::vector<std::thread> Callers;
    for (std::size_t I = 0; I < Photos.size(); ++I) {
      // The index is captured by value because the loop goes on changing it; the rest is captured
      // by reference and outlives the threads, which are joined below.
      Callers.emplace_back([&, I] {
        Start.arrive_and_wait();
        Together[I] = Model->Run(Photos[I]);
      });
    }
    for (std::thread &Caller : Callers) {
      Caller.join();
    }
    for (std::size_t I = 0; I < Photos.size(); ++I) {
      ASSERT_EQ(Together[I].size(), Alone[I].size());
      float Worst = 0.0f;
      for (std::size_t K = 0; K < Alone[I].size(); ++K) {
        Worst = std::max(Worst, std::abs(Together[I][K] - Alone[I][K]));
      }
      // A small tolerance rather than equality, since floating-point results may round differently
      // when photos are computed together.
      EXPECT_LE(Worst, 1e-4f) << "round " << Round << ", photo " << I;
    }
  }
}

TEST(PersonModel, LoadRefusesWhatIsNotTheModel) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QFile Garbage(Dir.filePath(QStringLiteral("garbage.onnx")));
  ASSERT_TRUE(Garbage.open(QIODevice::WriteOnly));
  Garbage.write(QByteArray(4096, '\x5a'));
  // Load opens the file by its path, so the bytes have to be on disk first.
  Garbage.close();
  const QString Cases[] = {
      QString(),
      Dir.filePath(QStringLiteral("missing.onnx")),
      QStringLiteral(QUADREL_TEST_DATA "/portraits/grace_hopper.jpg"),
      Garbage.fileName(),
  };
  for (const QString &Path : Cases) {
    EXPECT_FALSE(TPersonModel::Load(Path)) << Path.toStdString();
  }
  // The cases above need no model, so a build without one still runs them and leaves out only this
  // last case.
  if (!QStringLiteral(QUADREL_BUILD_MATTE_MODEL).isEmpty()) {
    // A file cut short, as an interrupted copy leaves it.
    QFile Whole(QStringLiteral(QUADREL_BUILD_MATTE_MODEL));
    ASSERT_TRUE(Whole.open(QIODevice::ReadOnly));
    QFile Cut(Dir.filePath(QStringLiteral("cut.onnx")));
    ASSERT_TRUE(Cut.open(QIODevice::WriteOnly));
    // The first half is genuine model data, so a look at the opening bytes alone would not tell
    // this file from a whole one.
    Cut.write(Whole.read(Whole.size() / 2));
    Cut.close();
    EXPECT_FALSE(TPersonModel::Load(Cut.fileName()));
  }
}

} // namespace
} // namespace quadrel::test
