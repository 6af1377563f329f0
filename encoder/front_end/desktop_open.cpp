#include "encoder/front_end/progress_window.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <array>

namespace velmora::encoder {
namespace {

// xdg-open's own verdicts that nothing could open the file: 3, no tool found; 4, the action
// failed. They come at once; a later exit is a player run in the foreground finishing, whose
// code says nothing of what the desktop has registered.
constexpr std::array kNothingToOpenWith{3, 4};
constexpr qint64 kVerdictMs = 5000;

} // namespace

void ProgressWindow::openWithDesktop(const QUrl& url, std::function<void()> failed) {
    // QDesktopServices reports success as soon as xdg-open starts, so its verdict is lost:
    // where xdg-open exists, run it ourselves (no shell) and hear how it ends.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!QDesktopServices::openUrl(url)) {
            failed();
        }
        return;
    }
    // Unowned: a player in the foreground may outlive the window, and deleting a running
    // QProcess would kill it.
    auto* process = new QProcess;
    // Nothing reads its output, so a chatty player must not fill a pipe and stall.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             failed();
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, clock](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && clock.elapsed() < kVerdictMs &&
                             std::ranges::find(kNothingToOpenWith, code) !=
                                 kNothingToOpenWith.end()) {
                             failed();
                         }
                         process->deleteLater();
                     });
    // Encoded as QDesktopServices hands it on; a URL never starts with '-'.
    process->start(xdgOpen, {QString::fromLatin1(url.toEncoded())});
}

} // namespace velmora::encoder
