#include "platform/app.h"

#include "platform/translation/traditional_chinese_look.h"

#include <QApplication>
#include <filesystem>

namespace velmora {

int AfxWinMain(CWinApp& app, int argc, char** argv) {
    QApplication application(argc, argv);
    // The look the dialog templates were drawn for: plain frames, small check boxes.
    QApplication::setStyle(QStringLiteral("Windows"));
    // The dialogs draw with their templates' Ming face; Qt's own dialogs load theirs when they
    // open.
    useTraditionalChineseLookWhenNeeded(application);
    if (app.m_strAppName.empty()) {
        app.m_strAppName =
            std::filesystem::path(QCoreApplication::applicationFilePath().toStdString())
                .stem()
                .string();
    }
    if (app.InitInstance() != FALSE) {
        QApplication::exec();
    }
    return app.ExitInstance();
}

} // namespace velmora
