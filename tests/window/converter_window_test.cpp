// The converter window, driven through its real widgets offscreen; message boxes, the
// file dialog and the launcher are answered and recorded by fakes.

#include "core/conversion_settings.h"
#include "platform/data_exchange.h"
#include "platform/integer_text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/pixmap.h"
#include "platform/translation/qt_translation.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "tests/support/answering_file_dialog.h"
#include "tests/support/fakes.h"
#include "window/converter_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <set>

using namespace velmora;
using namespace velmora::res;
using velmora::test::AnsweringFileDialog;
using velmora::test::RecordingLauncher;
using velmora::test::RecordingMessageBox;

namespace {

// The controls that freshWindow checks for their enabled state and that Harness::idOf searches. A
// control missing here goes unchecked in the first and comes back as 0 from the second, so a new
// numbered control belongs in this table too.
constexpr int kNumbered[] = {
    kStartButton,         kExitButton,        kAboutButton,           kInputPathEdit,
    kBrowseButton,        kOutputPathEdit,    kIgnoreAviErrorsCheck,  kVideoOnlyCheck,
    kForceFrameRateCheck, kFrameRateList,     kClipVideoCheck,        kClipWidthEdit,
    kClipHeightEdit,      kAudioLayerList,    kAudioBitrateList,      kForceStereoCheck,
    kSystemKbitsEdit,     kSystemKbytesEdit,  kVideoCdCheck,          kParameterFileCheck,
    kParameterFileEdit,   kVbvBufferSizeEdit, kMotionSearchLevelEdit, kDefaultsButton};

// Expected texts are compared whole with what the message-box fake recorded, so a changed
// character or limit fails the tests. The rejection rows step one past each upper limit: 5001, 5
// and 1001.
const char* const kRangeClip = "請輸入介於 0 和 5000 之間的整數。";
const char* const kRangeMotion = "請輸入介於 0 和 4 之間的整數。";
const char* const kRangeVbv = "請輸入介於 0 和 1000 之間的整數。";
// The kbit/s field is read as signed, the vbv size as unsigned. That is why "-1" in the vbv field
// must give the text about the minus sign and not the one about the range 0 to 1000.
const char* const kNotSigned = "請輸入一個整數（-2147483648 到 2147483647）。";
const char* const kNotUnsigned = "請輸入一個不帶負號的整數（0 到 4294967295）。";
// Shown when Start runs with an empty input path. enterKey uses it as the sign that Start was
// pressed.
const char* const kInputMissing = "您必須先指定要輸入的 AVI 檔案名稱。";

// One converter window, opened and active, with its fakes.
struct Harness {
    // The declaration order matters. Members are built from top to bottom, so the fakes exist
    // before the services and the window that are given them, and they are destroyed in reverse,
    // so the window goes first while its fakes are still there.
    RecordingMessageBox messageBox;
    AnsweringFileDialog fileDialog;
    RecordingLauncher launcher;
    Services services{messageBox, fileDialog};
    ConverterWindow window{services, launcher};

    // Qt reports a focus widget only while one of the program's windows is active, so the window
    // is activated here, before a test looks at the focus or sends keys.
    Harness() {
        window.Create();
        QApplication::setActiveWindow(window.m_hWnd);
        window.m_hWnd->activateWindow();
        // Runs the event loop until the activation has arrived or the wait times out. The result
        // is dropped on purpose: after a timeout the test goes on, and its own focus checks tell.
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window.m_hWnd);
    }

    // The id must belong to a control of the window, as the looked-up control is dereferenced
    // without a check.
    QWidget* item(int id) const { return window.GetDlgItem(id)->m_hWnd; }
    // The three casts below give null when the widget is of another class, so text() needs the id
    // of an edit, checked() that of a check box and items() that of a list.
    QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(item(id)); }
    QCheckBox* box(int id) const { return qobject_cast<QCheckBox*>(item(id)); }
    QComboBox* list(int id) const { return qobject_cast<QComboBox*>(item(id)); }
    QString text(int id) const { return edit(id)->text(); }
    bool checked(int id) const { return box(id)->isChecked(); }
    bool enabled(int id) const { return item(id)->isEnabled(); }

    // A click on a check box's mark, as the user gives it (ignored when disabled).
    void click(int id) const {
        // Five pixels from the left edge and halfway down hits the mark even if the box is wider
        // than its text. The point also lies inside the push buttons, so tests press Start,
        // Defaults and Browse through this method too.
        QTest::mouseClick(item(id), Qt::LeftButton, {}, QPoint(5, item(id)->height() / 2));
    }
    // Replaces an edit's text by typing, one key at a time.
    void type(int id, const QString& text) const {
        // With the old text selected, the first key replaces it and the others append, so the
        // field passes through each partial value. Typing 808 over 1200 gives 8, then 80, then
        // 808, and the window can react to all three.
        QLineEdit* field = edit(id);
        field->setFocus();
        field->selectAll();
        // keyClicks() with an empty string sends no key and would leave the old text in place, so
        // emptying a field takes a Backspace on the selection.
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }
    // Puts a text in one change, as a paste does.
    void paste(int id, const QString& text) const {
        // insert() replaces the selection with the whole text at once. Typed key by key, "+96"
        // would first leave a lone "+" in the field, which is a different case from the one meant.
        QLineEdit* field = edit(id);
        field->setFocus();
        field->selectAll();
        field->insert(text);
    }
    // Puts a text there without any notification: what a field holds when it is read.
    void put(int id, const QString& text) const {
        // The blocker silences the edit until the end of this method, so handlers tied to its text
        // do not run. An unreadable value can then stay in the field unnoticed until the window
        // reads it, where typing it would bring the message up early.
        const QSignalBlocker quiet(edit(id));
        edit(id)->setText(text);
    }
    // Chooses a list position with the arrow keys.
    void choose(int id, int position) const {
        // Each key moves the choice by one row, as a user does it, and also emits activated(),
        // which setCurrentIndex() does not. At most one of the two loops runs. The position must
        // be a row of the list, since the loops end only when it is reached.
        QComboBox* combo = list(id);
        combo->setFocus();
        while (combo->currentIndex() < position) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
        while (combo->currentIndex() > position) {
            QTest::keyClick(combo, Qt::Key_Up);
        }
    }
    QStringList items(int id) const {
        QStringList out;
        for (int i = 0; i < list(id)->count(); ++i) {
            out << list(id)->itemText(i);
        }
        return out;
    }
    // Returns 0 for a widget that is not in kNumbered, null included, so an unexpected focus shows
    // up as a 0 in the compared ids instead of a crash.
    int idOf(const QWidget* widget) const {
        for (int id : kNumbered) {
            if (item(id) == widget) {
                return id;
            }
        }
        return 0;
    }
};

