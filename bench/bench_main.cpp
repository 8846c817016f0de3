// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelLargeBuffers.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
  // As the program does, so that its memory figures are the program's.
  quadrel::ReturnLargeBuffersToTheSystem();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Image plugins, painters and widgets want an application object; none needs a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Repaints happen at the next event loop pass, not after the platform's idle delay, so that
  // a measured step includes its repaint.
  qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  QApplication App(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
