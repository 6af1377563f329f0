// The converter's start-up as the program runs it: the checks run inside InitInstance.
#include "platform/app.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QTest>

namespace {

class AppStartupTest : public QObject {
    Q_OBJECT

private slots:
    // Message boxes and the file dialog are drawn with a face for Taiwan, at the system's size.
    void textIsDrawnWithATraditionalChineseFace() {
        const QFont font = QApplication::font();
        QVERIFY2(QFontDatabase::writingSystems(font.family())
                     .contains(QFontDatabase::TraditionalChinese),
                 qPrintable(font.family()));
        QCOMPARE(font.pointSizeF(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
        const QMessageBox box(QMessageBox::Question, QStringLiteral("velmora"),
                              QStringLiteral("？"));
        QCOMPARE(box.font().family(), font.family());
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.font().family(), font.family());
    }
};

class TestApp : public velmora::CWinApp {
public:
    TestApp(int argc, char** argv) : argc_(argc), argv_(argv) {}
    velmora::BOOL InitInstance() override {
        AppStartupTest test;
        result_ = QTest::qExec(&test, argc_, argv_);
        return velmora::FALSE;
    }
    int ExitInstance() override { return result_; }

private:
    int argc_;
    char** argv_;
    int result_ = 1;
};

} // namespace

int main(int argc, char** argv) {
    TestApp app(argc, argv);
    return velmora::AfxWinMain(app, argc, argv);
}

#include "app_startup_test.moc"