// Records the title of the next modal dialog and closes it with a key. Flushed with
// processEvents when nothing modal opened, so it never leaks into a later step.
void closeNextModal(QStringList* titles, Qt::Key key = Qt::Key_Escape) {
    // An open modal dialog keeps the caller inside its own event loop, so the timer has to be set
    // before the step that opens it and then fires within that loop. It keeps only the pointer to
    // the titles, so the list must live until the timer has fired.
    QTimer::singleShot(0, [titles, key] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            *titles << modal->windowTitle();
            QTest::keyClick(modal, key);
        }
    });
}

// Records the entries of the next pop-up menu and closes it.
void readNextPopup(QStringList* entries) {
    // Set before the menu is opened, for the same reason as in closeNextModal; the list of entries
    // must likewise outlive the timer.
    QTimer::singleShot(0, [entries] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Separators are kept as "-" so that the number of entries can be compared with
            // GetMenuItemCount(), which counts them as well.
            for (const QAction* action : menu->actions()) {
                *entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            menu->close();
        }
    });
}

QStringList qlist(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts) {
        out << QString::fromUtf8(text);
    }
    return out;
}

// The audio bitrate list of each layer, in kbit/s.
const QStringList kLayerOneBitrates = qlist({"32", "64", "96", "128", "160", "192", "224", "256",
                                             "288", "320", "352", "384", "416", "448"});
const QStringList kLayerTwoBitrates = qlist(
    {"32", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "320", "384"});

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is no test itself; it fills the table for its partner, which then runs once for each row and
// builds a new Harness each time, so no row sees the clicks of another.
class ConverterWindowTest : public QObject {
    Q_OBJECT

private slots:
    void freshWindow();
    void dialogFontCoversEveryText();
    void layoutFollowsTemplate();
    void integerReading_data();
    void integerReading();
    void rejectionsStopTheReadInOrder_data();
    void rejectionsStopTheReadInOrder();
    void systemMenu();
    void tabOrder();
    void enterKey_data();
    void enterKey();
    void interlocks_data();
    void interlocks();
    void bitrateFieldsFollow_data();
    void bitrateFieldsFollow();
    void layerChangeRefillsBitrates();
    void layerChangeWithRejectedValue();
    void defaults();
    void browse();
    void start();
    void systemCommands_data();
    void systemCommands();
    void droppedFiles();
    void accessibleNames_data();
    void accessibleNames();
    void browseButtonShowsFocus();
    // Last: it changes Qt's texts for the rest of the run.
    void qtSpeaksTraditionalChinese();
};

void ConverterWindowTest::freshWindow() {
    Harness h;
    QCOMPARE(h.window.m_hWnd->windowTitle(), QString::fromUtf8("AVI 到 MPEG1 轉換器"));
    QVERIFY(h.messageBox.shown.empty());
    QVERIFY(h.launcher.launches.empty());
    // The controls below must match these settings, but they are checked as literal values, so a
    // changed default has to be changed here as well.
    QVERIFY(h.window.settings() == ConversionSettings{});

    QCOMPARE(h.text(kInputPathEdit), QString());
    QCOMPARE(h.text(kOutputPathEdit), QString());
    QCOMPARE(h.text(kSystemKbitsEdit), QStringLiteral("1200"));
    QCOMPARE(h.text(kSystemKbytesEdit), QStringLiteral("150"));
    QCOMPARE(h.text(kClipWidthEdit), QStringLiteral("0"));
    QCOMPARE(h.text(kClipHeightEdit), QStringLiteral("0"));
    QCOMPARE(h.text(kMotionSearchLevelEdit), QStringLiteral("0"));
    QCOMPARE(h.text(kVbvBufferSizeEdit), QStringLiteral("20"));
    QVERIFY(h.checked(kIgnoreAviErrorsCheck));
    for (int id : {kVideoOnlyCheck, kForceFrameRateCheck, kClipVideoCheck, kForceStereoCheck,
                   kVideoCdCheck, kParameterFileCheck}) {
        QVERIFY2(!h.checked(id), qPrintable(QString::number(id)));
    }
    QCOMPARE(h.list(kAudioLayerList)->currentText(), QStringLiteral("Layer II"));
    QCOMPARE(h.list(kAudioBitrateList)->currentText(), QStringLiteral("128"));
    // The list is filled but has no current row, so its text is empty; accessibleNames counts on
    // that for its "nothing selected" case.
    QCOMPARE(h.list(kFrameRateList)->currentIndex(), -1);
    QCOMPARE(h.items(kFrameRateList), qlist({"23.976", "24", "25", "29.97", "30"}));
    QCOMPARE(h.items(kAudioLayerList), qlist({"Layer I", "Layer II"}));
    QCOMPARE(h.items(kAudioBitrateList), kLayerTwoBitrates);

    // The loop compares in both directions: these must be disabled and each other control in
    // kNumbered enabled. tabOrder relies on the same set, because Tab passes over disabled
    // controls.
    const std::set<int> disabled{kForceFrameRateCheck, kFrameRateList, kClipWidthEdit,
                                 kClipHeightEdit, kParameterFileEdit};
    for (int id : kNumbered) {
        QVERIFY2(h.enabled(id) == (disabled.count(id) == 0), qPrintable(QString::number(id)));
    }
    QCOMPARE(h.idOf(QApplication::focusWidget()), kStartButton);
    QVERIFY(qobject_cast<QPushButton*>(h.item(kStartButton))->isDefault());
    QVERIFY(h.window.SendMessage(WM_QUERYDRAGICON) ==
            reinterpret_cast<LRESULT>(h.window.appIcon()));
    // Needed beside the comparison above, which two null icons would satisfy as well.
    QVERIFY(h.window.appIcon() != nullptr);
}

// Works on the dialog templates alone and opens no window. The text of the About entry in the
// system menu is checked against the face of both dialogs.
void ConverterWindowTest::dialogFontCoversEveryText() {
    // A character missing from the face would show as a box.
    for (int id : {kConverterDialog, kAboutDialog}) {
        const DialogTemplate* dialog = findDialogTemplate(id);
        QVERIFY(dialog != nullptr);
        const QFontMetrics metrics(dialogFont(*dialog));
        // The texts are passed with their sizes, so the conversion does not depend on a
        // terminating zero.
        QStringList texts{QString::fromUtf8(dialog->caption.data(),
                                            static_cast<qsizetype>(dialog->caption.size())),
                          QString::fromUtf8(loadString(kAboutMenuString).data())};
        for (const ControlTemplate& control : dialog->controls) {
            texts << QString::fromUtf8(control.text.data(),
                                       static_cast<qsizetype>(control.text.size()));
        }
        for (const QString& text : texts) {
            // Goes through whole code points. In UTF-16 a character beyond U+FFFF is two units,
            // and neither half could be looked up in the font alone.
            for (const char32_t c : text.toUcs4()) {
                // A line break splits a label and is never drawn, so the face needs no glyph for
                // it.
                if (c != U'\n') {
                    QVERIFY2(metrics.inFontUcs4(c), qPrintable(text));
                }
            }
        }
    }
}

