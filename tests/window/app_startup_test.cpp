// The converter's start-up as the program runs it: the checks run inside InitInstance.
#include "platform/app.h"
#include "platform/qt/file_dialog_service.h"
#include "platform/qt/message_box_service.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

class AppStartupTest : public QObject {
    Q_OBJECT

public:
    explicit AppStartupTest(const velmora::CWinApp& app) : app_(app) {}

private slots:
    // Message boxes and the file dialog are drawn with a face for Taiwan, at the system's size,
    // loaded only when the first of them opens.
    void textIsDrawnWithATraditionalChineseFace() {
        const auto shown = std::make_shared<QString>();
        const auto watch = [shown] {
            QTimer::singleShot(0, [shown] {
                QWidget* dialog = QApplication::activeModalWidget();
                QVERIFY(dialog != nullptr);
                *shown = dialog->font().family();
                dialog->close();
            });
        };
        watch();
        velmora::QtMessageBoxService(app_).AfxMessageBox("？", 0);
        const QFont font = QApplication::font();
        QVERIFY2(QFontDatabase::writingSystems(font.family())
                     .contains(QFontDatabase::TraditionalChinese),
                 qPrintable(font.family()));
        QCOMPARE(font.pointSizeF(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
        QCOMPARE(*shown, font.family());

        shown->clear();
        watch();
        velmora::QtFileDialogService().run({});
        QCOMPARE(*shown, font.family());
    }

    // A context menu that comes first (a text field's own) brings the face before it is made.
    void aContextMenuIsDrawnWithTheFaceToo() {
        QLineEdit field;
        field.show();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                field.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&field, &event);
        // The field pops its menu up without waiting for it.
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu != nullptr);
        const QString shown = menu->font().family();
        menu->close();
        const QString family = QApplication::font().family();
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::TraditionalChinese),
                 qPrintable(family));
        QCOMPARE(shown, family);
    }

private:
    const velmora::CWinApp& app_;
};

class TestApp : public velmora::CWinApp {
public:
    TestApp(int argc, char** argv) : argc_(argc), argv_(argv) {}
    velmora::BOOL InitInstance() override {
        AppStartupTest test(*this);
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
