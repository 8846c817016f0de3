// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Widget tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Saves keep originals in the desktop's trash: the tests' own, never the user's.
  QTemporaryDir DataHome;
  qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome.path()));
  // The face models' flat copy: made once for every test process, never in the user's cache.
  qputenv("XDG_CACHE_HOME", QUADREL_TEST_CACHE);
  testing::InitGoogleTest(&argc, argv);
  QApplication App(argc, argv);
  return RUN_ALL_TESTS();
}