// Template positions are in dialog units, which depend on the font. The test converts them with
// units taken from the same dialog font, so the expected pixels follow the face in use instead of
// being fixed numbers.
void ConverterWindowTest::layoutFollowsTemplate() {
    Harness h;
    const DialogTemplate* dialog = findDialogTemplate(kConverterDialog);
    const DialogBaseUnits units = dialogBaseUnits(dialogFont(*dialog));
    QCOMPARE(h.window.m_hWnd->size(),
             QSize(units.toPixelsX(dialog->cx), units.toPixelsY(dialog->cy)));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QVERIFY(h.window.m_hWnd->minimumSize() == h.window.m_hWnd->maximumSize());
    for (const ControlTemplate& control : dialog->controls) {
        // These controls share one placeholder instead of an id of their own, so GetDlgItem could
        // not tell them apart.
        if (control.id == kNoNumber) {
            continue;
        }
        const QRect placed = h.item(control.id)->geometry();
        const QString name = QString::number(control.id);
        QVERIFY2(placed.topLeft() == QPoint(units.toPixelsX(control.x), units.toPixelsY(control.y)),
                 qPrintable(name));
        // Lists take the height of their field; check boxes may grow to show their text.
        QVERIFY2(placed.width() >= units.toPixelsX(control.cx), qPrintable(name));
        if (control.windowClass != ControlClass::ComboBox) {
            QVERIFY2(placed.height() == units.toPixelsY(control.cy), qPrintable(name));
        }
    }
}

// The column asSigned is compared only where signedOk is true; rejected rows carry 0 as a filler.
// The limits are tried on both sides: 2147483647 passes both readings, 2147483648 only the
// unsigned one, 4294967295 is the last that passes there and 4294967296 fails both.
void ConverterWindowTest::integerReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("asSigned"); // -1 marks a rejection where noted below
    QTest::addColumn<bool>("signedOk");
    QTest::addColumn<bool>("unsignedOk");
    QTest::newRow("plain") << "42" << qint64{42} << true << true;
    QTest::newRow("blanks around") << " \t7 " << qint64{7} << true << true;
    QTest::newRow("plus sign") << "+8" << qint64{8} << true << true;
    QTest::newRow("leading zeros") << "007" << qint64{7} << true << true;
    QTest::newRow("minus") << "-5" << qint64{-5} << true << false;
    QTest::newRow("signed minimum") << "-2147483648" << qint64{-2147483648LL} << true << false;
    QTest::newRow("signed maximum") << "2147483647" << qint64{2147483647} << true << true;
    QTest::newRow("beyond signed") << "2147483648" << qint64{0} << false << true;
    QTest::newRow("unsigned maximum") << "4294967295" << qint64{0} << false << true;
    QTest::newRow("beyond 32 bits") << "4294967296" << qint64{0} << false << false;
    QTest::newRow("very long") << "99999999999999999999999" << qint64{0} << false << false;
    QTest::newRow("empty") << "" << qint64{0} << false << false;
    QTest::newRow("blank only") << "  " << qint64{0} << false << false;
    QTest::newRow("inner blank") << "1 2" << qint64{0} << false << false;
    QTest::newRow("two signs") << "+-1" << qint64{0} << false << false;
    QTest::newRow("sign after blank") << "- 1" << qint64{0} << false << false;
    QTest::newRow("letters") << "12ab" << qint64{0} << false << false;
    QTest::newRow("hex") << "0x10" << qint64{0} << false << false;
    // Only the ASCII digits count, although Unicode classes this character as a decimal digit too.
    QTest::newRow("full-width digit") << "１" << qint64{0} << false << false;
}

void ConverterWindowTest::integerReading() {
    QFETCH(QString, text);
    QFETCH(qint64, asSigned);
    QFETCH(bool, signedOk);
    QFETCH(bool, unsignedOk);
    const std::string utf8 = text.toStdString();
    const auto s = parseSigned32(utf8);
    QCOMPARE(s.has_value(), signedOk);
    // QCOMPARE returns from the test when it fails, so at this point signedOk also means that s
    // holds a value and may be dereferenced.
    if (signedOk) {
        QCOMPARE(qint64{*s}, asSigned);
    }
    // Of the unsigned reading only the acceptance is compared, not the number.
    QCOMPARE(parseUnsigned32(utf8).has_value(), unsignedOk);
}

// Each row breaks a different field, so together they stop the read at several points of its
// order. Three values are one past their limit, and two cannot be read as a number of the field's
// type at all.
void ConverterWindowTest::rejectionsStopTheReadInOrder_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("clip width 5001") << kClipWidthEdit << "5001" << QString::fromUtf8(kRangeClip);
    QTest::newRow("letters in kbit/s")
        << kSystemKbitsEdit << "abc" << QString::fromUtf8(kNotSigned);
    QTest::newRow("motion level 5")
        << kMotionSearchLevelEdit << "5" << QString::fromUtf8(kRangeMotion);
    QTest::newRow("vbv 1001") << kVbvBufferSizeEdit << "1001" << QString::fromUtf8(kRangeVbv);
    QTest::newRow("minus in vbv") << kVbvBufferSizeEdit << "-1" << QString::fromUtf8(kNotUnsigned);
}

