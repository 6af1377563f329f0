// The progress window's disc step: its own progress in the window's bar and line, and the
// images at the end.
#include "encoder/front_end/progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace velmora::encoder {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void ProgressWindow::showDiscProgress(const disc::DiscProgress& progress) {
    if (postedFromWorker([progress](ProgressWindow& w) { w.showDiscProgress(progress); })) {
        return;
    }
    bar_->setValue(static_cast<int>(100 * progress.fraction));
    eta_->setText(qs(progress.line.chinese));
}

void ProgressWindow::showDiscResult(const disc::DiscResult& result) {
    if (postedFromWorker([result](ProgressWindow& w) { w.showDiscResult(result); })) {
        return;
    }
    joinWorker();
    finished_ = true;
    exitCode_ = 0;
    bar_->setValue(100);
    eta_->clear();
    eta_->hide();
    QString text;
    for (const Message& line : disc::discResultMessages(result)) {
        text += qs(line.chinese) + QLatin1Char('\n');
    }
    for (const Message& warning : result.warnings) {
        text += QStringLiteral("注意：") + qs(warning.chinese) + QLatin1Char('\n');
    }
    text += qs(disc::burnMessage(result).chinese);
    setStatus(text);
    openFolder_->show();
    announceResult(text);
}

} // namespace velmora::encoder
