// The time field: what it shows in each mode, what typed text it takes, the
// clock-mode steps with the cursor kept in its part, and a mode switch that
// signals nothing.
#include "app/ui/motion/time_spin.h"

#include <type_traits>

#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/app/keyframes/case_file.h"
#include "tests/app/ui/grab_util.h"

namespace pivotta {
namespace {

static_assert(std::is_base_of_v<NoScrollDoubleSpinBox, TimeSpin>, "the time field is wheel-proof");

// The case file is read on the first call and kept for the rest of the process, so the row
// references the loops hold stay valid. Rows are plain arrays read by position, and the order of
// their columns is part of the contract with the tests.
const Json& cases() {
  static const Json c = testing::load_cases("time_spin.json");
  return c;
}

// The spin box's own accessor for its line edit is protected, so the edit is found as a child
// widget. The pointer belongs to the spin box and must not outlive it.
QLineEdit* edit_of(TimeSpin& spin) {
  return spin.findChild<QLineEdit*>();
}

// As the MOTION tab builds its shoot time field.
struct Field {
  TimeSpin spin;
  explicit Field(bool clock = true) : spin(clock) {
    // 259200 seconds are 72 hours (72 * 3600), which the clock mode shows as "72:00:00".
    spin.setRange(0.0, 259200.0);
    spin.setSingleStep(1.0);
  }
};

// Turns a state named in the case file into Qt's value; a name other than the two tested here
// counts as Invalid.
QValidator::State state_of(const std::string& name) {
  if (name == "Acceptable") return QValidator::Acceptable;
  if (name == "Intermediate") return QValidator::Intermediate;
  return QValidator::Invalid;
}

TEST(TimeSpin, BuiltWithOneDecimalAndNoKeyboardTracking) {
  TimeSpin clock;
  EXPECT_TRUE(clock.clock());
  EXPECT_EQ(clock.decimals(), 1);
  // With tracking off, typing emits no valueChanged until the text is committed, which the typing
  // tests below build on.
  EXPECT_FALSE(clock.keyboardTracking());
  TimeSpin plain(false);
  EXPECT_FALSE(plain.clock());
}

TEST(TimeSpin, ValidateRefusesForeignCharactersAndAcceptsTimesInsideTheRange) {
  Field f;
  for (const Json& row : cases()["validate"]) {
    const QString before = QString::fromStdString(row[0].get<std::string>());
    QString text = before;
    // validate() takes the text and the cursor by reference and could rewrite both. A position
    // other than 0 shows that neither is touched.
    int pos = 2;
    EXPECT_EQ(f.spin.validate(text, pos), state_of(row[1])) << '"' << row[0].get<std::string>() << '"';
    EXPECT_EQ(text, before);
    EXPECT_EQ(pos, 2);
  }
  // The range's ends belong to it, in plain mode as well.
  Field plain(false);
  // "0:10" reads as 10 seconds, exactly the lower end. "9.9" lies below it but stays Intermediate,
  // because an Invalid answer would make the line edit refuse the keystroke while a number is
  // still being typed.
  plain.spin.setRange(10.0, 20.0);
  QString text = "0:10";
  int pos = 0;
  EXPECT_EQ(plain.spin.validate(text, pos), QValidator::Acceptable);
  text = "9.9";
  EXPECT_EQ(plain.spin.validate(text, pos), QValidator::Intermediate);
}

TEST(TimeSpin, ClockStepsMoveThePartUnderTheCursorAndKeepTheCursorThere) {
  // A row holds the start value, the cursor, the number of steps, then the expected value, text
  // and cursor.
  for (const Json& row : cases()["step"]) {
    Field f;
    f.spin.setValue(row[0].get<double>());
    QLineEdit* edit = edit_of(f.spin);
    edit->setCursorPosition(row[1].get<int>());
    // The spy is made after setValue, so it counts the step's signal alone.
    QSignalSpy changed(&f.spin, qOverload<double>(&QDoubleSpinBox::valueChanged));
    f.spin.stepBy(row[2].get<int>());
    SCOPED_TRACE(edit->text().toStdString() + " from cursor " + std::to_string(row[1].get<int>()));
    EXPECT_EQ(f.spin.value(), row[3].get<double>());
    EXPECT_EQ(edit->text().toStdString(), row[4].get<std::string>());
    EXPECT_EQ(edit->cursorPosition(), row[5].get<int>());
    // A step that leaves the value where it was must emit nothing; any other step emits once, not
    // once per unit stepped.
    EXPECT_EQ(changed.count(), row[0] == row[3] ? 0 : 1);
  }
}

TEST(TimeSpin, ArrowAndPageKeysStepTheHoursUnderTheCursor) {
  Field f;
  // 3723 is 1:02:03, and cursor 0 lies in the hours. Up adds 3600 for 7323; Page Up is ten steps,
  // 7323 + 36000 = 43323.
  f.spin.setValue(3723.0);
  f.spin.show();
  QLineEdit* edit = edit_of(f.spin);
  edit->setCursorPosition(0);
  QTest::keyClick(&f.spin, Qt::Key_Up);
  EXPECT_EQ(f.spin.value(), 7323.0);
  EXPECT_EQ(edit->text(), "2:02:03");
  QTest::keyClick(&f.spin, Qt::Key_PageUp);
  EXPECT_EQ(f.spin.value(), 43323.0);
  EXPECT_EQ(edit->text(), "12:02:03");
  // The hours grew from one digit to two, so the cursor moves from 0 to 1 and still stands one
  // place before the colon.
  EXPECT_EQ(edit->cursorPosition(), 1);
}

// A step starts from the committed value: text typed but not committed is
// replaced, and a text of one colon steps seconds.
TEST(TimeSpin, AStepWhileTypingStartsFromTheCommittedValue) {
  Field f;
  f.spin.setValue(300.0);
  f.spin.show();
  QLineEdit* edit = edit_of(f.spin);
  // Selecting first makes the typed text replace the old one instead of being inserted into it.
  f.spin.selectAll();
  QTest::keyClicks(&f.spin, "5:00");
  ASSERT_EQ(edit->text(), "5:00");
  EXPECT_EQ(f.spin.value(), 300.0);
  edit->setCursorPosition(0);
  f.spin.stepBy(1);
  EXPECT_EQ(f.spin.value(), 301.0);
  EXPECT_EQ(edit->text(), "0:05:01");
  // The typed "5:00" had the cursor four places from its right end; in the seven characters of
  // "0:05:01" that same distance is position 3.
  EXPECT_EQ(edit->cursorPosition(), 3);
}

TEST(TimeSpin, TypedTextBecomesTheValueOnlyWhenCommitted) {
  Field f(false);
  f.spin.setValue(12.0);
  f.spin.show();
  QSignalSpy changed(&f.spin, qOverload<double>(&QDoubleSpinBox::valueChanged));
  QLineEdit* edit = edit_of(f.spin);
  f.spin.selectAll();
  QTest::keyClicks(&f.spin, "1:30");
  EXPECT_EQ(changed.count(), 0);
  QTest::keyClick(&f.spin, Qt::Key_Return);
  EXPECT_EQ(f.spin.value(), 90.0);
  // "1:30" is taken as 90 seconds and redrawn in the plain form, with one decimal.
  EXPECT_EQ(edit->text(), "90.0");
  ASSERT_EQ(changed.count(), 1);
  // A text that is no time is kept out, and the value stays.
  f.spin.selectAll();
  QTest::keyClicks(&f.spin, "3 mo");
  QTest::keyClick(&f.spin, Qt::Key_Return);
  EXPECT_EQ(f.spin.value(), 90.0);
  EXPECT_EQ(edit->text(), "90.0");
  EXPECT_EQ(changed.count(), 1);
  // Refused characters never reach the field.
  f.spin.selectAll();
  QTest::keyClicks(&f.spin, "-7x");
  EXPECT_EQ(edit->text(), "7");
}

TEST(TimeSpin, PlainModeStepsByTheSingleStep) {
  Field f(false);
  f.spin.setValue(10.0);
  f.spin.stepBy(1);
  EXPECT_EQ(f.spin.value(), 11.0);
  f.spin.stepBy(-10);
  EXPECT_EQ(f.spin.value(), 1.0);
  // Ten steps down from 1.0 would give -9.0; the range stops the value at 0.0.
  f.spin.stepBy(-10);
  EXPECT_EQ(f.spin.value(), 0.0);
}

TEST(TimeSpin, TextFromValueInBothModesWhateverTheLocale) {
  const QLocale before;
  // German writes a decimal comma and groups thousands with dots, so text that followed the locale
  // would differ here. The default is set before the fields are built because a widget takes its
  // locale at construction.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TimeSpin plain(false);
  EXPECT_EQ(plain.textFromValue(12.5), "12.5");
  EXPECT_EQ(plain.textFromValue(0.0), "0.0");
  // 1234.25 is exact in binary, so this is a true tie between .2 and .3, and the text ends in .2.
  EXPECT_EQ(plain.textFromValue(1234.25), "1234.2");
  EXPECT_EQ(plain.textFromValue(123456.0), "123456.0");
  TimeSpin clock;
  // 3723.5 is 3600 + 2 * 60 + 3.5. The tenths appear here, while the whole 300.0 below shows none.
  EXPECT_EQ(clock.textFromValue(3723.5), "1:02:03.5");
  EXPECT_EQ(clock.textFromValue(300.0), "0:05:00");
  // The default locale is shared by the whole process, so it is put back for the tests that run
  // later.
  QLocale::setDefault(before);
}

TEST(TimeSpin, ValueFromTextReadsEitherFormInEitherMode) {
  Field plain(false);
  plain.spin.setValue(42.0);
  EXPECT_EQ(plain.spin.valueFromText("0:01:30"), 90.0);
  EXPECT_EQ(plain.spin.valueFromText("2h"), 7200.0);
  // Unreadable text gives back the field's current value, here 42, not zero.
  EXPECT_EQ(plain.spin.valueFromText("nonsense"), 42.0);
  Field clock;
  clock.spin.setValue(7.0);
  EXPECT_EQ(clock.spin.valueFromText("12,5"), 12.5);
  // Mixing a unit letter with a colon is no time, so the current 7 comes back.
  EXPECT_EQ(clock.spin.valueFromText("1h:30"), 7.0);
}

TEST(TimeSpin, SwitchingTheModeRedrawsTheValueAndSignalsNothing) {
  Field f(false);
  f.spin.setValue(90.0);
  QLineEdit* edit = edit_of(f.spin);
  ASSERT_EQ(edit->text(), "90.0");
  QSignalSpy changed(&f.spin, qOverload<double>(&QDoubleSpinBox::valueChanged));
  QSignalSpy text_changed(&f.spin, &QDoubleSpinBox::textChanged);
  f.spin.set_clock(true);
  EXPECT_TRUE(f.spin.clock());
  EXPECT_EQ(edit->text(), "0:01:30");
  EXPECT_EQ(f.spin.value(), 90.0);
  f.spin.set_clock(true);  // already in force: nothing happens
  EXPECT_EQ(edit->text(), "0:01:30");
  f.spin.set_clock(false);
  EXPECT_EQ(edit->text(), "90.0");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(text_changed.count(), 0);
  // At the maximum the value ends where it was.
  f.spin.setValue(259200.0);
  // The setValue above did signal, so the spy is emptied before the switch is judged.
  changed.clear();
  f.spin.set_clock(true);
  EXPECT_EQ(f.spin.value(), 259200.0);
  EXPECT_EQ(edit->text(), "72:00:00");
  EXPECT_EQ(changed.count(), 0);
  // An owner's own block of the signals stays in force.
  f.spin.blockSignals(true);
  f.spin.set_clock(false);
  EXPECT_TRUE(f.spin.signalsBlocked());
}

TEST(TimeSpin, BothModesOnAGrab) {
  QWidget form;
  // Rows added to the layout become children of the form, which deletes them when it goes out of
  // scope.
  auto* layout = new QFormLayout(&form);
  auto* shoot = new TimeSpin(true);
  shoot->setRange(0.0, 259200.0);
  shoot->setValue(3723.5);
  auto* interval = new TimeSpin(true);
  interval->setRange(0.0, 86400.0);
  interval->setValue(5.0);
  auto* key_time = new TimeSpin(false);
  key_time->setRange(0.0, 259200.0);
  key_time->setValue(90.0);
  layout->addRow("SHOOT TIME", shoot);
  layout->addRow("INTERVAL", interval);
  layout->addRow("KEY TIME (s)", key_time);
  form.resize(320, form.sizeHint().height());
  form.show();
  const QImage image = testing::grab(&form, "time_spin_modes");
  EXPECT_EQ(edit_of(*shoot)->text(), "1:02:03.5");
  EXPECT_EQ(edit_of(*interval)->text(), "0:00:05");
  EXPECT_EQ(edit_of(*key_time)->text(), "90.0");
  // The widest text fits: the field is at least as wide as its maximum's text.
  const QFontMetrics fm(shoot->font());
  // The text measured carries a tenth as well, so a time just under the maximum also fits.
  EXPECT_GE(edit_of(*shoot)->width(), fm.horizontalAdvance("72:00:00.0"));
  EXPECT_FALSE(image.isNull());
}

}  // namespace
}  // namespace pivotta