// UpdateData(TRUE) copies the controls into the settings one after another and stops at the first
// one it rejects. The test gives new values to fields on both sides of the broken one and then
// looks at which of them arrived.
void ConverterWindowTest::rejectionsStopTheReadInOrder() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Harness h;
    h.click(kClipVideoCheck); // lets the clip fields take typing
    // Drops whatever the setup may have shown, so that the list compared below starts empty.
    h.messageBox.shown.clear();
    // Values before and after the rejected field in the exchange order.
    h.type(kInputPathEdit, QStringLiteral("in.avi"));
    // The box starts checked, so this click makes its value 0. The settings still say 1 until the
    // read has got as far as this box.
    h.click(kIgnoreAviErrorsCheck);
    h.type(kClipHeightEdit, QStringLiteral("7"));
    h.type(kOutputPathEdit, QStringLiteral("out.mpg"));
    h.click(kVideoOnlyCheck);
    // Placed without signals, because "abc" typed into the kbit/s field would be reported at once
    // by the handler that keeps the two bitrate fields in step, before UpdateData has run.
    h.put(field, typed);

    QCOMPARE(h.window.UpdateData(TRUE), FALSE);
    QCOMPARE(h.messageBox.texts(), std::vector<std::string>{message.toStdString()});
    QCOMPARE(h.messageBox.shown.front().second, MB_ICONEXCLAMATION);
    // After the message the focus is on the rejected field with all its text selected, so that the
    // next key typed replaces the bad value.
    QCOMPARE(h.window.m_hWnd->focusWidget(), h.item(field));
    QCOMPARE(h.edit(field)->selectedText(), typed);

    // Taken together the rows pin this order: input path and ignore-errors box, kbit/s, clip box,
    // clip width, clip height, motion level, output path, vbv size, and last the video-only box.
    // Moving an exchange in the window changes which of these values survive a rejection.
    const ConversionSettings& s = h.window.settings();
    // Always read first: list position, input path, the ignore-errors box.
    QCOMPARE(s.inputPath, std::string("in.avi"));
    QCOMPARE(s.ignoreAviErrors, 0);
    // The last setting in the order is never reached.
    QCOMPARE(s.videoOnly, 0);
    if (field == kClipWidthEdit) {
        QCOMPARE(s.clipWidth, 5001U); // stored, then rejected
        QCOMPARE(s.clipHeight, 0U);
        QCOMPARE(s.clipVideo, 1);
    }
    // Text that is no number leaves the old setting, 1200, untouched. That differs from the 5001
    // above, which is a valid number and fails only the range check after it was stored. The clip
    // box comes later and keeps its 0 despite the click.
    if (field == kSystemKbitsEdit) {
        QCOMPARE(s.systemKbits, 1200);
        QCOMPARE(s.clipVideo, 0);
    }
    if (field == kMotionSearchLevelEdit || field == kVbvBufferSizeEdit) {
        QCOMPARE(s.clipHeight, 7U);
    }
    // The output path lies between the motion level and the vbv size, so only a rejection in the
    // vbv field comes late enough for "out.mpg" to be stored.
    QCOMPARE(s.outputPath, field == kVbvBufferSizeEdit ? std::string("out.mpg") : std::string());
}

void ConverterWindowTest::systemMenu() {
    Harness h;
    const CMenu* menu = h.window.GetSystemMenu(FALSE);
    QVERIFY(menu != nullptr);
    const int count = menu->GetMenuItemCount();
    // Guards the reads below, which go back to count - 3 and forward to position 2.
    QVERIFY(count >= 3);
    QCOMPARE(menu->GetMenuState(count - 2) & MF_SEPARATOR, MF_SEPARATOR);
    QCOMPARE(menu->GetMenuItemID(count - 1), kAboutSystemCommand);
    QCOMPARE(menu->GetMenuString(count - 1), std::string("關於 velmora(&A)..."));
    // The entry before the separator is an ordinary one, so there is a single separator above the
    // About entry and not two in a row.
    QCOMPARE((menu->GetMenuState(count - 3) & MF_SEPARATOR), 0U);
    // A set, because the order of the three window commands is left open; only their presence
    // among the first three entries is required.
    const std::set<UINT> ids{menu->GetMenuItemID(0), menu->GetMenuItemID(1),
                             menu->GetMenuItemID(2)};
    QVERIFY(ids.count(SC_RESTORE) == 1 && ids.count(SC_MOVE) == 1 && ids.count(SC_MINIMIZE) == 1);

    // Alt+Space and a right click on the background open the same menu.
    QStringList byKey;
    // Has to be set up before the key is sent, as the menu may already be open when keyClick
    // returns.
    readNextPopup(&byKey);
    QTest::keyClick(h.item(kStartButton), Qt::Key_Space, Qt::AltModifier);
    QCoreApplication::processEvents();
    // The pop-up shows as many entries as GetSystemMenu() reports, separators included. The mouse
    // menu is then compared entry by entry with this one.
    QCOMPARE(byKey.size(), count);
    QCOMPARE(byKey.last(), QString::fromUtf8("關於 velmora(&A)..."));
    QStringList byMouse;
    readNextPopup(&byMouse);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2),
                                 h.window.m_hWnd->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(h.window.m_hWnd, &rightClick);
    QCoreApplication::processEvents();
    QCOMPARE(byMouse, byKey);
    QVERIFY(h.messageBox.shown.empty());
}

