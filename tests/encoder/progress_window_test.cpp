/*
 * Drives ProgressWindow as a user would, with encodes of two small generated films, and reads the
 * outcome from its widgets, its exit code and the files left in one temporary folder that the
 * tests share. A typical test calls start, lets the event loop run until running() is false, and
 * then checks. The replace question, the film chooser and the opening of files are passed in as
 * functions where a test answers for the user, and scripts on PATH take the place of vcdimager and
 * xdg-open. Because the folder is shared, outputs have names of their own per test or are removed
 * first.
 */
#include "encoder/front_end/product_look.h"
#include "encoder/front_end/progress_window.h"
#include "platform/translation/qt_translation.h"
#include "platform/translation/traditional_chinese_look.h"
#include "tests/support/process.h"
#include "tests/support/test_video.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

using velmora::encoder::ProgressWindow;

namespace {

// An upper limit only: the waits end as soon as their condition holds, so the two minutes are
// spent only by a test that fails.
constexpr int kRunTimeoutMs = 120000;

// A vcdimager that takes its time, alone on PATH while this lives.
class SlowVcdimager {
public:
    // The old PATH is saved before anything changes it, for the destructor to put back.
    SlowVcdimager() : path_(qgetenv("PATH")) {
        QFile slow(bin_.filePath("vcdimager"));
        QVERIFY(slow.open(QIODevice::WriteOnly));
        // exec puts sleep in the shell's place, so the process started as vcdimager is itself the
        // sleeper, and killing it leaves no child behind. The path to sleep is written out because
        // PATH no longer leads to it.
        slow.write("#!/bin/sh\nexec /bin/sleep 60\n");
        // Closing writes out the buffered text, and Linux does not execute a file that is still
        // open for writing.
        slow.close();
        slow.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", bin_.path().toLocal8Bit());
    }
    // This body runs before the members are destroyed, so PATH is back before its folder is
    // deleted.
    ~SlowVcdimager() { qputenv("PATH", path_); }
    // A copy would put PATH back when it died, while the first object still counted on its own
    // folder.
    SlowVcdimager(const SlowVcdimager&) = delete;
    SlowVcdimager& operator=(const SlowVcdimager&) = delete;

private:
    QTemporaryDir bin_;
    QByteArray path_;
};

bool makeVideo(const QString& path, const char* seconds) {
    return velmora::test::makeTestVideo(path.toStdString(), {.seconds = seconds, .toneRate = 44100})
               .exitCode == 0;
}

// What a label says: its text without the zero-width spaces that let long names wrap.
QString text(const ProgressWindow& window, const char* name) {
    // The object name is the link between window and test: findChild gives null for a name that no
    // label has, so a label renamed in the window must be renamed here as well.
    return window.findChild<QLabel*>(QString::fromLatin1(name))->text().remove(QChar(0x200B));
}

// Every line of a label's text lies inside the label, and the label inside the window.
void verifyShownWhole(const ProgressWindow& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    // Lays the text out again with the label's own font, width and wrapping, and gives the
    // rectangle it needs, which may be larger than the one passed in. The text keeps its
    // zero-width spaces here, unlike in text(), because lines may break at them.
    const QRect textRect = label->fontMetrics().boundingRect(
        label->contentsRect(), Qt::TextWordWrap | label->alignment(), label->text());
    QVERIFY2(label->contentsRect().contains(textRect),
             qPrintable(QStringLiteral("%1: text %2x%3 in a label of %4x%5")
                            .arg(QString::fromLatin1(name))
                            .arg(textRect.width())
                            .arg(textRect.height())
                            .arg(label->contentsRect().width())
                            .arg(label->contentsRect().height())));
    // geometry() is given in the parent's coordinates, so this comparison holds for labels that
    // are direct children of the window.
    QVERIFY(window.rect().contains(label->geometry()));
}

// Qt Test calls initTestCase once and then the other private slots in the order of their
// declaration. A slot whose name ends in _data is not a test: it fills the table of rows for the
// slot it is named after, which then runs once for each row. A failed QVERIFY or QCOMPARE returns
// from the function it stands in.
class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // One second of film for the runs that have to finish, twenty for the one that must still
        // be encoding when Cancel is clicked.
        QVERIFY(makeVideo(dir_.filePath("short.avi"), "1"));
        QVERIFY(makeVideo(dir_.filePath("long.avi"), "20"));
    }

    void showsProgressAndTheResult() {
        ProgressWindow window;
        window.show();
        start(window, {"-m", "0", dir_.filePath("short.avi"), dir_.filePath("short.mpg")});
        // Both labels are filled by the time start returns, and they show the file name without
        // its folder.
        QCOMPARE(text(window, "inputLabel"), QStringLiteral("輸入：short.avi"));
        QCOMPARE(text(window, "outputLabel"), QStringLiteral("輸出：short.mpg"));
        QTRY_VERIFY_WITH_TIMEOUT(text(window, "statusLabel").startsWith(QStringLiteral("完成")),
                                 kRunTimeoutMs);
        QVERIFY(text(window, "statusLabel").contains(QStringLiteral("kbit/s")));
        QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 100);
        // One button has two roles: it reads 取消 while a run can be cancelled and 關閉 once there is
        // nothing left to cancel. The object name stays cancelButton in both.
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("關閉"));
        QCOMPARE(window.exitCode(), 0);
        QVERIFY(QFile::exists(dir_.filePath("short.mpg")));
    }

    void completionButtonsOpenTheOutput() {
        QList<QUrl> opened;
        bool desktopOpens = true;
        // The second function takes the place of openWithDesktop: it records the URL instead of
        // opening it and, once desktopOpens is false, reports failure at once.
        ProgressWindow window(ProgressWindow::askWithMessageBox,
                              [&](const QUrl& url, const std::function<void()>& failed) {
                                  opened << url;
                                  if (!desktopOpens) {
                                      failed();
                                  }
                              });
        window.show();
        auto* folder = window.findChild<QPushButton*>(QStringLiteral("openFolderButton"));
        auto* play = window.findChild<QPushButton*>(QStringLiteral("playButton"));
        start(window, {"-m", "0", dir_.filePath("short.avi"), dir_.filePath("done.mpg")});
        // start returns while the encode is still going, so this sees the buttons before there is
        // an output to open.
        QVERIFY(folder->isHidden() && play->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 0);
        QVERIFY(folder->isVisible() && play->isVisible());
        // Disc images are for Video CDs only.
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("discImageButton"))->isHidden());
        QCOMPARE(folder->text(), QStringLiteral("開啟資料夾(&F)"));
        QCOMPARE(play->text(), QStringLiteral("播放(&P)"));
        QTest::mouseClick(folder, Qt::LeftButton);
        QTest::mouseClick(play, Qt::LeftButton);
        // In click order: the folder button gives the folder that holds the output, the play
        // button the file itself.
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(dir_.path()),
                                      QUrl::fromLocalFile(dir_.filePath("done.mpg"))}));
        QVERIFY(window.findChild<QMessageBox*>() == nullptr);

        // A desktop with nothing to open it with gets a message, not silence.
        desktopOpens = false;
        QTest::mouseClick(play, Qt::LeftButton);
        // The box is a child of the window, so it can be found as soon as the click returns;
        // whether it is on screen is waited for.
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("openFailedBox"));
        QVERIFY(box != nullptr);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->text().contains(QStringLiteral("沒有可播放 done.mpg 的程式")));
        // Copies of one QIcon share their cache key, so equal keys show that the box has the
        // window's icon and not merely some icon.
        QCOMPARE(box->windowIcon().cacheKey(), window.windowIcon().cacheKey());
        box->accept();
    }

    // The desktop's verdict comes from xdg-open itself (QDesktopServices calls it success as
    // soon as xdg-open starts): here a stand-in that records its arguments and exits as told.
    void desktopTellsWhenNothingOpens_data() {
        QTest::addColumn<QString>("standIn"); // its exit code, or empty for no xdg-open at all
        QTest::addColumn<bool>("failed");
        QTest::newRow("opened") << QStringLiteral("0") << false;
        QTest::newRow("no tool registered") << QStringLiteral("3") << true;
        QTest::newRow("the tool failed") << QStringLiteral("4") << true;
        QTest::newRow("no xdg-open") << QString() << true;
    }

    void desktopTellsWhenNothingOpens() {
        QFETCH(QString, standIn);
        QFETCH(bool, failed);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("opened"));
        if (!standIn.isEmpty()) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // printf writes one line per argument, so an extra argument would show up as an extra
            // line. The record is written under another name and then moved into place: the test
            // waits for the file to exist and so finds it complete. Both texts go into one arg
            // call, which leaves a percent sign in the path alone. mv needs its full path since
            // PATH holds only this folder.
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part'\n"
                                        "/bin/mv '%1.part' '%1'\nexit %2\n")
                             .arg(record, standIn)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        int failures = 0;
        // A Chinese name with a space shows whether the URL is handed over encoded: the space must
        // arrive as %20 and the two characters as percent-encoded UTF-8.
        const QUrl url = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("名 字.mpg")));
        // The verdict may come after this call returns, and the callback refers to a local
        // variable, so the checks below wait for it before the test ends.
        ProgressWindow::openWithDesktop(url, [&] { ++failures; });
        // Put back before the first check that could return early, or the later tests would run
        // with the wrong PATH.
        qputenv("PATH", path);
        if (!standIn.isEmpty()) {
            QTRY_VERIFY(QFile::exists(record));
            QFile given(record);
            QVERIFY(given.open(QIODevice::ReadOnly));
            QCOMPARE(given.readAll(), url.toEncoded() + '\n');
        }
        if (failed) {
            // Comparing with 1 also catches a failure that is reported twice by the time of the
            // check.
            QTRY_COMPARE(failures, 1);
        } else {
            // The stand-in has written; give its exit the moment it needs to arrive.
            QTest::qWait(500);
            QCOMPARE(failures, 0);
        }
    }

    // What assistive tools get: a named bar, and at the end focus on 關閉 with the result as
    // its description and the window's; errors the same way. (The alert event needs a live
    // accessibility bridge, which the offscreen platform has not.)
    void resultIsAnnounced_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("result");
        QTest::newRow("done") << QStringList{"-m", "0", dir_.filePath("short.avi"),
                                             dir_.filePath("announced.mpg")}
                              << QStringLiteral("完成：");
        QTest::newRow("error") << QStringList{"-m", "9", dir_.filePath("short.avi"),
                                              dir_.filePath("announced.mpg")}
                               << QStringLiteral("錯誤：選項 -m");
    }
    void resultIsAnnounced() {
        QFETCH(QStringList, args);
        QFETCH(QString, result);
        // Both rows name this output, and a file left there would bring up the replace question.
        QFile::remove(dir_.filePath("announced.mpg"));
        // The handler is a plain function pointer, so the lambda can capture nothing; it can reach
        // a static list but not an ordinary local one. The list outlives a row and is therefore
        // cleared for each.
        static QList<QAccessible::Event> events;
        events.clear();
        QAccessible::setActive(true); // as when a screen reader listens
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) { events << event->type(); });
        ProgressWindow window;
        window.show();
        // Without an active window QApplication::focusWidget() is null, and the focus check below
        // would fail whatever the window did.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name),
                 QStringLiteral("轉換進度"));
        start(window, args);
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        auto* close = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        // Focus has to move to the button by itself when the run ends, as the test clicks nothing.
        // In the error row the run is over without an encode, and the same must hold.
        QCOMPARE(QApplication::focusWidget(), close);
        QVERIFY(close->isDefault());
        QVERIFY(QAccessible::queryAccessibleInterface(close)
                    ->text(QAccessible::Description)
                    .startsWith(result));
        QVERIFY(QAccessible::queryAccessibleInterface(&window)
                    ->text(QAccessible::Description)
                    .startsWith(result));
    }

    // Qt's own texts in Traditional Chinese whatever the locale (ctest runs under C).
    void qtSpeaksTraditionalChinese() {
        QVERIFY(velmora::loadQtTraditionalChinese(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("t"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        // The box was given only standard buttons and no texts for them, so these words come from
        // Qt's translation.
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("確定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    }

    // velmora1's start-up gives its window and its question box a face for Taiwan, at the
    // system's size; Qt's fallback for Han text would be a Japanese or mainland one.
    void textIsDrawnWithATraditionalChineseFace() {
        // Read before the look is applied, since that changes the application's font and the size
        // has to stay as it was.
        const qreal systemSize = QApplication::font().pointSizeF();
        velmora::useTraditionalChineseLook(*qApp);
        const QFont font = QApplication::font();
        // The family is checked for the writing system it supports, not for its name, so the test
        // accepts whichever suitable face the machine has; a failure prints the family that was
        // chosen.
        QVERIFY2(QFontDatabase::writingSystems(font.family())
                     .contains(QFontDatabase::TraditionalChinese),
                 qPrintable(font.family()));
        QCOMPARE(font.pointSizeF(), systemSize);
        ProgressWindow window;
        // The window is made after the look was applied and takes over the application's font; the
        // question box has to end up with the same family.
        QCOMPARE(window.font().family(), font.family());
        const auto box = ProgressWindow::makeReplaceQuestion(&window, dir_.filePath("short.mpg"));
        QCOMPARE(box->font().family(), font.family());
    }

    // Assistive tools hear the completion buttons' names without the mnemonic.
    void completionButtonsAreNamedWithoutTheirMnemonic() {
        ProgressWindow window;
        // Each pair holds a button's object name and the name a screen reader should speak.
        for (const auto& [name, spoken] :
             {std::pair{"openFolderButton", "開啟資料夾"}, std::pair{"playButton", "播放"}}) {
            auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                     QString::fromUtf8(spoken));
            // The ampersand must stay in the button's text, where it makes the Alt shortcut; only
            // the spoken name goes without it.
            QVERIFY(button->text().contains(QLatin1Char('&')));
        }
    }

    void showsABadLineAsAnError() {
        ProgressWindow window;
        start(window, {"-m", "9", dir_.filePath("short.avi"), dir_.filePath("bad.mpg")});
        // No waiting here: a line that cannot be accepted is answered before start returns. The
        // message names the option at fault.
        QVERIFY(text(window, "statusLabel").startsWith(QStringLiteral("錯誤：選項 -m")));
        QCOMPARE(window.exitCode(), 1);
        QVERIFY(!QFile::exists(dir_.filePath("bad.mpg")));
        // This window is not shown, so isVisible() would be false for any child; isHidden() tells
        // the state of the button itself.
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("playButton"))->isHidden());
    }

    // A long error in a narrow window wraps and the window grows, and a file name longer than
    // a line breaks anywhere: every line is inside its label and the label inside the window. Run
    // offscreen and, by ctest, under Xvfb at several scales with the fonts installed there.
    void longErrorIsShownWhole() {
        const QString folder = dir_.filePath(QStringLiteral("一個很長的資料夾名稱/") +
                                             QString(6, QLatin1Char('d')).repeated(8));
        QVERIFY(QDir().mkpath(folder));
        // 120 letters without a space or hyphen, in which ordinary word wrap finds no place to
        // break. With .avi the file name has 124 characters.
        const QString name = QString(QLatin1Char('x')).repeated(120);
        QFile textFile(folder + QLatin1Char('/') + name + QStringLiteral(".avi"));
        QVERIFY(textFile.open(QIODevice::WriteOnly));
        textFile.write("this is text, not a video\n");
        textFile.close();
        ProgressWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        start(window, {textFile.fileName(), ""});
        // The file exists and can be read but is no video, which ends the run with 2, where a bad
        // option gives 1.
        QCOMPARE(window.exitCode(), 2);
        QCOMPARE(text(window, "inputLabel"),
                 QStringLiteral("輸入：") + name + QStringLiteral(".avi"));
        QCOMPARE(text(window, "outputLabel"),
                 QStringLiteral("輸出：") + name + QStringLiteral(".mpg"));
        QVERIFY(!window.findChild<QProgressBar*>(QStringLiteral("progressBar"))->isVisible());
        // New label texts change the layout only when the event loop handles the posted requests;
        // measured straight away, the labels could still have their old sizes.
        QTest::qWait(50);
        auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
        QVERIFY(text(window, "statusLabel").startsWith(QStringLiteral("錯誤：無法開啟輸入檔")));
        QVERIFY2(status->height() > 2 * status->fontMetrics().height(), "the error wraps");
        // A failure inside the helper is recorded but returns only from the helper, so the other
        // labels are still measured.
        for (const char* label : {"inputLabel", "outputLabel", "statusLabel"}) {
            verifyShownWhole(window, label);
        }
        // text() has taken the zero-width spaces out, so equality means that the accessible name
        // does not contain them either.
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
                 text(window, "statusLabel"));
    }

    // Help and the version are the whole answer of a run, in the window as on a terminal.
    void answersHelpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("shown");
        // The expected text is trimmed, since the usage text is made for a terminal and the label
        // shows it without blank space at its ends.
        QTest::newRow("help") << QStringLiteral("--help")
                              << QString::fromStdString(velmora::encoder::usageText()).trimmed();
        // The version macro is a string literal, so the compiler joins the two into one text.
        QTest::newRow("version") << QStringLiteral("--version")
                                 << QStringLiteral("velmora1 " VELMORA_VERSION);
    }
    void answersHelpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QString, shown);
        ProgressWindow window;
        start(window, {option});
        QCOMPARE(text(window, "statusLabel"), shown);
        // The answer is complete when start returns: nothing is encoded, the exit code is 0 and
        // the button already offers to close.
        QVERIFY(!window.running());
        QCOMPARE(window.exitCode(), 0);
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("關閉"));
    }

    void asksBeforeReplacing() {
        QFile existing(dir_.filePath("keep.mpg"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        QString asked;
        // Stands in for the question box: it notes the path it is asked about and answers false,
        // which means keep the file.
        ProgressWindow window([&](QWidget*, const QString& path) {
            asked = path;
            return false;
        });
        start(window, {dir_.filePath("short.avi"), dir_.filePath("keep.mpg")});
        QCOMPARE(asked, dir_.filePath("keep.mpg"));
        // Keeping the old file gives 5, the same code as a cancelled run, and the text beside it
        // must not call it an error.
        QCOMPARE(window.exitCode(), 5);
        QVERIFY(text(window, "statusLabel").contains(QStringLiteral("保留了原有的輸出檔")));
        QVERIFY(!text(window, "statusLabel").contains(QStringLiteral("錯誤")));
        // The four bytes of "keep" are still there, so the file was neither emptied nor replaced
        // before the answer.
        QCOMPARE(QFile(dir_.filePath("keep.mpg")).size(), 4);
    }

    void replaceQuestionDefaultsToTheSafeAnswer() {
        // The box is built without being shown, so its texts and buttons can be checked with no
        // one to answer it. The null parent gives a box that no window owns.
        const auto box = ProgressWindow::makeReplaceQuestion(nullptr, QStringLiteral("/x/y.mpg"));
        QCOMPARE(box->windowTitle(), QStringLiteral("取代輸出檔？"));
        QVERIFY(box->text().contains(QStringLiteral("/x/y.mpg")));
        QStringList labels;
        for (const QAbstractButton* button : box->buttons()) {
            labels << button->text();
        }
        // The order of the buttons depends on the platform's style, so the labels are sorted
        // before they are compared. 代 comes before 消 by code point, which gives the order expected
        // below.
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("取代"), QStringLiteral("取消")}));
        auto* keep = box->findChild<QPushButton*>(QStringLiteral("keepButton"));
        // The product's icon, on the window and on the boxes it owns.
        ProgressWindow window;
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.windowIcon().availableSizes(),
                 (QList<QSize>{QSize(32, 32), QSize(16, 16)}));
        const auto owned = ProgressWindow::makeReplaceQuestion(&window, QStringLiteral("/x/y.mpg"));
        QCOMPARE(owned->windowIcon().cacheKey(), window.windowIcon().cacheKey());
        // Enter presses the default button and Escape the escape button. Both have to be the one
        // that keeps the file, so that a hasty key press loses nothing.
        QCOMPARE(box->defaultButton(), keep);
        QCOMPARE(box->escapeButton(), keep);
    }

    // The real question, answered the ways a user can: the exit code and the file tell.
    void replaceQuestionAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Enter keeps") << "enter" << 5 << false;
        QTest::newRow("Escape keeps") << "escape" << 5 << false;
        // An answer other than enter and escape is the object name of the button to click.
        QTest::newRow("取消 keeps") << "keepButton" << 5 << false;
        QTest::newRow("取代 replaces") << "replaceButton" << 0 << true;
    }
    void replaceQuestionAnswers() {
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, replaced);
        const QString output = dir_.filePath("answered.mpg");
        QFile::remove(output);
        QFile existing(output);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        QString asked;
        QTimer poll;
        // The question is modal, so start does not return until it is answered. The answer must
        // come from a timer that fires in the box's own event loop, and the timer has to be
        // running before start is called.
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box yet: try again at the next tick, 10 ms later.
            if (box == nullptr) {
                return;
            }
            // Stopped before answering, so that no further tick can answer a second time while the
            // box closes.
            poll.stop();
            asked = box->windowTitle();
            if (answer == QStringLiteral("enter")) {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (answer == QStringLiteral("escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->findChild<QPushButton*>(answer)->click();
            }
        });
        poll.start(10);
        ProgressWindow window;
        window.show();
        start(window, {"-m", "0", dir_.filePath("short.avi"), output});
        // Still empty if no box ever came up, so this also proves that the question was asked.
        QCOMPARE(asked, QStringLiteral("取代輸出檔？"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), exitCode);
        // "keep" is 4 bytes long: a size of 4 means the old file is still there, a larger one that
        // a film took its place.
        QCOMPARE(QFile(output).size() > 4, replaced);
    }

    void cancelLeavesNoFile() {
        ProgressWindow window;
        window.show();
        start(window, {"-m", "4", dir_.filePath("long.avi"), dir_.filePath("cancel.mpg")});
        auto* button = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QCOMPARE(button->text(), QStringLiteral("取消"));
        // Clicked as soon as start has returned, with twenty seconds of film to encode, so the run
        // is still going.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(text(window, "statusLabel").contains(QStringLiteral("已取消")),
                                 kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 5);
        // The stars on both sides and the Hidden flag also catch a partial file under a longer
        // name or one that begins with a dot.
        QCOMPARE(QDir(dir_.path()).entryList({"*cancel*"}, QDir::Files | QDir::Hidden).size(), 0);
    }

    // After a Video CD, one more click makes the disc image, with its own progress and result.
    void discImageAfterAVideoCd() {
        ProgressWindow window;
        window.show();
        // With -v the result is a film for Video CD, which is what makes the disc controls appear;
        // the earlier run without it kept them hidden.
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("vcd.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 0);
        auto* disc = window.findChild<QPushButton*>(QStringLiteral("discImageButton"));
        auto* minutes = window.findChild<QComboBox*>(QStringLiteral("discMinutesBox"));
        QVERIFY(disc->isVisible() && minutes->isVisible());
        QCOMPARE(disc->text(), QStringLiteral("製作光碟映像(&I)"));
        QCOMPARE(disc->accessibleName(), QStringLiteral("製作光碟映像"));
        QList<int> lengths;
        for (int i = 0; i < minutes->count(); ++i) {
            // The minutes are read from the item data, which stays a plain number whatever the
            // entry's text says.
            lengths << minutes->itemData(i).toInt();
        }
        QCOMPARE(lengths, (QList<int>{21, 24, 74, 80, 90, 99}));
        QCOMPARE(minutes->currentData().toInt(), 80);
        QCOMPARE(text(window, "discCountLabel"),
                 QStringLiteral("這部影片可放進一片 80 分鐘的光碟。"));
        // Another disc length changes the sentence at once, without a new run.
        minutes->setCurrentIndex(minutes->findData(74));
        QCOMPARE(text(window, "discCountLabel"),
                 QStringLiteral("這部影片可放進一片 74 分鐘的光碟。"));

        QTest::mouseClick(disc, Qt::LeftButton);
        // The button goes away as soon as its step starts, so a second click cannot start it
        // again.
        QVERIFY(disc->isHidden());
        // The image step is a run of its own: running() is true again after the click, and exit
        // code, status and progress bar are all set anew.
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 0);
        const QString status = text(window, "statusLabel");
        QVERIFY2(status.contains(QStringLiteral("光碟映像 ") + dir_.filePath("vcd.cue")),
                 qPrintable(status));
        QVERIFY(status.contains(QStringLiteral("cdrdao write")));
        QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 100);
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("openFolderButton"))->isVisible());
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("關閉"));
        // Both files take the film's name, so vcd.mpg gives vcd.cue and vcd.bin beside it.
        QVERIFY(QFile::exists(dir_.filePath("vcd.cue")) && QFile::exists(dir_.filePath("vcd.bin")));
    }

    // Existing images get the question, whose safe answer keeps them; declining is a
    // cancellation, and the button stays for another try.
    void discImageAsksBeforeReplacing() {
        // A list, so that the comparison below also shows that the question came exactly once.
        QStringList asked;
        ProgressWindow window([&](QWidget*, const QString& paths) {
            asked << paths;
            return false;
        });
        window.show();
        const QString cue = dir_.filePath("asked.cue");
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("asked.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        // The cue file is put there after the encode and before the click, so it is the image step
        // that has to notice it.
        QFile existing(cue);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("discImageButton")),
                          Qt::LeftButton);
        // Only the cue file exists beforehand, so the question names it and not the bin file.
        QCOMPARE(asked, QStringList{cue});
        QCOMPARE(window.exitCode(), 5);
        QVERIFY(text(window, "statusLabel").contains(QStringLiteral("保留了原有的")));
        QCOMPARE(QFile(cue).size(), 4);
        QVERIFY(!QFile::exists(dir_.filePath("asked.bin")));
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("discImageButton"))->isVisible());
    }

    // A quote cannot be written into the cue sheet: the button refuses before writing, once.
    void discImageRefusesANameTheCueCannotHold() {
        ProgressWindow window;
        window.show();
        // A quote is allowed in a file name, so the encode itself succeeds and only the image step
        // has to refuse.
        const QString output = dir_.filePath(QStringLiteral("say \"hi\".mpg"));
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), output});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 0);
        auto* disc = window.findChild<QPushButton*>(QStringLiteral("discImageButton"));
        QTest::mouseClick(disc, Qt::LeftButton);
        // Checked without waiting: the refusal comes within the click and replaces the 0 of the
        // finished encode.
        QCOMPARE(window.exitCode(), 1);
        const QString status = text(window, "statusLabel");
        QVERIFY2(status.contains(QStringLiteral("引號「\"」")), qPrintable(status));
        QVERIFY(disc->isHidden());
        // The film is the only match: no cue or bin file beside it, and no hidden .velmora- entry
        // left behind.
        QCOMPARE(QDir(dir_.path()).entryList({"say*", ".velmora-*"}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("say \"hi\".mpg")});
    }

    // Cancel stops the image step and leaves no image, only the finished film.
    void discImageCancelLeavesNoImage() {
        ProgressWindow window;
        window.show();
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("stop.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        // Made after the encode has finished. From here to the end of the test the image step
        // finds a vcdimager that only sleeps, so the step cannot finish before Cancel is clicked.
        const SlowVcdimager slow;
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("discImageButton")),
                          Qt::LeftButton);
        auto* button = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QCOMPARE(button->text(), QStringLiteral("取消"));
        // Cancel waits until the window says it is writing the image, so the click comes in that
        // phase and not during the preparation.
        QTRY_VERIFY(text(window, "etaLabel").contains(QStringLiteral("寫入映像")));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(text(window, "statusLabel").contains(QStringLiteral("已取消")),
                                 kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 5);
        // stop.mpg must stay: cancelling the image step does not undo the encode before it.
        QCOMPARE(QDir(dir_.path()).entryList({"*stop*", ".velmora-*"}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("stop.mpg")});
    }

    // A --disc run goes on into the images by itself; the window keeps answering, and its
    // Cancel ends the run with no image.
    void discRunStaysAnswerable() {
        ProgressWindow window;
        window.show();
        // It must be in place before start, because the image step follows the encode in the same
        // run. The encode therefore runs with this PATH too.
        const SlowVcdimager slow;
        start(window,
              {"-v", "--disc", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("both.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(text(window, "etaLabel").contains(QStringLiteral("寫入映像")),
                                 kRunTimeoutMs);
        // The film is finished and its result is shown, yet the run goes on. Waiting for running()
        // to turn false would not catch this stage.
        QVERIFY(window.running());
        QVERIFY(text(window, "statusLabel").startsWith(QStringLiteral("完成：")));
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("discImageButton"))->isHidden());
        auto* button = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QCOMPARE(button->text(), QStringLiteral("取消"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        // The exit code is that of the whole run, so it is 5 although the film itself was
        // completed.
        QCOMPARE(window.exitCode(), 5);
        QVERIFY(text(window, "statusLabel").contains(QStringLiteral("已取消")));
        QCOMPARE(QDir(dir_.path()).entryList({"*both*", ".velmora-*"}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("both.mpg")});
        // The film is there to play, and the images may be tried again.
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("playButton"))->isVisible());
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("discImageButton"))->isVisible());
    }

    // The disc's films: the one just made first, others added, reordered and removed; the count
    // and the menu follow the list, and every control has a spoken name.
    void discFilmListFollowsTheUser() {
        QStringList offered;
        ProgressWindow window(
            ProgressWindow::askWithMessageBox, ProgressWindow::openWithDesktop,
            [&](QWidget*, const QString& folder) {
                offered << folder;
                return QStringList{dir_.filePath("second.mpg"), dir_.filePath("list.mpg")};
            });
        window.show();
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("list.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        // The second film is a copy of the first, so it has to wait until the encode is done.
        QVERIFY(QFile::copy(dir_.filePath("list.mpg"), dir_.filePath("second.mpg")));
        auto* list = window.findChild<QListWidget*>(QStringLiteral("discFilmList"));
        auto* menu = window.findChild<QCheckBox*>(QStringLiteral("menuCheckBox"));
        auto button = [&](const char* name) {
            return window.findChild<QPushButton*>(QString::fromLatin1(name));
        };
        // Reads the list as the user sees it, by file name without the folder.
        const auto films = [&] {
            QStringList names;
            for (int i = 0; i < list->count(); ++i) {
                names << list->item(i)->text();
            }
            return names;
        };
        QCOMPARE(films(), QStringList{"list.mpg"});
        // A menu needs more than one film to choose from, so with one it is both off and disabled.
        QVERIFY(!menu->isEnabled() && !menu->isChecked());
        QVERIFY(button("removeFilmButton")->isEnabled());
        // A single film is first and last at once and can move neither way.
        QVERIFY(!button("moveFilmUpButton")->isEnabled() &&
                !button("moveFilmDownButton")->isEnabled());

        QTest::mouseClick(button("addFilmButton"), Qt::LeftButton);
        QCOMPARE(offered, QStringList{dir_.path()});
        // Chosen films go to the end in the order given, and the same film may be on the list
        // twice.
        QCOMPARE(films(), (QStringList{"list.mpg", "second.mpg", "list.mpg"}));
        // The last film added becomes the current one, so the removal below takes the second
        // list.mpg and not the first.
        QCOMPARE(list->currentRow(), 2);
        QVERIFY(menu->isEnabled() && menu->isChecked());
        // Three films of about a second each come to less than ten seconds, which fixes all but
        // the last digit; that one is left open because the exact length may differ a little.
        QVERIFY2(text(window, "discCountLabel").startsWith(QStringLiteral("3 部影片共長 00:0")),
                 qPrintable(text(window, "discCountLabel")));
        QVERIFY(
            text(window, "discCountLabel").endsWith(QStringLiteral("可放進一片 80 分鐘的光碟。")));

        QTest::mouseClick(button("removeFilmButton"), Qt::LeftButton);
        QCOMPARE(films(), (QStringList{"list.mpg", "second.mpg"}));
        // The selection moves along with the film, from row 1 to row 0, so the click on the down
        // button afterwards acts on the same film.
        list->setCurrentRow(1);
        QTest::mouseClick(button("moveFilmUpButton"), Qt::LeftButton);
        QCOMPARE(films(), (QStringList{"second.mpg", "list.mpg"}));
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(!button("moveFilmUpButton")->isEnabled());
        QTest::mouseClick(button("moveFilmDownButton"), Qt::LeftButton);
        QCOMPARE(films(), (QStringList{"list.mpg", "second.mpg"}));
        QVERIFY(text(window, "discCountLabel").startsWith(QStringLiteral("2 部影片共長")));

        // The user's choice of no menu stays while there are several films.
        menu->setChecked(false);
        // Adds the same two films again, which makes four. The first time this switched the menu
        // on; now the user has switched it off, and that has to hold.
        QTest::mouseClick(button("addFilmButton"), Qt::LeftButton);
        QVERIFY(menu->isEnabled() && !menu->isChecked());
        // Counts down from 4 to 2, which makes three removals and leaves one film.
        for (int i = list->count(); i > 1; --i) {
            QTest::mouseClick(button("removeFilmButton"), Qt::LeftButton);
        }
        QCOMPARE(list->count(), 1);
        QVERIFY(!menu->isEnabled() && !menu->isChecked());
        QCOMPARE(text(window, "discCountLabel"),
                 QStringLiteral("這部影片可放進一片 80 分鐘的光碟。"));
        // The last film may go as well: the list is then empty, the image button is disabled and
        // the label asks for films.
        QTest::mouseClick(button("removeFilmButton"), Qt::LeftButton);
        QVERIFY(!button("discImageButton")->isEnabled());
        QCOMPARE(text(window, "discCountLabel"), QStringLiteral("請加入影片。"));

        // This list and the next go together by position, so a control added to one needs its name
        // at the same place in the other.
        const QList<QWidget*> controls{list,
                                       button("addFilmButton"),
                                       button("removeFilmButton"),
                                       button("moveFilmUpButton"),
                                       button("moveFilmDownButton"),
                                       window.findChild<QComboBox*>("discMinutesBox"),
                                       window.findChild<QComboBox*>("chapterMinutesBox"),
                                       menu};
        const QStringList spoken{"光碟上的影片", "加入影片", "移除",     "上移",
                                 "下移",         "光碟長度", "章節間隔", "選單"};
        for (int i = 0; i < controls.size(); ++i) {
            QCOMPARE(controls[i]->accessibleName(), spoken[i]);
        }
        auto* chapters = window.findChild<QComboBox*>("chapterMinutesBox");
        QList<int> intervals;
        for (int i = 0; i < chapters->count(); ++i) {
            intervals << chapters->itemData(i).toInt();
        }
        // The intervals are taken from the item data, like the disc lengths, and 5 is the one
        // selected to begin with.
        QCOMPARE(intervals, (QList<int>{0, 5, 10, 15}));
        QCOMPARE(chapters->currentData().toInt(), 5);
    }

    // Two films make one image with a track each, named after the film just made.
    void discOfTwoFilms() {
        // The chooser only returns a path, so the file need not exist until the add button is
        // clicked.
        ProgressWindow window(
            ProgressWindow::askWithMessageBox, ProgressWindow::openWithDesktop,
            [&](QWidget*, const QString&) { return QStringList{dir_.filePath("other.mpg")}; });
        window.show();
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("pair.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QVERIFY(QFile::copy(dir_.filePath("pair.mpg"), dir_.filePath("other.mpg")));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("addFilmButton")),
                          Qt::LeftButton);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("discImageButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 0);
        QVERIFY(text(window, "statusLabel").contains(dir_.filePath("pair.cue")));
        const auto info = velmora::test::runProcess(
            {"vcd-info", "--no-banner", "-c", dir_.filePath("pair.cue").toStdString()});
        // vcd-info numbers tracks from 1 and sequences from 0, so the second film appears as track
        // 2 with SEQUENCE[1]. A track 3 would mean something beyond the two films.
        QVERIFY2(info.out.find("track#  2 (SEQUENCE[1])") != std::string::npos, info.out.c_str());
        QVERIFY(info.out.find("track#  3") == std::string::npos);
        // Selection lists are how a Video CD holds a menu. Nothing here touched the check box, so
        // this shows that the menu that comes on with a second film reaches the image.
        QVERIFY(info.out.find("selection list descriptor") != std::string::npos);
    }

    // A film the user can take out again is refused with its reason; the list and the button
    // stay for the next try.
    void discRefusesAFilmButKeepsTheStep() {
        // The film offered is the AVI source, which is not in the form a Video CD needs.
        ProgressWindow window(
            ProgressWindow::askWithMessageBox, ProgressWindow::openWithDesktop,
            [&](QWidget*, const QString&) { return QStringList{dir_.filePath("short.avi")}; });
        window.show();
        start(window, {"-v", "-m", "0", dir_.filePath("short.avi"), dir_.filePath("kept.mpg")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("addFilmButton")),
                          Qt::LeftButton);
        auto* disc = window.findChild<QPushButton*>(QStringLiteral("discImageButton"));
        QTest::mouseClick(disc, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 1);
        // The message has to name the file at fault, since the list also holds a film that is
        // fine.
        QVERIFY2(text(window, "statusLabel").contains(QStringLiteral("short.avi")),
                 qPrintable(text(window, "statusLabel")));
        QVERIFY(disc->isVisible());
        // The refused film stays beside kept.mpg, so the user can take it out and click again.
        QCOMPARE(window.findChild<QListWidget*>()->count(), 2);
        QVERIFY(!QFile::exists(dir_.filePath("kept.cue")));
    }

private:
    // Turns the arguments into the string views that the window's start expects.
    static void start(ProgressWindow& window, const QStringList& args) {
        std::vector<std::string> storage;
        for (const QString& arg : args) {
            storage.push_back(arg.toStdString());
        }
        // The views point into the strings of storage, so they are made only after the last
        // push_back: a growing vector moves its strings, and a short string keeps its text inside
        // itself. They are valid until this function returns.
        const std::vector<std::string_view> views(storage.begin(), storage.end());
        window.start(views);
    }

    // Removed with its contents when the test object is destroyed, after the last test.
    QTemporaryDir dir_;
};

} // namespace

// Supplies main() and the QApplication that has to exist before the first widget is made.
QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
