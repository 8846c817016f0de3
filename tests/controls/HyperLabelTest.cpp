// SPDX-License-Identifier: GPL-3.0-or-later
#include "HyperLabel.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace quadrel {
namespace {

// Everything that enter and leave touch, in a form that compares and prints.
struct TLook {
  QString Font;
  bool OwnFont;
  QPalette Palette;
  bool OwnPalette;
  bool AutoFill;
  Qt::CursorShape Cursor;
  bool OwnCursor;

  explicit TLook(const QWidget &W)
      : Font(W.font().toString()), OwnFont(W.testAttribute(Qt::WA_SetFont)), Palette(W.palette()),
        OwnPalette(W.testAttribute(Qt::WA_SetPalette)), AutoFill(W.autoFillBackground()),
        Cursor(W.cursor().shape()), OwnCursor(W.testAttribute(Qt::WA_SetCursor)) {}
  friend bool operator==(const TLook &, const TLook &) = default;
  friend void PrintTo(const TLook &L, std::ostream *Out) {
    *Out << "font " << L.Font.toStdString() << (L.OwnFont ? " (own)" : " (inherited)")
         << ", window " << L.Palette.color(QPalette::Window).name().toStdString()
         << (L.OwnPalette ? " (own)" : " (inherited)") << ", autofill " << L.AutoFill << ", cursor "
         << L.Cursor << (L.OwnCursor ? " (own)" : " (inherited)");
  }
};

class HyperLabelTest : public testing::Test {
protected:
  void SetUp() override {
    Window.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
    Window.resize(300, 100);
    Label = MakeLabel();
    PreviousOpener = THyperLabel::SetUrlOpener([this](const QUrl &Url) {
      Events.append(QStringLiteral("open"));
      Opened.append(Url);
      return true;
    });
  }
  void TearDown() override { THyperLabel::SetUrlOpener(PreviousOpener); }

  THyperLabel *MakeLabel() {
    auto *Made = new THyperLabel(QStringLiteral("了解定做软件"), &Window);
    Made->setGeometry(10, 10, 120, 30);
    QFont Hover(QStringLiteral("Noto Serif CJK SC"));
    Hover.setPixelSize(19);
    Hover.setUnderline(true);
    Made->SetHoverFont(Hover);
    Made->SetHoverFontColor(Qt::blue);
    Made->SetHoverColor(QColor(0x12, 0x34, 0x56));
    Made->SetOnClick([this](THyperLabel *) { Events.append(QStringLiteral("click")); });
    Made->SetOnMouseEnter([this](THyperLabel *Sender) {
      Events.append(QStringLiteral("enter"));
      SeenOnEnter = std::make_unique<TLook>(*Sender);
    });
    Made->SetOnMouseLeave([this](THyperLabel *Sender) {
      Events.append(QStringLiteral("leave"));
      SeenOnLeave = std::make_unique<TLook>(*Sender);
    });
    return Made;
  }