void ConverterWindowTest::tabOrder() {
    Harness h;
    // Starts at the button that has the focus in a new window and names it again at the end, which
    // shows that Tab wraps round. The five controls left out are those that freshWindow expects to
    // be disabled.
    const QList<int> expected{kStartButton,          kExitButton,        kAboutButton,
                              kInputPathEdit,        kBrowseButton,      kOutputPathEdit,
                              kIgnoreAviErrorsCheck, kVideoOnlyCheck,    kClipVideoCheck,
                              kAudioLayerList,       kAudioBitrateList,  kForceStereoCheck,
                              kSystemKbitsEdit,      kSystemKbytesEdit,  kVideoCdCheck,
                              kParameterFileCheck,   kVbvBufferSizeEdit, kMotionSearchLevelEdit,
                              kDefaultsButton,       kStartButton};
    QList<int> visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        // The focus is noted before Tab moves it on, and the key goes to the widget that has it
        // now, so the walk follows the real chain instead of assuming the next control.
        visited << h.idOf(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
}

// Enter presses the focused push button if there is one, otherwise the default button, Start. The
// bitmap button for browsing counts among the others: Enter on it starts the conversion and opens
// no file dialog.
void ConverterWindowTest::enterKey_data() {
    QTest::addColumn<int>("focus");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("edit") << kInputPathEdit << "start";
    QTest::newRow("check box") << kIgnoreAviErrorsCheck << "start";
    QTest::newRow("list") << kAudioBitrateList << "start";
    QTest::newRow("bitmap button") << kBrowseButton << "start";
    QTest::newRow("start button") << kStartButton << "start";
    QTest::newRow("exit button") << kExitButton << "closed";
    QTest::newRow("about button") << kAboutButton << "about";
    QTest::newRow("defaults button") << kDefaultsButton << "defaults";
}

void ConverterWindowTest::enterKey() {
    QFETCH(int, focus);
    QFETCH(QString, outcome);
    Harness h;
    // A marker for the Defaults button: only that outcome turns 800 back into 1200. The other rows
    // must find 800 unchanged, so they also show that Defaults was not pressed by mistake.
    h.type(kSystemKbitsEdit, QStringLiteral("800"));
    h.item(focus)->setFocus();
    QStringList modals;
    closeNextModal(&modals);
    QTest::keyClick(h.item(focus), Qt::Key_Return);
    // Lets a timer that met no dialog fire now, while the modals list it points to still exists.
    QCoreApplication::processEvents();

    // No input path was entered, so Start stops at this message and launches nothing. Each outcome
    // is compared in both directions, so a row also fails if something other than its own outcome
    // happens.
    const bool started = h.messageBox.texts() == std::vector<std::string>{kInputMissing};
    QCOMPARE(started, outcome == "start");
    QCOMPARE(h.window.m_hWnd->isVisible(), outcome != "closed");
    // The result stays -1 as long as the dialog has not been ended; Exit ends it with IDCANCEL.
    QCOMPARE(h.window.modalResult(), outcome == "closed" ? IDCANCEL : -1);
    QCOMPARE(modals, outcome == "about" ? qlist({"關於 velmora 中文版"}) : QStringList());
    QCOMPARE(h.text(kSystemKbitsEdit),
             outcome == "defaults" ? QStringLiteral("1200") : QStringLiteral("800"));
}

// The clicks are made in the order given, and a click on a disabled box does nothing, so a row
// must first enable what it clicks later. The other lists name only the controls that matter to
// the row; those left out are not checked.
void ConverterWindowTest::interlocks_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QList<int>>("disabled");
    QTest::addColumn<QList<int>>("checkedBoxes");
    QTest::addColumn<QList<int>>("uncheckedBoxes");
    QTest::newRow("video only on")
        << QList<int>{kVideoOnlyCheck} << QList<int>{kForceFrameRateCheck}
        << QList<int>{kFrameRateList, kAudioLayerList, kAudioBitrateList, kForceStereoCheck}
        << QList<int>{kVideoOnlyCheck} << QList<int>{kForceFrameRateCheck};
    QTest::newRow("video only off")
        << QList<int>{kVideoOnlyCheck, kVideoOnlyCheck}
        << QList<int>{kAudioLayerList, kAudioBitrateList, kForceStereoCheck}
        << QList<int>{kForceFrameRateCheck, kFrameRateList} << QList<int>{}
        << QList<int>{kVideoOnlyCheck};
    // Turning video only off disables the frame-rate box but does not unmark it. A box can
    // therefore be marked and disabled at once, which the next row builds on.
    QTest::newRow("video only off keeps the frame-rate mark")
        << QList<int>{kVideoOnlyCheck, kForceFrameRateCheck, kVideoOnlyCheck}
        << QList<int>{kAudioLayerList} << QList<int>{kForceFrameRateCheck, kFrameRateList}
        << QList<int>{kForceFrameRateCheck} << QList<int>{kVideoOnlyCheck};
    // Step by step: video only enables the frame-rate box, its click enables the list, video only
    // off disables both and keeps the mark, and video only on again enables the box but unmarks
    // it. The list stays disabled, since unmarking by code is no click on the box.
    QTest::newRow("video only on again clears the mark, not through its handler")
        << QList<int>{kVideoOnlyCheck, kForceFrameRateCheck, kVideoOnlyCheck, kVideoOnlyCheck}
        << QList<int>{kForceFrameRateCheck} << QList<int>{kFrameRateList}
        << QList<int>{kVideoOnlyCheck} << QList<int>{kForceFrameRateCheck};
    QTest::newRow("force frame rate")
        << QList<int>{kVideoOnlyCheck, kForceFrameRateCheck} << QList<int>{kFrameRateList}
        << QList<int>{} << QList<int>{kForceFrameRateCheck} << QList<int>{};
    QTest::newRow("clip") << QList<int>{kClipVideoCheck}
                          << QList<int>{kClipWidthEdit, kClipHeightEdit} << QList<int>{}
                          << QList<int>{kClipVideoCheck} << QList<int>{};
    QTest::newRow("clip off") << QList<int>{kClipVideoCheck, kClipVideoCheck} << QList<int>{}
                              << QList<int>{kClipWidthEdit, kClipHeightEdit} << QList<int>{}
                              << QList<int>{kClipVideoCheck};
    QTest::newRow("parameter file")
        << QList<int>{kParameterFileCheck} << QList<int>{kParameterFileEdit} << QList<int>{}
        << QList<int>{kParameterFileCheck} << QList<int>{};
    QTest::newRow("parameter file off")
        << QList<int>{kParameterFileCheck, kParameterFileCheck} << QList<int>{}
        << QList<int>{kParameterFileEdit} << QList<int>{} << QList<int>{};
    // Video CD locks the rate, size, audio and clip controls, while the input path and the motion
    // level stay open to the user.
    QTest::newRow("video cd on")
        << QList<int>{kVideoCdCheck} << QList<int>{kInputPathEdit, kMotionSearchLevelEdit}
        << QList<int>{kFrameRateList,  kSystemKbitsEdit,   kSystemKbytesEdit,    kAudioBitrateList,
                      kAudioLayerList, kVideoOnlyCheck,    kClipVideoCheck,      kClipWidthEdit,
                      kClipHeightEdit, kVbvBufferSizeEdit, kForceFrameRateCheck, kForceStereoCheck}
        << QList<int>{kVideoCdCheck} << QList<int>{};
    // Turning video CD off again puts the controls into a fixed state and does not look at the
    // marks of the other boxes. Here the audio controls are enabled although video only is still
    // marked; in the next row the clip fields stay disabled although the clip box is.
    QTest::newRow("video only, video cd on and off: audio comes back")
        << QList<int>{kVideoOnlyCheck, kVideoCdCheck, kVideoCdCheck}
        << QList<int>{kAudioLayerList, kAudioBitrateList, kForceStereoCheck, kVideoOnlyCheck}
        << QList<int>{kForceFrameRateCheck} << QList<int>{kVideoOnlyCheck} << QList<int>{};
    QTest::newRow("clip, video cd on and off: clip fields stay disabled")
        << QList<int>{kClipVideoCheck, kVideoCdCheck, kVideoCdCheck}
        << QList<int>{kClipVideoCheck, kSystemKbitsEdit, kVbvBufferSizeEdit}
        << QList<int>{kClipWidthEdit, kClipHeightEdit, kFrameRateList}
        << QList<int>{kClipVideoCheck} << QList<int>{kVideoCdCheck};
}

void ConverterWindowTest::interlocks() {
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, enabled);
    QFETCH(QList<int>, disabled);
    QFETCH(QList<int>, checkedBoxes);
    QFETCH(QList<int>, uncheckedBoxes);
    Harness h;
    for (int id : clicks) {
        h.click(id);
    }
    for (int id : enabled) {
        QVERIFY2(h.enabled(id), qPrintable(QString::number(id)));
    }
    for (int id : disabled) {
        QVERIFY2(!h.enabled(id), qPrintable(QString::number(id)));
    }
    for (int id : checkedBoxes) {
        QVERIFY2(h.checked(id), qPrintable(QString::number(id)));
    }
    for (int id : uncheckedBoxes) {
        QVERIFY2(!h.checked(id), qPrintable(QString::number(id)));
    }
    // The check-box handlers work on the controls only.
    QVERIFY(h.window.settings() == ConversionSettings{});
    QVERIFY(h.messageBox.shown.empty());
}

