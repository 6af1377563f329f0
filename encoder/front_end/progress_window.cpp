#include "encoder/front_end/progress_window.h"

#include "encoder/disc/disc_layout.h"
#include "encoder/front_end/front_end.h"
#include "encoder/front_end/product_look.h"
#include "encoder/front_end/progress_text.h"
#include "encoder/mux/output_file.h"
#include "encoder/process_claim.h"
#include "encoder/text_format.h"
#include "platform/translation/traditional_chinese_look.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace velmora::encoder {
namespace {

constexpr int kWindowWidth = 460;
constexpr int kSignalWatchMs = 100;
constexpr int kCascadeStep = 32; // one title bar and a little more
constexpr int kCascadeSlots = 8; // after that the windows start over at the centre

// The first window slot no other running progress window of this user holds; the claim keeps
// it for as long as this process lives.
int claimWindowSlot(std::optional<ProcessClaim>& claim) {
    for (int slot = 0; slot < kCascadeSlots; ++slot) {
        claim = ProcessClaim::tryClaim(format("velmora1/window/{}/{}", getuid(), slot));
        if (claim) {
            return slot;
        }
    }
    return 0;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Labels wrap only where a line may break, and a long file name has no such place, so it would
// be cut off: long runs get zero-width spaces between their characters. Assistive tools get
// the text as it is.
void setWrappingText(QLabel* label, const QString& text) {
    constexpr int kLongRun = 24;
    static const QRegularExpression longRun(QStringLiteral("\\S{%1,}").arg(kLongRun + 1));
    QString shown;
    qsizetype done = 0;
    for (auto match = longRun.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch run = match.next();
        shown += text.mid(done, run.capturedStart() - done);
        for (qsizetype i = run.capturedStart(); i < run.capturedEnd(); ++i) {
            shown += text.at(i);
            // Never between the halves of a surrogate pair, nor after the run's end.
            if (!text.at(i).isHighSurrogate() && i + 1 < run.capturedEnd()) {
                shown += QChar(0x200B);
            }
        }
        done = run.capturedEnd();
    }
    shown += text.mid(done);
    label->setText(shown);
    label->setAccessibleName(text);
}

} // namespace

std::unique_ptr<QMessageBox> ProgressWindow::makeReplaceQuestion(QWidget* parent,
                                                                 const QString& path) {
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Question, QStringLiteral("取代輸出檔？"),
        QStringLiteral("輸出檔 %1 已存在，要取代嗎？").arg(path), QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    QPushButton* replace = box->addButton(QStringLiteral("取代"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    replace->setObjectName(QStringLiteral("replaceButton"));
    keep->setObjectName(QStringLiteral("keepButton"));
    // A stray Enter or Escape must never replace the user's file.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    return box;
}

bool ProgressWindow::askWithMessageBox(QWidget* parent, const QString& path) {
    const auto box = makeReplaceQuestion(parent, path);
    box->exec();
    return box->clickedButton() != nullptr &&
           box->clickedButton()->objectName() == QStringLiteral("replaceButton");
}

ProgressWindow::ProgressWindow(ConfirmReplace confirmReplace, OpenUrl openUrl,
                               ChooseFilms chooseFilms, QWidget* parent)
    : QDialog(parent), confirmReplace_(std::move(confirmReplace)), openUrl_(std::move(openUrl)),
      chooseFilms_(std::move(chooseFilms)), input_(new QLabel(this)), output_(new QLabel(this)),
      bar_(new QProgressBar(this)), eta_(new QLabel(this)), status_(new QLabel(this)),
      button_(new QPushButton(QStringLiteral("取消"), this)),
      openFolder_(new QPushButton(QStringLiteral("開啟資料夾(&F)"), this)),
      play_(new QPushButton(QStringLiteral("播放(&P)"), this)) {
    setWindowTitle(QStringLiteral("velmora1 — MPEG-1 編碼"));
    // Message boxes owned by the window take its icon.
    setWindowIcon(productIcon());
    setObjectName(QStringLiteral("progressWindow"));
    input_->setObjectName(QStringLiteral("inputLabel"));
    output_->setObjectName(QStringLiteral("outputLabel"));
    bar_->setObjectName(QStringLiteral("progressBar"));
    eta_->setObjectName(QStringLiteral("etaLabel"));
    status_->setObjectName(QStringLiteral("statusLabel"));
    button_->setObjectName(QStringLiteral("cancelButton"));
    openFolder_->setObjectName(QStringLiteral("openFolderButton"));
    play_->setObjectName(QStringLiteral("playButton"));
    // Assistive tools name a button without its mnemonic, as the converter window's are.
    openFolder_->setAccessibleName(QStringLiteral("開啟資料夾"));
    play_->setAccessibleName(QStringLiteral("播放"));
    for (QLabel* label : {input_, output_, status_}) {
        label->setWordWrap(true);
    }
    bar_->setAccessibleName(QStringLiteral("轉換進度"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{input_, output_, bar_, eta_, status_}) {
        layout->addWidget(widget);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openFolder_);
    buttons->addWidget(play_);
    // Room the window has beyond its text goes below the text, not between the lines.
    layout->addStretch();
    addDiscControls(layout, buttons);
    buttons->addStretch();
    buttons->addWidget(button_);
    layout->addLayout(buttons);
    setMinimumWidth(kWindowWidth);
    // What comes after a finished conversion; shown only then.
    openFolder_->hide();
    play_->hide();
    connect(button_, &QPushButton::clicked, this, &ProgressWindow::onButton);
    connect(openFolder_, &QPushButton::clicked, this, [this] {
        const QFileInfo output(finishedOutput_);
        openOutput(QUrl::fromLocalFile(output.absolutePath()),
                   QStringLiteral("桌面沒有可開啟資料夾的程式。請安裝檔案管理員，或自行開啟 %1。")
                       .arg(output.absolutePath()));
    });
    connect(play_, &QPushButton::clicked, this, [this] {
        const QFileInfo output(finishedOutput_);
        openOutput(QUrl::fromLocalFile(output.absoluteFilePath()),
                   QStringLiteral("桌面沒有可播放 %1 的程式。請安裝影片播放程式（例如 VLC 或 "
                                  "mpv），或指定 MPEG 檔案的預設程式。")
                       .arg(output.fileName()));
    });
}

ProgressWindow::~ProgressWindow() {
    cancel_.cancel();
    joinWorker();
}

void ProgressWindow::joinWorker() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ProgressWindow::start(std::span<const std::string_view> args) {
    if (const std::optional<int> ended = session_.prepare(args)) {
        finishRun(*ended);
        return;
    }
    startWorker([this] { return session_.run(cancel_); });
}

void ProgressWindow::showFiles(const std::string& input, const std::string& output) {
    const QString outputPath = qs(resolveOutputPath(input, output));
    setWrappingText(input_, QStringLiteral("輸入：") + QFileInfo(qs(input)).fileName());
    setWrappingText(output_, QStringLiteral("輸出：") + QFileInfo(outputPath).fileName());
    input_->setToolTip(qs(input));
    output_->setToolTip(outputPath);
    growToFit();
}

void ProgressWindow::showText(const std::string& text) {
    setStatus(qs(text).trimmed());
    announceResult(qs(text).trimmed());
}

void ProgressWindow::showNotes(std::span<const Note> notes) {
    QString text;
    for (const Note& note : notes) {
        text += qs(note.chinese) + QLatin1Char('\n');
    }
    setStatus(text.trimmed());
}

SessionFrontEnd::ReplaceAnswer ProgressWindow::askReplace(std::span<const std::string> existing) {
    QStringList paths;
    for (const std::string& path : existing) {
        paths << qs(path);
    }
    return confirmReplace_(this, paths.join(QLatin1Char('\n'))) ? ReplaceAnswer::Replace
                                                                : ReplaceAnswer::Keep;
}

void ProgressWindow::showStart(const Conversion& conversion) {
    frameRate_ = av_q2d(conversion.plan().frameRate);
}

void ProgressWindow::setStatus(const QString& text) {
    setWrappingText(status_, text);
    growToFit();
}

void ProgressWindow::growToFit() {
    // A wrapping label needs a height for its width, which a window's layout does not ask of
    // the window by itself: grow here, never shrinking what the user has sized.
    layout()->activate();
    const int needed = heightForWidth(width());
    if (needed > height()) {
        resize(width(), needed);
    }
    // Grown downwards, the window may pass its screen's bottom (the disc step at scale 2): it
    // moves up as far as its top stays on the screen.
    if (const QScreen* screen = this->screen(); screen != nullptr && isVisible()) {
        const QRect available = screen->availableGeometry();
        const QRect frame = frameGeometry();
        const int over = frame.bottom() - available.bottom();
        if (over > 0) {
            move(x(), std::max(available.top(), y() - over));
        }
    }
}

void ProgressWindow::showCascaded(int slot) {
    adjustSize();
    QRect frame(QPoint(), size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    move(frame.topLeft() + QPoint(slot, slot) * kCascadeStep);
    show();
}

void ProgressWindow::showProgress(const Progress& progress) {
    if (postedFromWorker([progress](ProgressWindow& w) { w.showProgress(progress); })) {
        return;
    }
    if (progress.totalFrames > 0) {
        bar_->setValue(static_cast<int>(
            std::min<std::int64_t>(100, 100 * progress.frames / progress.totalFrames)));
    }
    const double fps = progress.elapsedSeconds > 0 ? progress.frames / progress.elapsedSeconds : 0;
    eta_->setText(QStringLiteral("剩餘時間 %1　%2 幀　%3 fps　%4× 即時")
                      .arg(qs(clockText(remainingSeconds(progress))))
                      .arg(progress.frames)
                      .arg(fps, 0, 'f', 1)
                      .arg(fps / frameRate_, 0, 'f', 2));
}

void ProgressWindow::showEnd(const StepEnd& end) {
    if (postedFromWorker([end](ProgressWindow& w) { w.showEnd(end); })) {
        return;
    }
    lastEnd_ = end;
    if (end.step == StepEnd::Step::Conversion && end.outcome == StepEnd::Outcome::Done) {
        finishedOutput_ = qs(session_.finishedOutput());
    }
    if (end.more) {
        // The film is done and the images follow in the same run: the bar starts again.
        setStatus(endText(end));
        bar_->setAccessibleName(QStringLiteral("光碟映像進度"));
        bar_->setValue(0);
        eta_->clear();
    }
}

QString ProgressWindow::endText(const StepEnd& end) {
    QString text;
    for (const Message& line : end.lines) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + qs(line.chinese);
    }
    return end.outcome == StepEnd::Outcome::Failed ? QStringLiteral("錯誤：") + text : text;
}

void ProgressWindow::finishRun(int exitCode) {
    joinWorker();
    finished_ = true;
    exitCode_ = exitCode;
    if (!lastEnd_) {
        return; // the help or the version is all there is to show
    }
    eta_->clear();
    eta_->hide();
    const StepEnd& end = *lastEnd_;
    const QString text = endText(end);
    setStatus(text);
    // A finished film stays there to open, whatever became of the images after it.
    if (!finishedOutput_.isEmpty()) {
        openFolder_->show();
        play_->show();
    }
    if (end.outcome == StepEnd::Outcome::Done) {
        bar_->setValue(100);
        if (end.step == StepEnd::Step::Conversion) {
            offerDisc();
        }
    } else {
        // An error leaves no progress to show; a bar at 0 % would only mislead.
        bar_->hide();
        // A disc step that failed or was cancelled may be tried again; the film is there. A
        // name no cue sheet can hold would only be refused again.
        if (disc::cueBreakingCharacter(finishedOutput_.toStdString())) {
            disc_->hide();
            discRow_->hide();
        } else {
            offerDisc();
        }
    }
    announceResult(text);
}

void ProgressWindow::announceResult(const QString& text) {
    button_->setText(QStringLiteral("關閉"));
    button_->setEnabled(true);
    // A label changing is silent to a screen reader: the result becomes the description of
    // the window and of the button that focus moves to, and assistive tools get an alert.
    setAccessibleDescription(text);
    button_->setAccessibleDescription(text);
    button_->setDefault(true);
    // Cancel had the focus and is now 關閉: focus leaves and comes back, so the move is told.
    button_->clearFocus();
    button_->setFocus(Qt::OtherFocusReason);
    // Qt 6.4's AT-SPI bridge passes no alert on; newer bridges and other platforms do.
    QAccessibleEvent alert(status_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // Covered by another window, the end would pass unseen: the window manager marks it
    // urgent (a no-op while the window is active).
    QApplication::alert(this);
}

void ProgressWindow::onButton() {
    if (running()) {
        cancel_.cancel();
        button_->setEnabled(false);
        setStatus(QStringLiteral("正在取消…"));
        return;
    }
    accept();
}

void ProgressWindow::openOutput(const QUrl& url, const QString& failure) {
    // The verdict may come after the window has closed.
    openUrl_(url, [window = QPointer<ProgressWindow>(this), failure] {
        if (window == nullptr) {
            return;
        }
        // Not modal: the window stays usable and tests never block on it.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("無法開啟"), failure,
                                    QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("openFailedBox"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void ProgressWindow::reject() {
    // Escape and the close box cancel a running conversion first.
    if (running()) {
        onButton();
        return;
    }
    QDialog::reject();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (running()) {
        onButton();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int runInWindow(std::span<const std::string_view> args, int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(productIcon());
    useTraditionalChineseLook(app);
    ProgressWindow window;
    installStopSignals(window.cancelToken());
    // A signal cancels the run like Cancel does; once it has stopped, the window goes too.
    QTimer signalWatch;
    QObject::connect(&signalWatch, &QTimer::timeout, &window, [&window] {
        if (!stopSignalReceived()) {
            return;
        }
        // A signal while the replace question is open answers it 取消, keeping the file.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal != &window) {
            modal->close();
        }
        if (!window.running()) {
            window.done(0);
        }
    });
    signalWatch.start(kSignalWatchMs);
    std::optional<ProcessClaim> slotClaim;
    window.showCascaded(claimWindowSlot(slotClaim));
    window.start(args);
    window.exec();
    return window.exitCode();
}

} // namespace velmora::encoder