  void Enter() {
    QEnterEvent Event(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QCoreApplication::sendEvent(Label, &Event);
  }
  void Leave() {
    QEvent Event(QEvent::Leave);
    QCoreApplication::sendEvent(Label, &Event);
  }
  static void Mouse(QWidget *Target, QEvent::Type Type, QPoint Pos,
                    Qt::MouseButton Button = Qt::LeftButton) {
    const Qt::MouseButtons Held = Type == QEvent::MouseButtonPress ? Button : Qt::NoButton;
    QMouseEvent Event(Type, Pos, Target->mapToGlobal(Pos), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Event);
  }
  void ClickLabel() {
    Mouse(Label, QEvent::MouseButtonPress, QPoint(5, 5));
    Mouse(Label, QEvent::MouseButtonRelease, QPoint(6, 6));
  }

  QWidget Window;
  THyperLabel *Label = nullptr;
  QStringList Events;
  QList<QUrl> Opened;
  std::unique_ptr<TLook> SeenOnEnter;
  std::unique_ptr<TLook> SeenOnLeave;
  THyperLabel::TUrlOpener PreviousOpener;
};

TEST_F(HyperLabelTest, EnterShowsTheHoverLookBeforeCallingTheHandler) {
  Enter();
  const TLook Now(*Label);
  EXPECT_EQ(Label->font().toString(), Label->HoverFont().toString());
  EXPECT_EQ(Label->palette().color(Label->foregroundRole()), QColor(Qt::blue));
  EXPECT_EQ(Label->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  EXPECT_TRUE(Label->autoFillBackground());
  EXPECT_EQ(Label->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Events, QStringList{"enter"});
  ASSERT_TRUE(SeenOnEnter);
  EXPECT_EQ(*SeenOnEnter, Now);
}

TEST_F(HyperLabelTest, LeaveRestoresTheLookExactly) {
  const struct {
    const char *Name;
    std::function<void(QWidget *)> Prepare;
  } Cases[] = {
      {"everything inherited", [](QWidget *) {}},
      {"own font, palette, background and cursor",
       [](QWidget *W) {
         QFont Own = W->font();
         Own.setBold(true);
         W->setFont(Own);
         QPalette Palette = W->palette();
         Palette.setColor(QPalette::Window, Qt::yellow);
         W->setPalette(Palette);
         W->setAutoFillBackground(true);
         W->setCursor(Qt::IBeamCursor);
       }},
      {"own arrow cursor", [](QWidget *W) { W->setCursor(Qt::ArrowCursor); }},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    delete Label;
    Label = MakeLabel();
    Case.Prepare(Label);
    const TLook Before(*Label);
    Enter();
    Leave();
    EXPECT_EQ(TLook(*Label), Before);
    EXPECT_EQ(Events, (QStringList{"enter", "leave"}));
    ASSERT_TRUE(SeenOnLeave);
    EXPECT_EQ(*SeenOnLeave, Before);
    Events.clear();
  }
}

TEST_F(HyperLabelTest, InheritedLookStaysInheritedAfterAHover) {
  Enter();
  Leave();
  QFont Bigger = Window.font();
  Bigger.setPointSize(20);
  Window.setFont(Bigger);
  QPalette Palette = Window.palette();
  Palette.setColor(QPalette::Window, Qt::green);
  Window.setPalette(Palette);
  EXPECT_EQ(Label->font().pointSize(), 20);
  EXPECT_EQ(Label->palette().color(QPalette::Window), QColor(Qt::green));
}

TEST_F(HyperLabelTest, LeaveInTheNormalLookDoesNothing) {
  const TLook Before(*Label);
  Leave();
  EXPECT_EQ(TLook(*Label), Before);
  Enter();
  Enter();
  Leave();
  Leave();
  EXPECT_EQ(TLook(*Label), Before);
  EXPECT_EQ(Events, (QStringList{"enter", "leave"}));
}

TEST_F(HyperLabelTest, ReleaseAfterAPressElsewhereIsNoClick) {
  const TLook Before(*Label);
  // Button pressed outside the label, released over it, pointer moved away.
  Mouse(&Window, QEvent::MouseButtonPress, QPoint(250, 80));
  Mouse(Label, QEvent::MouseButtonRelease, QPoint(5, 5));
  Leave();
  // Pressed on the label but released outside it, or with another button.
  Mouse(Label, QEvent::MouseButtonPress, QPoint(5, 5));
  Mouse(Label, QEvent::MouseButtonRelease, QPoint(200, 5));
  Mouse(Label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
  Mouse(Label, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton);
  EXPECT_TRUE(Events.isEmpty()) << Events.join(u' ').toStdString();
  EXPECT_EQ(TLook(*Label), Before);
}

TEST_F(HyperLabelTest, HoverFontAndColourChangesShowAtTheNextEnter) {
  Enter();
  const QString FirstFont = Label->font().toString();
  QFont Other = Label->HoverFont();
  Other.setItalic(true);
  Label->SetHoverFont(Other);
  Label->SetHoverColor(Qt::red);
  EXPECT_EQ(Label->font().toString(), FirstFont);
  EXPECT_EQ(Label->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  Leave();
  Enter();
  EXPECT_TRUE(Label->font().italic());
  EXPECT_EQ(Label->palette().color(QPalette::Window), QColor(Qt::red));
}

TEST_F(HyperLabelTest, UrlIgnoresChangesOfAsciiLetterCaseOnly) {
  const struct {
    QString Stored;
    QString Written;
    QString Expected;
  } Cases[] = {
      {"http://Example.org/A", "HTTP://EXAMPLE.ORG/a", "http://Example.org/A"},
      {"http://example.org/a", "http://example.org/b", "http://example.org/b"},
      {"mailto:a@b.c", "", ""},
      {"", "HTTP://x", "HTTP://x"},
      // The Kelvin sign folds to "k" in Unicode, but is no ASCII letter.
      {"http://x/k", u"http://x/\u212A"_qs, u"http://x/\u212A"_qs},
      {"http://x/ä", "http://x/Ä", "http://x/Ä"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE((Case.Stored + " <- " + Case.Written).toStdString());
    Label->SetURL(QStringLiteral("reset:"));
    Label->SetURL(Case.Stored);
    ASSERT_EQ(Label->URL().toStdString(), Case.Stored.toStdString());
    Label->SetURL(Case.Written);
    EXPECT_EQ(Label->URL().toStdString(), Case.Expected.toStdString());
    EXPECT_EQ(Label->text(), QStringLiteral("了解定做软件"));
    EXPECT_TRUE(Label->toolTip().isEmpty());
  }
}

TEST_F(HyperLabelTest, ClickRunsTheHandlerThenOpensTheLink) {
  const struct {
    QString Url;
    QUrl Expected;
  } Cases[] = {
      {"http://example.org/x", QUrl("http://example.org/x")},
      {"HTTP://EXAMPLE.ORG", QUrl("http://example.org")},
      {"https://example.org/a?b=c#d", QUrl("https://example.org/a?b=c#d")},
      {"mailto:someone@example.org", QUrl("mailto:someone@example.org")},
      {"", QUrl()},
      {"file:///opt/quadrel/about/index.html",
       QUrl::fromLocalFile("/opt/quadrel/about/index.html")},
      {"/opt/岚石 工具/about/index.html", QUrl::fromLocalFile("/opt/岚石 工具/about/index.html")},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Url.toStdString());
    Label->SetURL(QStringLiteral("reset:"));
    Label->SetURL(Case.Url);
    Events.clear();
    Opened.clear();
    ClickLabel();
    EXPECT_EQ(Events, (QStringList{"click", "open"}));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], Case.Expected) << Opened[0].toString().toStdString();
    EXPECT_EQ(Opened[0].isEmpty(), Case.Url.isEmpty());
  }
}

TEST_F(HyperLabelTest, ABareLabelLeadsToTheAboutPageAndKeepsItsOwnLook) {
  THyperLabel Bare(&Window);
  EXPECT_EQ(QUrl(Bare.URL()), AboutPageUrl());
  EXPECT_EQ(AboutPageUrl(), AboutPageUrl(QCoreApplication::applicationDirPath()));
  QFont Expected = Window.font();
  Expected.setUnderline(true);
  EXPECT_EQ(Bare.HoverFont().toString(), Expected.toString());
  EXPECT_EQ(Bare.HoverFontColor(), QColor(Qt::blue));
  EXPECT_EQ(Bare.HoverColor(), QGuiApplication::palette().color(QPalette::Button));
  EXPECT_EQ(Bare.HoverCursor(), Qt::PointingHandCursor);
  EXPECT_FALSE(Bare.testAttribute(Qt::WA_SetFont));
  EXPECT_FALSE(Bare.testAttribute(Qt::WA_SetPalette));
  EXPECT_FALSE(Bare.testAttribute(Qt::WA_SetCursor));

  Bare.setGeometry(0, 0, 50, 20);
  Mouse(&Bare, QEvent::MouseButtonPress, QPoint(5, 5));
  Mouse(&Bare, QEvent::MouseButtonRelease, QPoint(5, 5));
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0], AboutPageUrl());
}

TEST_F(HyperLabelTest, HoverAlwaysShowsThePointingHand) {
  Label->SetHoverCursor(Qt::CrossCursor);
  EXPECT_EQ(Label->HoverCursor(), Qt::CrossCursor);
  Enter();
  EXPECT_EQ(Label->cursor().shape(), Qt::PointingHandCursor);
}

TEST(AboutPage, BesideTheProgramFirstThenTheInstalledShareFolder) {
  QTemporaryDir Root;
  ASSERT_TRUE(Root.isValid());
  const struct {
    const char *Name;
    QStringList Made;
    QString Expected;
  } Cases[] = {
      {"build folder, with an installed copy too",
       {"bin/about/index.html", "share/quadrel/about/index.html"},
       "bin/about/index.html"},
      {"installed", {"share/quadrel/about/index.html"}, "share/quadrel/about/index.html"},
      {"about folder without its page",
       {"bin/about/", "share/quadrel/about/index.html"},
       "share/quadrel/about/index.html"},
      {"nothing shipped", {}, "share/quadrel/about/index.html"},
  };
  int Number = 0;
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A prefix with a space and CJK letters, as a user's own install may have.
    const QString Prefix = Root.filePath(u"%1/岚石 工具"_qs.arg(++Number));
    for (const QString &Path : Case.Made) {
      if (Path.endsWith(u'/')) {
        ASSERT_TRUE(QDir().mkpath(Prefix + u'/' + Path));
        continue;
      }
      ASSERT_TRUE(QDir().mkpath(QFileInfo(Prefix + u'/' + Path).path()));
      QFile Page(Prefix + u'/' + Path);
      ASSERT_TRUE(Page.open(QIODevice::WriteOnly));
    }
    const QUrl Url = AboutPageUrl(Prefix + QStringLiteral("/bin"));
    EXPECT_TRUE(Url.isLocalFile()) << Url.toString().toStdString();
    EXPECT_EQ(Url.toLocalFile().toStdString(), (Prefix + u'/' + Case.Expected).toStdString());
  }
}

TEST(HyperLabelOpener, SwappingReturnsTheOpenerInUse) {
  int Calls = 0;
  const THyperLabel::TUrlOpener Default =
      THyperLabel::SetUrlOpener([&Calls](const QUrl &) { return ++Calls > 0; });
  ASSERT_TRUE(Default);
  const THyperLabel::TUrlOpener Counting = THyperLabel::SetUrlOpener(Default);
  ASSERT_TRUE(Counting);
  EXPECT_TRUE(Counting(QUrl()));
  EXPECT_EQ(Calls, 1);
}

} // namespace
} // namespace quadrel