// One kbyte is 8 kbits, in whole numbers: 808 / 8 = 101 and 3 * 8 = 24. 161 / 8 = 20.125 shows as
// 20, and the typed 161 must stay: if the 20 were carried back, the field would turn into 160.
void ConverterWindowTest::bitrateFieldsFollow_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kbits");
    QTest::addColumn<QString>("kbytes");
    QTest::addColumn<int>("messages");
    QTest::newRow("161 kbit/s") << kSystemKbitsEdit << "161"
                                << "161"
                                << "20" << 0;
    QTest::newRow("808 kbit/s") << kSystemKbitsEdit << "808"
                                << "808"
                                << "101" << 0;
    QTest::newRow("3 kbyte/s") << kSystemKbytesEdit << "3"
                               << "24"
                               << "3" << 0;
    // An empty field cannot be read as a number, so there is one message and both fields return to
    // the last accepted pair, 1200 and 150.
    QTest::newRow("emptied kbit/s") << kSystemKbitsEdit << ""
                                    << "1200"
                                    << "150" << 1;
    // The field that was edited is itself rewritten in plain form: the plus sign goes, and in the
    // next row the leading zero too, so +0800 becomes 800 and 800 * 8 = 6400 appears beside it.
    QTest::newRow("pasted +96 rewritten") << kSystemKbitsEdit << "+96"
                                          << "96"
                                          << "12" << 0;
    QTest::newRow("pasted +0800 in kbyte/s") << kSystemKbytesEdit << "+0800"
                                             << "6400"
                                             << "800" << 0;
}

void ConverterWindowTest::bitrateFieldsFollow() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, kbits);
    QFETCH(QString, kbytes);
    QFETCH(int, messages);
    Harness h;
    // Rows with a sign go in as one change. Typed, the lone "+" would be read before any digit
    // follows and could bring up a message that the row does not expect.
    if (typed.startsWith(u'+')) {
        h.paste(field, typed);
    } else {
        h.type(field, typed);
    }
    QCOMPARE(h.text(kSystemKbitsEdit), kbits);
    QCOMPARE(h.text(kSystemKbytesEdit), kbytes);
    QCOMPARE(static_cast<int>(h.messageBox.shown.size()), messages);
    // front() needs an entry, so the text is looked at only in rows that expect a message.
    if (messages > 0) {
        QCOMPARE(h.messageBox.shown.front().first, std::string(kNotSigned));
    }
}

void ConverterWindowTest::layerChangeRefillsBitrates() {
    Harness h;
    h.choose(kAudioLayerList, 0);
    QCOMPARE(h.items(kAudioBitrateList), kLayerOneBitrates);
    QCOMPARE(h.list(kAudioBitrateList)->currentText(), QStringLiteral("192"));
    QCOMPARE(h.window.settings().audioLayerIndex, 0);
    QCOMPARE(h.window.settings().audioBitrateIndex, 5);
    h.choose(kAudioLayerList, 1);
    QCOMPARE(h.items(kAudioBitrateList), kLayerTwoBitrates);
    QCOMPARE(h.list(kAudioBitrateList)->currentText(), QStringLiteral("96"));
    QVERIFY(h.messageBox.shown.empty());
}

// Changing the layer reads all controls and then writes them back. The motion level 9 is over its
// limit of 4, so the read stops there, but the bitrate list is refilled all the same.
void ConverterWindowTest::layerChangeWithRejectedValue() {
    Harness h;
    h.type(kMotionSearchLevelEdit, QStringLiteral("9"));
    h.type(kOutputPathEdit, QStringLiteral("typed.mpg"));
    h.type(kVbvBufferSizeEdit, QStringLiteral("30"));
    h.choose(kAudioLayerList, 0);
    QCOMPARE(h.messageBox.texts(), std::vector<std::string>{kRangeMotion});
    QCOMPARE(h.items(kAudioBitrateList), kLayerOneBitrates);
    QCOMPARE(h.list(kAudioBitrateList)->currentText(), QStringLiteral("192"));
    QCOMPARE(h.text(kMotionSearchLevelEdit), QStringLiteral("9"));
    // Controls after the rejected one get back what the settings held.
    QCOMPARE(h.text(kOutputPathEdit), QString());
    QCOMPARE(h.text(kVbvBufferSizeEdit), QStringLiteral("20"));
}

void ConverterWindowTest::defaults() {
    Harness h;
    h.type(kSystemKbitsEdit, QStringLiteral("800"));
    h.click(kClipVideoCheck);
    // Leaves the bitrate list with Layer I's rows. Defaults therefore has to refill the list and
    // not just select the row again: row 7 is 128 in Layer II but would read 256 here.
    h.choose(kAudioLayerList, 0);
    // Disables many controls, so that the checks after Defaults can tell whether it touches the
    // enabled states or only the values.
    h.click(kVideoCdCheck);
    h.click(kDefaultsButton);
    QCOMPARE(h.text(kSystemKbitsEdit), QStringLiteral("1200"));
    QCOMPARE(h.text(kSystemKbytesEdit), QStringLiteral("150"));
    QVERIFY(!h.checked(kClipVideoCheck));
    QVERIFY(!h.checked(kVideoCdCheck));
    QVERIFY(h.window.settings() == ConversionSettings{});
    // Enabled states stay as they were.
    QVERIFY(!h.enabled(kSystemKbitsEdit));
    QVERIFY(!h.enabled(kClipVideoCheck));
    // The list shows the rate that is sent: Layer II's row, 128.
    QCOMPARE(h.list(kAudioLayerList)->currentText(), QStringLiteral("Layer II"));
    QCOMPARE(h.items(kAudioBitrateList), kLayerTwoBitrates);
    QCOMPARE(h.list(kAudioBitrateList)->currentText(), QStringLiteral("128"));
    h.type(kInputPathEdit, QStringLiteral("a.avi"));
    h.click(kStartButton);
    QCOMPARE(h.launcher.launches.size(), std::size_t{1});
    // The blanks around the option make sure that 128 is the whole value and not the start of a
    // longer one.
    QVERIFY(QString::fromStdString(h.launcher.launches.front().first).contains(" -a 128 "));

    // The opposite case: Defaults unmarks the clip box without a click, so the box's handler does
    // not run and the two fields stay enabled.
    Harness clip;
    clip.click(kClipVideoCheck);
    clip.click(kDefaultsButton);
    QVERIFY(!clip.checked(kClipVideoCheck));
    QVERIFY(clip.enabled(kClipWidthEdit) && clip.enabled(kClipHeightEdit));
}

