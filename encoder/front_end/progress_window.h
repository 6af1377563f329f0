#pragma once

#include "encoder/front_end/session.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QListWidget;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QUrl;

namespace velmora::encoder {

// The small window of the show mode: file names, a progress bar, the time left, Cancel, and
// at the end the result or the error, in Traditional Chinese.
class ProgressWindow : public QDialog, private SessionFrontEnd {
public:
    // Asks whether an existing output may be replaced; tests answer without a modal box.
    using ConfirmReplace = std::function<bool(QWidget* parent, const QString& path)>;
    static bool askWithMessageBox(QWidget* parent, const QString& path);
    // The question itself, unshown: 取代 and 取消, with 取消 the default and Escape's answer.
    static std::unique_ptr<QMessageBox> makeReplaceQuestion(QWidget* parent, const QString& path);

    // Hands a file or folder to the desktop (its file manager, its player) and calls `failed`,
    // perhaps later, when the desktop has nothing to open it with. Tests record the URL instead.
    using OpenUrl = std::function<void(const QUrl& url, std::function<void()> failed)>;
    static void openWithDesktop(const QUrl& url, std::function<void()> failed);

    // Asks for Video CD films to put on the disc, several at once; tests answer without a dialog.
    using ChooseFilms = std::function<QStringList(QWidget* parent, const QString& folder)>;
    static QStringList chooseWithFileDialog(QWidget* parent, const QString& folder);

    explicit ProgressWindow(ConfirmReplace confirmReplace = askWithMessageBox,
                            OpenUrl openUrl = openWithDesktop,
                            ChooseFilms chooseFilms = chooseWithFileDialog,
                            QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // Shows the window centred on its screen, moved down and right by `slot` steps, so that
    // windows of runs at the same time never hide each other.
    void showCascaded(int slot);

    // Prepares the session here, asking before replacing, and runs it on a worker thread.
    void start(std::span<const std::string_view> args);
    int exitCode() const { return exitCode_; }
    CancelToken& cancelToken() { return cancel_; }
    bool running() const { return worker_.joinable() && !finished_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showFiles(const std::string& input, const std::string& output) override;
    void showText(const std::string& text) override;
    void showNotes(std::span<const Note> notes) override;
    ReplaceAnswer askReplace(std::span<const std::string> existing) override;
    void showStart(const Conversion& conversion) override;
    void showProgress(const Progress& progress) override;
    void showDiscProgress(const disc::DiscProgress& progress) override;
    void showEnd(const StepEnd& end) override;
    // The run reports from the worker thread: such a report is posted to the window's thread
    // (true), one from the window's own thread is shown at once (false).
    template <typename Show>
    bool postedFromWorker(Show show);

    // The disc step, offered after a finished Video CD (progress_window_disc.cpp).
    void addDiscControls(QBoxLayout* layout, QBoxLayout* buttons);
    void offerDisc();
    void showDiscCount();
    void addFilms();
    void addFilmItem(const QString& path);
    void moveFilm(int step);
    void filmsChanged();
    void startDisc();

    void setStatus(const QString& text);
    void growToFit();
    void announceResult(const QString& text);
    void onButton();
    void openOutput(const QUrl& url, const QString& failure);
    // Runs a step on the worker thread; its exit code comes back to this thread, which never
    // waits while the step goes on.
    template <typename Step>
    void startWorker(Step step);
    // The run has ended with this exit code: the last step's end is shown with what may follow.
    void finishRun(int exitCode);
    static QString endText(const StepEnd& end);
    void joinWorker();

    ConfirmReplace confirmReplace_;
    OpenUrl openUrl_;
    ChooseFilms chooseFilms_;
    QLabel* input_;
    QLabel* output_;
    QProgressBar* bar_;
    QLabel* eta_;
    QLabel* status_;
    QPushButton* button_;
    QPushButton* openFolder_;
    QPushButton* play_;
    QPushButton* disc_ = nullptr;
    QListWidget* films_ = nullptr;
    QPushButton* addFilm_ = nullptr;
    QPushButton* removeFilm_ = nullptr;
    QPushButton* moveUp_ = nullptr;
    QPushButton* moveDown_ = nullptr;
    QComboBox* discMinutes_ = nullptr;
    QComboBox* chapters_ = nullptr;
    QCheckBox* menu_ = nullptr;
    QLabel* discCount_ = nullptr;
    QWidget* discRow_ = nullptr;
    QString finishedOutput_;         // what the completion buttons open
    std::optional<StepEnd> lastEnd_; // none after the help or the version
    Session session_{*this};
    CancelToken cancel_;
    std::thread worker_;
    bool finished_ = true;
    int exitCode_ = 0;
    double frameRate_ = 25;
};

template <typename Step>
inline void ProgressWindow::startWorker(Step step) {
    finished_ = false;
    worker_ = std::thread([this, step] {
        const int exitCode = step();
        postedFromWorker([exitCode](ProgressWindow& w) { w.finishRun(exitCode); });
    });
}

template <typename Show>
inline bool ProgressWindow::postedFromWorker(Show show) {
    if (QThread::currentThread() == thread()) {
        return false;
    }
    QMetaObject::invokeMethod(
        qApp,
        [self = QPointer<ProgressWindow>(this), show] {
            if (self) {
                show(*self);
            }
        },
        Qt::QueuedConnection);
    return true;
}

// The progress window of the show mode; returns the exit code.
int runInWindow(std::span<const std::string_view> args, int& argc, char** argv);

} // namespace velmora::encoder
