#pragma once

#include "encoder/conversion.h"
#include "encoder/errors.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QUrl;

namespace velmora::encoder {

// The small window of the show mode: file names, a progress bar, the time left, Cancel, and
// at the end the result or the error, in Traditional Chinese.
class ProgressWindow : public QDialog {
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

    explicit ProgressWindow(ConfirmReplace confirmReplace = askWithMessageBox,
                            OpenUrl openUrl = openWithDesktop, QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // Shows the window centred on its screen, moved down and right by `slot` steps, so that
    // windows of runs at the same time never hide each other.
    void showCascaded(int slot);

    // Parses, plans, asks before replacing and starts the run on a worker thread.
    void start(std::span<const std::string_view> args);
    int exitCode() const { return exitCode_; }
    CancelToken& cancelToken() { return cancel_; }
    bool running() const { return worker_.joinable() && !finished_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showNames(const std::string& input, const std::string& output);
    void setStatus(const QString& text);
    void growToFit();
    void showProgress(const Progress& progress);
    void showSummary(const Summary& summary);
    void showError(const EncoderError& error);
    void announceResult(const QString& text);
    void onButton();
    void openOutput(const QUrl& url, const QString& failure);
    void joinWorker();

    ConfirmReplace confirmReplace_;
    OpenUrl openUrl_;
    QLabel* input_;
    QLabel* output_;
    QProgressBar* bar_;
    QLabel* eta_;
    QLabel* status_;
    QPushButton* button_;
    QPushButton* openFolder_;
    QPushButton* play_;
    QString finishedOutput_; // what the completion buttons open
    std::unique_ptr<Conversion> conversion_;
    CancelToken cancel_;
    std::thread worker_;
    bool finished_ = true;
    int exitCode_ = 0;
    double frameRate_ = 25;
};

} // namespace velmora::encoder