// Three runs, each with a window of its own: the file dialog is cancelled, a file is chosen, and a
// file is chosen while another field holds a value that the read rejects.
void ConverterWindowTest::browse() {
    {
        Harness h;
        h.type(kOutputPathEdit, QStringLiteral("keep.mpg"));
        h.click(kBrowseButton);
        QCOMPARE(h.fileDialog.requests.size(), std::size_t{1});
        const FileDialogRequest& request = h.fileDialog.requests.front();
        QVERIFY(request.open);
        QCOMPARE(request.flags, OFN_HIDEREADONLY);
        QCOMPARE(request.filters.size(), std::size_t{2});
        QCOMPARE(request.filters[0].name, std::string("AVI 檔案"));
        QCOMPARE(request.filters[0].pattern, std::string("*.avi"));
        QCOMPARE(request.filters[1].name, std::string("所有檔案"));
        QCOMPARE(request.filters[1].pattern, std::string("*.*"));
        // Cancelled: nothing read, nothing written.
        QCOMPARE(h.text(kOutputPathEdit), QStringLiteral("keep.mpg"));
        QVERIFY(h.window.settings() == ConversionSettings{});
    }
    {
        Harness h;
        // The upper-case extension and the blank are part of the case: the output path is the
        // input path with .AVI replaced by .mpg, and it overwrites the old.mpg typed before.
        h.fileDialog.answer = "/video/my clip.AVI";
        h.type(kOutputPathEdit, QStringLiteral("old.mpg"));
        h.type(kVbvBufferSizeEdit, QStringLiteral("30"));
        h.click(kBrowseButton);
        QCOMPARE(h.text(kInputPathEdit), QStringLiteral("/video/my clip.AVI"));
        QCOMPARE(h.text(kOutputPathEdit), QStringLiteral("/video/my clip.mpg"));
        // The typed 30 is not in the settings until the window reads its controls, so it survives
        // the update after browsing only because that read comes first.
        QCOMPARE(h.text(kVbvBufferSizeEdit), QStringLiteral("30"));
        QVERIFY(h.messageBox.shown.empty());
    }
    {
        Harness h;
        h.fileDialog.answer = "/video/clip.avi";
        // 9 is over the limit of 4, so the read before the update stops at the motion level. Both
        // paths are still filled in from the chosen file, but the vbv size comes later in the
        // order, so its 30 is lost and the stored 20 returns.
        h.type(kMotionSearchLevelEdit, QStringLiteral("9"));
        h.type(kVbvBufferSizeEdit, QStringLiteral("30"));
        h.click(kBrowseButton);
        QCOMPARE(h.messageBox.texts(), std::vector<std::string>{kRangeMotion});
        QCOMPARE(h.text(kInputPathEdit), QStringLiteral("/video/clip.avi"));
        QCOMPARE(h.text(kOutputPathEdit), QStringLiteral("/video/clip.mpg"));
        QCOMPARE(h.text(kMotionSearchLevelEdit), QStringLiteral("9"));
        QCOMPARE(h.text(kVbvBufferSizeEdit), QStringLiteral("20"));
    }
}

void ConverterWindowTest::start() {
    {
        Harness h;
        h.type(kInputPathEdit, QStringLiteral("/v/clip.avi"));
        h.click(kClipVideoCheck);
        h.type(kClipWidthEdit, QStringLiteral("5001"));
        h.click(kStartButton);
        QCOMPARE(h.messageBox.texts(), std::vector<std::string>{kRangeClip});
        QVERIFY(h.launcher.launches.empty());
        // The focus has moved from the Start button to the rejected field, so the user can correct
        // it right away.
        QCOMPARE(h.window.m_hWnd->focusWidget(), h.item(kClipWidthEdit));
    }
    {
        Harness h;
        h.type(kInputPathEdit, QStringLiteral("/v/clip.avi"));
        // Put there without signals, so that the one expected message comes from Start reading the
        // field and not from an edit handler.
        h.put(kSystemKbitsEdit, QStringLiteral("x"));
        h.click(kStartButton);
        QCOMPARE(h.messageBox.texts(), std::vector<std::string>{kNotSigned});
        QVERIFY(h.launcher.launches.empty());
    }
    {
        Harness h;
        // Makes the fake report a launch that the window treats as failed, which brings up the
        // second message below.
        h.launcher.result = 2;
        h.type(kInputPathEdit, QStringLiteral("/v/my clip.avi"));
        h.type(kOutputPathEdit, QStringLiteral("/v/out.mpg"));
        h.click(kStartButton);
        // The options carry the untouched defaults: 1200 kbit/s, vbv size 20, Layer II, audio rate
        // 128. Only the input path is quoted, because it contains a blank and would otherwise fall
        // apart into two arguments.
        const std::string line =
            "velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 \"/v/my clip.avi\" /v/out.mpg";
        QCOMPARE(h.launcher.launches.size(), std::size_t{1});
        QCOMPARE(h.launcher.launches.front().first, line);
        QCOMPARE(h.launcher.launches.front().second, SW_SHOW);
        // The command line is shown first and the failure after it, so the order of the two texts
        // is part of the check.
        QCOMPARE(
            h.messageBox.texts(),
            (std::vector<std::string>{line, "這個可執行的編碼 \"velmora1.exe\" 並沒有建立。"}));
        QVERIFY(h.window.m_hWnd->isVisible());
    }
}

// The low four bits of a system command do not count, so 16 to 31 (0x10 to 0x1F) all stand for the
// About entry: 23 & 0xFFF0 = 16. 15 and 32 are the nearest values outside and must not open it.
void ConverterWindowTest::systemCommands_data() {
    QTest::addColumn<uint>("command");
    QTest::addColumn<bool>("about");
    for (uint command = 16; command <= 31; ++command) {
        QTest::addRow("%u", command) << command << true;
    }
    QTest::newRow("15") << 15U << false;
    QTest::newRow("32") << 32U << false;
    QTest::newRow("restore") << uint{SC_RESTORE} << false;
    QTest::newRow("minimise") << uint{SC_MINIMIZE} << false;
    QTest::newRow("close") << uint{SC_CLOSE} << false;
}

void ConverterWindowTest::systemCommands() {
    QFETCH(uint, command);
    QFETCH(bool, about);
    Harness h;
    QStringList modals;
    // Set for each row, also for those that expect no dialog. There the timer finds nothing when
    // processEvents runs it, and the list stays empty.
    closeNextModal(&modals);
    h.window.SendMessage(WM_SYSCOMMAND, command, 0);
    QCoreApplication::processEvents();
    QCOMPARE(modals, about ? qlist({"關於 velmora 中文版"}) : QStringList());
    QCOMPARE(h.window.modalResult(), command == SC_CLOSE ? IDCANCEL : -1);
    if (command == SC_MINIMIZE) {
        QVERIFY(h.window.m_hWnd->isMinimized());
    }
}

