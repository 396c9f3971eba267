// The shell's smaller pieces: the Help boxes' texts, the ring illustration, the
// restored window's geometry, the Qt prompter answered by clicks and keys, and
// the Qt scheduler.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/identity.h"
#include "app/core/palette.h"
#include "app/core/release_check.h"
#include "app/ui/export/coming_soon.h"
#include "app/ui/shell/help_boxes.h"
#include "app/ui/shell/launch_fade.h"
#include "app/ui/shell/qt_services.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/modal_util.h"

namespace pivotta {
namespace {

using testing::with_modal;

// ---------------------------------------------------------------- help boxes

const HowtoTopic& topic_titled(std::string_view title) {
  // The reference handed back points into the range howto() gives, so that storage has to outlive
  // this call.
  for (const HowtoTopic& t : howto()) {
    if (t.title == title) return t;
  }
  // A topic renamed in the menu ends the test here, as there is no topic to return a reference to.
  throw std::logic_error("no such topic");
}

TEST(HelpBoxes, AHowToTopicIsItsEscapedTitleStepsLinkAndClosingLine) {
  constexpr std::string_view steps[] = {"Tick <this> & that", "It's \"done\""};
  const HowtoTopic topic{"Odd & <new>", steps, HowtoLink{"Site's page", "https://x.example/?a=1&b=2"}};
  // The whole string is compared, so the order of the parts and each style is pinned as well as
  // the escaping. The title, the steps and the link's text are escaped, and so is the address: its
  // & becomes &amp; inside href.
  EXPECT_EQ(howto_html(topic),
            "<b>Odd &amp; &lt;new&gt;</b><ol style='margin-left:-20px'>"
            "<li style='margin-bottom:6px'>Tick &lt;this&gt; &amp; that</li>"
            "<li style='margin-bottom:6px'>It&#x27;s &quot;done&quot;</li></ol>"
            "<p><a style='color:#5B9BD5' href='https://x.example/?a=1&amp;b=2'>Site&#x27;s page</a></p>"
            "<span style='color:#9AA4A6'>The manual and the Quick Start have the details; hover over a button for "
            "a short tip.</span>");
  // The box's title is no HTML, so & and < stay as they are here, unlike in the body above.
  EXPECT_EQ(howto_title(topic), "How do I... odd & <new>");
}

TEST(HelpBoxes, TheTopicsOfTheMenuAsTheyShow) {
  const HowtoTopic& pano = topic_titled("Shoot a panorama or HDRI");
  // The whole topic title goes to lower case, not just its first letter: "HDRI" ends as "hdri".
  EXPECT_EQ(howto_title(pano), "How do I... shoot a panorama or hdri");
  EXPECT_EQ(howto_title(topic_titled("Store and use positions (P1-P6)")), "How do I... store and use positions (p1-p6)");
  // Placeholders in angle brackets show as written; no link, no empty paragraph.
  const std::string pano_html = howto_html(pano);
  EXPECT_NE(pano_html.find("&lt;session&gt;"), std::string::npos) << pano_html;
  EXPECT_EQ(pano_html.find("<p>"), std::string::npos);
  EXPECT_NE(pano_html.find("</ol><span"), std::string::npos);
  const std::string tether = howto_html(topic_titled("Connect a camera (tethering)"));
  // DCC_DOWNLOAD_URL is put in unescaped here while howto_html escapes its addresses, so this
  // matches only as long as the address holds no character that escaping changes.
  EXPECT_NE(tether.find("<p><a style='color:#5B9BD5' href='" + std::string(DCC_DOWNLOAD_URL) +
                        "'>digiCamControl on SourceForge</a></p>"),
            std::string::npos);
  int linked = 0;
  // Each comparison adds 0 or 1. A topic that gains or loses its link changes the total below, the
  // tethering topic being one of the two.
  for (const HowtoTopic& t : howto()) linked += howto_html(t).find("<p><a ") != std::string::npos;
  EXPECT_EQ(linked, 2);
}

TEST(HelpBoxes, TheAboutBoxNamesTheToolItsMakerAndItsPages) {
  const std::string html = about_html();
  // rfind with position 0 can match at the very start only, so this is a prefix test: nothing may
  // come before the link style.
  EXPECT_EQ(html.rfind(std::string(LINK_STYLE) + "<b>Pivotta</b> v1.2.0<br><br>Motion-controlled image capture", 0), 0u);
  EXPECT_NE(html.find("<a href='https://orvane.com/tools/pivotta'>orvane.com/tools/pivotta</a> &nbsp;&middot;&nbsp; "
                      "more tools: <a href='https://orvane.com/tools'>orvane.com/tools</a>"),
            std::string::npos);
  EXPECT_NE(html.find("<br><br>This tool is not made or endorsed by daderuvid, but is an example of what's possible "
                      "with the daderuvid SDK."),
            std::string::npos);
  EXPECT_EQ(about_title(), "About Pivotta");
}

TEST(HelpBoxes, TheAboutBoxWrapsAt560PixelsWithATallOkAndNoFocusOnItsLinks) {
  const bool shown = with_modal<QMessageBox>([] { show_about(nullptr); }, [](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "About Pivotta");
    // Qt gives the text label of a message box this object name. The ASSERT after it leaves only
    // this lambda, not the test, and keeps the lines below from using a null label.
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->width(), 560);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(label->textInteractionFlags(), Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(label->openExternalLinks());
    // Fatal, since front() on an empty list is undefined.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_GE(box->buttons().front()->height(), 30);
    EXPECT_EQ(box->buttons().front()->focusPolicy(), Qt::TabFocus);
    testing::grab(box, "about_box");
  });
  // The checks above run only once a box has come up; without this line a box that never opened
  // would pass.
  EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------- ring illustration

void expect_rect(const QRectF& got, const QRectF& want) {
  // Coordinates such as 57.6 or 232.2 have no exact binary form, so the rectangles are compared
  // within a tiny tolerance instead of for equality.
  EXPECT_NEAR(got.x(), want.x(), 1e-9);
  EXPECT_NEAR(got.y(), want.y(), 1e-9);
  EXPECT_NEAR(got.width(), want.width(), 1e-9);
  EXPECT_NEAR(got.height(), want.height(), 1e-9);
}

TEST(RingArt, TheShapesAtThreeHundredSquareInPaintOrder) {
  using Kind = ArtShape::Kind;
  // The index is the paint order, later shapes covering earlier ones: 0 the ground, 1 to 16 the
  // far cameras, 17 the plate, 18 the object, 19 to 34 the near cameras, 35 the caption. The
  // expected numbers fit a main ring centred on (150, 174) with radii 114 and 48; camera 0, an 18
  // by 12 box at its right end, starts at 150 + 114 - 9 = 255 and 174 - 6 = 168.
  const std::vector<ArtShape> s = ring_art_shapes(300, 300);
  // Ground, 16 far cameras, plate, object, 16 near cameras, caption.
  ASSERT_EQ(s.size(), 36u);
  EXPECT_EQ(s[0].kind, Kind::fill);
  expect_rect(s[0].rect, {0, 0, 300, 300});
  EXPECT_EQ(s[0].brush, C_BLACK);
  // Far side: main ring's camera 0 first, the upper ring's after its eight.
  EXPECT_EQ(s[1].brush, C_TEXT_DIM);
  EXPECT_EQ(s[1].alpha, 127);
  expect_rect(s[1].rect, {255, 168, 18, 12});
  EXPECT_EQ(s[9].alpha, 85);
  // The upper ring has 0.8 of the main ring's radii, 91.2 and 38.4, about (150, 102): its camera 0
  // starts at 150 + 91.2 - 9 = 232.2.
  expect_rect(s[9].rect, {232.2, 96, 18, 12});
  // The upper ring's camera 12 is the fifth of its far ones (0, 9, 10, 11, 12).
  expect_rect(s[13].rect, {141, 57.6, 18, 12});
  EXPECT_EQ(s[17].kind, Kind::ellipse);
  // Written as centre minus radius and twice the radius: the plate is centred on (150, 192) with
  // 0.55 of the main ring's radii, 62.7 and 26.4.
  expect_rect(s[17].rect, {150 - 62.7, 192 - 26.4, 125.4, 52.8});
  EXPECT_EQ(s[17].pen, C_TEAL_RULE);
  EXPECT_EQ(s[17].pen_width, 2.0);
  EXPECT_EQ(s[17].brush, C_SURFACE);
  EXPECT_EQ(s[18].kind, Kind::rounded_rect);
  expect_rect(s[18].rect, {132, 108, 36, 78});
  EXPECT_EQ(s[18].brush, C_TEAL);
  EXPECT_EQ(s[18].radius, 8.0);
  // Near side: main ring's cameras 1..8 (4 is the fourth), camera 8 among them.
  EXPECT_EQ(s[22].brush, C_TEAL_LT);
  EXPECT_EQ(s[22].alpha, 255);
  // Near cameras start at index 19 with camera 1, so camera 4 is at 22. It is a quarter turn from
  // camera 0, at the ring's lowest point: 174 + 48 - 6 = 216.
  expect_rect(s[22].rect, {141, 216, 18, 12});
  // Camera 8 is level with camera 0 at the other end of the ring, yet counts as near while camera
  // 0 counts as far. This settles which side each of the two belongs to.
  expect_rect(s[26].rect, {150 - 114 - 9, 174 - 6, 18, 12});
  // The upper ring is fainter than the main one on both sides, 170 against 255 near and 85 against
  // 127 far; the far side has half the near side's opacity, rounded down.
  EXPECT_EQ(s[27].alpha, 170);
  // The end iterator is exclusive, so this covers indices 1 to 16, the far cameras.
  for (const ArtShape& cam : std::vector<ArtShape>(s.begin() + 1, s.begin() + 17)) EXPECT_EQ(cam.radius, 3.0);
  EXPECT_EQ(s[35].kind, Kind::caption);
  expect_rect(s[35].rect, {0, 270, 300, 24});
  EXPECT_EQ(s[35].pen, C_TEXT_DIM);
}

TEST(RingArt, StretchesWithItsWidgetAndPaintsWhatItPlans) {
  const std::vector<ArtShape> wide = ring_art_shapes(600, 300);
  // Twice the width at the same height doubles the object's width from 36 to 72 and keeps it
  // centred, 300 - 36 = 264, while its top and height stay at 108 and 78.
  expect_rect(wide[18].rect, {264, 108, 72, 78});
  ComingSoonPanel panel;
  panel.resize(1100, 520);
  panel.show();
  auto* art = panel.findChild<RingArt*>();
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(art->minimumSize(), QSize(300, 300));
  EXPECT_EQ(art->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  testing::grab(&panel, "coming_soon");
  // Resized only after the panel's own grab, which therefore shows the art as laid out. At 300 by
  // 300 the pixels below can be read off the shapes of the test before.
  art->resize(300, 300);
  const QImage image = testing::grab(art, "ring_art");
  EXPECT_EQ(testing::colour_at(image, 3, 3), testing::hex(qcolor(C_BLACK)));
  EXPECT_EQ(testing::colour_at(image, 140, 120), testing::hex(qcolor(C_TEAL)));  // the object
  // This point is 50 left of and 8 below the plate's centre, inside the ellipse and clear of the
  // object, which begins at x = 132.
  EXPECT_EQ(testing::colour_at(image, 100, 200), testing::hex(qcolor(C_SURFACE)));  // the plate
}

// ---------------------------------------------------------------- window geometry

TEST(NormalGeometry, CentredAcrossNearTheTopAndNeverSmallerThanTheMinimum) {
  const struct {
    const char* name;
    std::optional<QRect> available;
    QSize hint;
    QSize minimum;
    std::optional<QRect> want;
  } cases[] = {
      {"full HD", QRect(0, 0, 1920, 1040), {1000, 700}, {1100, 700}, QRect(380, 36, 1160, 880)},
      {"moved area", QRect(100, 40, 1920, 1040), {1000, 700}, {1100, 700}, QRect(480, 76, 1160, 880)},
      {"large hint", QRect(0, 0, 1920, 1040), {1300, 900}, {1100, 900}, QRect(310, 36, 1300, 930)},
      {"narrow screen", QRect(10, 0, 1100, 800), {1000, 700}, {1100, 700}, QRect(10, 36, 1100, 720)},
      {"narrower than the minimum", QRect(0, 0, 1000, 700), {1000, 500}, {1100, 500}, QRect(0, 36, 1100, 620)},
      {"no screen", std::nullopt, {1000, 700}, {1100, 700}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In full HD the window is 1160 by 880, its left edge at (1920 - 1160) / 2 = 380 and its top
    // 36 below the area's. A larger hint widens it, and a low screen leaves 80 of its height free:
    // 800 - 80 = 720. With 1000 across and a minimum of 1100, centring would give -50, so the left
    // edge stays at the area's 0 and the window runs past the right.
    EXPECT_EQ(normal_geometry(c.available, c.hint, c.minimum), c.want);
  }
}

// ---------------------------------------------------------------- prompter

TEST(QtPrompter, AskIsOkCancelWithOkTheDefaultAndPlainText) {
  QtPrompter prompter;
  const struct {
    const char* name;
    int key;
    bool want;
  } cases[] = {{"Enter", Qt::Key_Return, true}, {"Esc", Qt::Key_Escape, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the wrong answer, so a case passes only if ask really returned the wanted one.
    bool answer = !c.want;
    const bool shown = with_modal<QMessageBox>(
        [&] { answer = prompter.ask("Link as one rig", "<b>Head</b> & slider?"); },
        [&](QMessageBox* box) {
          EXPECT_EQ(box->windowTitle(), "Link as one rig");
          EXPECT_EQ(box->text(), "<b>Head</b> & slider?");
          // text() gives the same string in either format; it is this that makes the tags show as
          // typed.
          EXPECT_EQ(box->textFormat(), Qt::PlainText);
          EXPECT_EQ(box->icon(), QMessageBox::Question);
          EXPECT_EQ(box->buttons().size(), 2);
          for (QAbstractButton* b : box->buttons()) EXPECT_GE(b->height(), 30);
          // Grabbed before the key below closes the box, and in one of the two cases only.
          if (c.key == Qt::Key_Return) testing::grab(box, "ask_box");
          QTest::keyClick(box, static_cast<Qt::Key>(c.key));
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, c.want);
  }
}

TEST(QtPrompter, ChooseGivesThePositionOfTheButtonOrNoneForCancel) {
  QtPrompter prompter;
  const std::vector<std::string> abc = {"A", "B", "C"};
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string click;  // empty: Esc
    std::optional<std::size_t> want;
  } cases[] = {
      {"B", abc, "B", 1},
      {"A", abc, "A", 0},
      {"Cancel", abc, "Cancel", std::nullopt},
      {"Esc", abc, "", std::nullopt},
      {"no options", {}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither a valid position among three options nor empty, so a choose that never returned
    // cannot pass for any case.
    std::optional<std::size_t> answer = 7;
    const bool shown = with_modal<QMessageBox>([&] { answer = prompter.choose("Use as", "Which head?", c.options); },
                                               [&](QMessageBox* box) {
                                                 EXPECT_EQ(box->textFormat(), Qt::PlainText);
                                                 // One more than the options, for Cancel; with no
                                                 // options Cancel stands alone.
                                                 EXPECT_EQ(box->buttons().size(),
                                                           static_cast<qsizetype>(c.options.size() + 1));
                                                 EXPECT_EQ(box->defaultButton(), nullptr);
                                                 if (c.click.empty()) {
                                                   QTest::keyClick(box, Qt::Key_Escape);
                                                   // Without this return the loop would look for a
                                                   // button with an empty text and report a failure.
                                                   return;
                                                 }
                                                 for (QAbstractButton* b : box->buttons()) {
                                                   if (b->text() == QString::fromStdString(c.click)) {
                                                     QTest::mouseClick(b, Qt::LeftButton);
                                                     // The click has answered the box, so its other
                                                     // buttons are left alone.
                                                     return;
                                                   }
                                                 }
                                                 ADD_FAILURE() << "no button " << c.click;
                                               });
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, c.want);
  }
}

// ---------------------------------------------------------------- scheduler

TEST(QtScheduler, CallsRunOnTheEventLoopInOrderAndDieWithTheScheduler) {
  // Declared before the scheduler because the queued calls hold a reference to it.
  std::vector<std::string> ran;
  auto scheduler = std::make_unique<QtScheduler>();
  scheduler->after(0.0, [&] { ran.push_back("a"); });
  // Queued between a and b on purpose: b has to run although the call before it had a negative
  // delay and threw.
  scheduler->after(-1.0, [&] { throw std::runtime_error("kept out of Qt"); });
  scheduler->after(0.0, [&] { ran.push_back("b"); });
  scheduler->after(3600.0, [&] { ran.push_back("late"); });
  // Even with no delay, after() only queues: nothing runs until the event loop turns.
  EXPECT_TRUE(ran.empty());
  // The program's own scheduler runs on Qt's real timers: real by nature.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  scheduler.reset();  // the call an hour away never runs

  QtScheduler ticking;
  int ticks = 0;
  const std::unique_ptr<Ticker> ticker = ticking.every(0.0, [&] { ++ticks; });
  EXPECT_TRUE(ticker->active());
  // Three ticks rather than one show that the call repeats.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));  // the real timers again
  ticker->stop();
  EXPECT_FALSE(ticker->active());
  const int stopped_at = ticks;
  // Gives a tick still pending after stop() its chance to run, so the equal count below means
  // something.
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, stopped_at);
}

}  // namespace
}  // namespace pivotta
