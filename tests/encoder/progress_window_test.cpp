#include "encoder/front_end/progress_window.h"
#include "tests/support/test_video.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

using velmora::encoder::ProgressWindow;

namespace {

constexpr int kRunTimeoutMs = 120000;

bool makeVideo(const QString& path, const char* seconds) {
    return velmora::test::makeTestVideo(path.toStdString(), {.seconds = seconds, .toneRate = 44100})
               .exitCode == 0;
}

QString text(const ProgressWindow& window, const char* name) {
    return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(makeVideo(dir_.filePath("short.avi"), "1"));
        QVERIFY(makeVideo(dir_.filePath("long.avi"), "20"));
    }

    void showsProgressAndTheResult() {
        ProgressWindow window;
        window.show();
        start(window, {"-m", "0", dir_.filePath("short.avi"), dir_.filePath("short.mpg")});
        QCOMPARE(text(window, "inputLabel"), QStringLiteral("輸入：short.avi"));
        QCOMPARE(text(window, "outputLabel"), QStringLiteral("輸出：short.mpg"));
        QTRY_VERIFY_WITH_TIMEOUT(text(window, "statusLabel").startsWith(QStringLiteral("完成")),
                                 kRunTimeoutMs);
        QVERIFY(text(window, "statusLabel").contains(QStringLiteral("kbit/s")));
        QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 100);
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("關閉"));
        QCOMPARE(window.exitCode(), 0);
        QVERIFY(QFile::exists(dir_.filePath("short.mpg")));
    }

    void showsABadLineAsAnError() {
        ProgressWindow window;
        start(window, {"-m", "9", dir_.filePath("short.avi"), dir_.filePath("bad.mpg")});
        QVERIFY(text(window, "statusLabel").startsWith(QStringLiteral("錯誤：選項 -m")));
        QCOMPARE(window.exitCode(), 1);
        QVERIFY(!QFile::exists(dir_.filePath("bad.mpg")));
    }

    void asksBeforeReplacing() {
        QFile existing(dir_.filePath("keep.mpg"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        QString asked;
        ProgressWindow window([&](QWidget*, const QString& path) {
            asked = path;
            return false;
        });
        start(window, {dir_.filePath("short.avi"), dir_.filePath("keep.mpg")});
        QCOMPARE(asked, dir_.filePath("keep.mpg"));
        QCOMPARE(window.exitCode(), 3);
        QVERIFY(text(window, "statusLabel").contains(QStringLiteral("未取代")));
        QCOMPARE(QFile(dir_.filePath("keep.mpg")).size(), 4);
    }

    void cancelLeavesNoFile() {
        ProgressWindow window;
        window.show();
        start(window, {"-m", "4", dir_.filePath("long.avi"), dir_.filePath("cancel.mpg")});
        auto* button = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QCOMPARE(button->text(), QStringLiteral("取消"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(text(window, "statusLabel").contains(QStringLiteral("已取消")),
                                 kRunTimeoutMs);
        QCOMPARE(window.exitCode(), 5);
        QCOMPARE(QDir(dir_.path()).entryList({"*cancel*"}, QDir::Files | QDir::Hidden).size(), 0);
    }

private:
    static void start(ProgressWindow& window, const QStringList& args) {
        std::vector<std::string> storage;
        for (const QString& arg : args) {
            storage.push_back(arg.toStdString());
        }
        const std::vector<std::string_view> views(storage.begin(), storage.end());
        window.start(views);
    }

    QTemporaryDir dir_;
};

} // namespace

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
