// The progress window's disc step: after a finished Video CD, 製作光碟映像 with a disc length,
// its own progress in the window's bar and line, Cancel, and the images at the end.
#include "encoder/disc/disc_layout.h"
#include "encoder/front_end/progress_window.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <iterator>

namespace velmora::encoder {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// What the list shows for a disc length: 8 cm discs say so.
QString minutesText(int minutes) {
    constexpr int kLongestSmallDisc = 24;
    return minutes <= kLongestSmallDisc ? QStringLiteral("%1 分鐘（8 公分）").arg(minutes)
                                        : QStringLiteral("%1 分鐘").arg(minutes);
}

} // namespace

void ProgressWindow::addDiscControls(QBoxLayout* layout, QBoxLayout* buttons) {
    disc_ = new QPushButton(QStringLiteral("製作光碟映像(&I)"), this);
    disc_->setObjectName(QStringLiteral("discImageButton"));
    disc_->setAccessibleName(QStringLiteral("製作光碟映像"));
    buttons->addWidget(disc_);

    discRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(discRow_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("光碟長度(&L)："), discRow_);
    discMinutes_ = new QComboBox(discRow_);
    discMinutes_->setObjectName(QStringLiteral("discMinutesBox"));
    discMinutes_->setAccessibleName(QStringLiteral("光碟長度"));
    label->setBuddy(discMinutes_);
    for (const int minutes : disc::kDiscMinutes) {
        discMinutes_->addItem(minutesText(minutes), minutes);
    }
    discMinutes_->setCurrentIndex(discMinutes_->findData(disc::kDefaultDiscMinutes));
    discCount_ = new QLabel(discRow_);
    discCount_->setObjectName(QStringLiteral("discCountLabel"));
    discCount_->setWordWrap(true);
    row->addWidget(label);
    row->addWidget(discMinutes_);
    row->addWidget(discCount_, 1);
    layout->addWidget(discRow_);

    disc_->hide();
    discRow_->hide();
    connect(discMinutes_, &QComboBox::currentIndexChanged, this, [this] { showDiscCount(); });
    connect(disc_, &QPushButton::clicked, this, [this] { startDisc(); });
}

void ProgressWindow::offerDisc() {
    if (!session_.madeVideoCd()) {
        return;
    }
    showDiscCount();
    disc_->show();
    discRow_->show();
    growToFit();
}

void ProgressWindow::showDiscCount() {
    const int minutes = discMinutes_->currentData().toInt();
    const qint64 bytes = QFileInfo(finishedOutput_).size();
    const int discs = disc::discsNeeded(bytes, minutes);
    discCount_->setText(
        qs(disc::discsNeededMessage(static_cast<std::size_t>(discs), minutes).chinese));
}

void ProgressWindow::startDisc() {
    if (running()) {
        return;
    }
    // The question, if any, comes here on the window's thread; the work on the worker's.
    if (const std::optional<int> ended = session_.prepareDisc()) {
        finishRun(*ended);
        return;
    }
    const int minutes = discMinutes_->currentData().toInt();
    disc_->hide();
    discRow_->hide();
    bar_->setAccessibleName(QStringLiteral("光碟映像進度"));
    bar_->setValue(0);
    bar_->show();
    eta_->clear();
    eta_->show();
    setStatus(QStringLiteral("製作光碟映像（%1 分鐘的光碟）…").arg(minutes));
    button_->setText(QStringLiteral("取消"));
    button_->setEnabled(true);
    button_->setDefault(false);
    // Cancel stopped the last try; a signal has closed the window before this could be clicked.
    cancel_.reset();
    startWorker([this, minutes] { return session_.makeDisc(minutes, cancel_); });
}

void ProgressWindow::showDiscProgress(const disc::DiscProgress& progress) {
    if (postedFromWorker([progress](ProgressWindow& w) { w.showDiscProgress(progress); })) {
        return;
    }
    bar_->setValue(static_cast<int>(100 * progress.fraction));
    eta_->setText(qs(progress.line.chinese));
}

} // namespace velmora::encoder