void ConverterWindowTest::droppedFiles() {
    Harness h;
    // The events only point to this object and do not own it, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.avi")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b.avi"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.window.m_hWnd, &enter);
    // Qt sends a drop only to a widget that accepted the drag. Sending the drop by hand skips that
    // rule, so the acceptance is checked on its own.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.window.m_hWnd, &drop);
    // One message for the whole drop, not one for each of the two files, and the input path stays
    // empty.
    QCOMPARE(h.messageBox.shown.size(), std::size_t{1});
    QCOMPARE(h.messageBox.shown.front().first, std::string("Jooo..."));
    QCOMPARE(h.messageBox.shown.front().second, MB_OK);
    QCOMPARE(h.text(kInputPathEdit), QString());
}

void ConverterWindowTest::accessibleNames_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Rows are named after the control's id. A row without a description expects an empty one, so
    // a unit or tooltip that turns up there by accident fails the test.
    const auto row = [](int id, const char* name, const char* description = "") {
        QTest::addRow("%d", id) << id << QString::fromUtf8(name) << QString::fromUtf8(description);
    };
    // Buttons and check boxes by their text; fields by the label beside them in their frame,
    // else the unit after them, else the label just before them.
    row(kStartButton, "開始");
    row(kExitButton, "離開");
    row(kAboutButton, "關於");
    row(kInputPathEdit, "輸入 AVI");
    row(kBrowseButton, "瀏覽", "瀏覽"); // its tooltip
    row(kOutputPathEdit, "輸出 MPEG");
    row(kIgnoreAviErrorsCheck, "忽略 AVI 檔案錯誤");
    row(kVideoOnlyCheck, "只有製造 MPEG 視訊 (不含音訊)");
    row(kForceFrameRateCheck, "強迫框頁率");
    row(kFrameRateList, "強迫框頁率");
    row(kClipVideoCheck, "剪短視訊到");
    row(kClipWidthEdit, "寬度");
    row(kClipHeightEdit, "高度");
    row(kAudioLayerList, "方式");
    row(kAudioBitrateList, "位元率", "kbits/秒");
    row(kForceStereoCheck, "強制立體聲編碼");
    row(kSystemKbitsEdit, "位元率", "kbits/秒");
    // This field has no label beside it, so the unit after it serves as its name and the
    // description stays empty; the kbit/s field has a label and gives its unit as the description.
    row(kSystemKbytesEdit, "kbytes/秒");
    row(kVideoCdCheck, "建立一個 MPEG 視訊光碟檔案");
    row(kParameterFileCheck, "參數檔案");
    row(kParameterFileEdit, "參數檔案");
    row(kVbvBufferSizeEdit, "vbv 緩衝區大小");
    row(kMotionSearchLevelEdit, "搜尋動作階級");
    row(kDefaultsButton, "預設值");
}

void ConverterWindowTest::accessibleNames() {
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, description);
    Harness h;
    // Qt keeps the interface in a cache and owns it, so it is not deleted here.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(h.item(id));
    QVERIFY(spoken != nullptr);
    QCOMPARE(spoken->text(QAccessible::Name), name);
    QCOMPARE(spoken->text(QAccessible::Description), description);
    if (id == kBrowseButton) {
        // The bitmap says nothing to the eye either: the name shows as its tooltip.
        QCOMPARE(h.item(id)->toolTip(), name);
    }
    if (qobject_cast<QComboBox*>(h.item(id)) != nullptr) {
        // The current item stays heard: as the value and as the list's selected item.
        QCOMPARE(spoken->text(QAccessible::Value), h.list(id)->currentText());
        // The first child of a combo box's interface is its list, whose children are the rows.
        QAccessibleInterface* items = spoken->child(0);
        QVERIFY(items != nullptr);
        QStringList selected;
        for (int i = 0; i < items->childCount(); ++i) {
            if (items->child(i)->state().selected) {
                selected << items->child(i)->text(QAccessible::Name);
            }
        }
        const QString current = h.list(id)->currentText();
        // The frame-rate list starts without a current row; its text is then empty and no row may
        // report itself as selected.
        QCOMPARE(selected, current.isEmpty() ? QStringList() : QStringList{current});
    }
}

void ConverterWindowTest::browseButtonShowsFocus() {
    Harness h;
    QWidget* button = h.item(kBrowseButton);
    // Both pictures go through the same format, so that the comparison is about the visible
    // colours and not about how the pixels are stored or an alpha channel.
    const auto look = [button] {
        return button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage unfocused = look();
    // Unfocused, the button is the bitmap as it stands, from its top left corner.
    const QImage bitmap =
        pixmapFromImage(findBitmap("open")->image).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(unfocused.copy(bitmap.rect()), bitmap);

    // With an answer set the dialog counts as accepted, so the window goes through its full update
    // before the focus is looked at.
    h.fileDialog.answer = "/video/clip.avi";
    h.click(kBrowseButton); // the focus stays on the button after a file was chosen
    // The focus may change only after some events have been handled, so the check is repeated
    // while the event loop runs, up to a time limit.
    QTRY_VERIFY(button->hasFocus());
    const QImage focused = look();
    QVERIFY(focused != unfocused);
    // The mark lies on the margin; the picture inside is untouched.
    const QRect inside = unfocused.rect().adjusted(3, 3, -3, -3);
    QCOMPARE(focused.copy(inside), unfocused.copy(inside));

    h.item(kStartButton)->setFocus();
    QTRY_VERIFY(!button->hasFocus());
    // Once the focus has gone the picture must be exactly the first one again, with no rest of the
    // mark.
    QCOMPARE(look(), unfocused);
}

void ConverterWindowTest::qtSpeaksTraditionalChinese() {
    // Must come before the dialogs below are made, as their standard buttons take their texts when
    // they are created.
    QVERIFY(loadQtTraditionalChinese(*qApp));
    QMessageBox box(QMessageBox::Question, QStringLiteral("velmora"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("確定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QString::fromUtf8("是(&Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QString::fromUtf8("否(&N)"));

    QFileDialog dialog;
    // A native dialog has no Qt child widgets, so the search for the button box would find
    // nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons != nullptr);
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QString::fromUtf8("開啟(&O)"));
}

// Creates the QApplication and runs the slots. The Q_OBJECT class is defined in a .cpp file, so
// its generated moc code has to be included after it.
QTEST_MAIN(ConverterWindowTest)
#include "converter_window_test.moc"
